// Runs the slide show, one at a time.
#pragma once

#include <string>

#include "idle/Signal.h"

namespace orvalo::idle {

class ShowRunner {
 public:
  ShowRunner() = default;
  virtual ~ShowRunner() = default;
  ShowRunner(const ShowRunner&) = delete;
  ShowRunner& operator=(const ShowRunner&) = delete;

  // Starts the show; failedToStart may follow, and ended once it has run.
  virtual void Start() = 0;
  // Asks the running show to end (SIGTERM); ended follows.
  virtual void Terminate() = 0;

  Signal<const std::string&> failedToStart;
  // The show has ended: with exit status `status`, or killed by a signal
  // (crashed true, status then the signal's number where known, else 0).
  Signal<int, bool> ended;
};

}  // namespace orvalo::idle
