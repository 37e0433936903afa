// The slide show as a child process: `orvalo /S`, the program installed beside
// orvalo-idle. It shares our standard input and output.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

#include "idle/EventLoop.h"
#include "idle/ShowRunner.h"

namespace orvalo::idle {

class ShowProcess final : public ShowRunner {
 public:
  ShowProcess(EventLoop& loop, std::string program);
  ~ShowProcess() override;

  void Start() override;
  void Terminate() override;
  // Ends a running show before orvalo-idle itself ends: SIGTERM, and SIGKILL
  // where it is still there after `graceMs`.
  void Stop(int graceMs);

 private:
  // Waits up to `ms` for the show to end and collects it; returns whether it has.
  bool Reap(int ms);

  EventLoop& loop_;
  std::string program_;
  pid_t pid_ = 0;
  // Readable once the show has ended (a pidfd).
  int exitFd_ = -1;
  std::optional<EventLoop::WatchId> watch_;
};

}  // namespace orvalo::idle
