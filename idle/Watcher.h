// The watch itself: idle for long enough starts the show, unless the session is
// locked or a program holds idleness off; a lock ends a running show; once the
// show has ended, the next idle period starts the next.
#pragma once

#include <functional>
#include <string>

#include "idle/IdleSource.h"
#include "idle/SessionState.h"
#include "idle/ShowRunner.h"

namespace orvalo::idle {

enum class WatchState {
  Waiting,      // for the next idle period
  ShowRunning,  // the show is on the screen
  Inhibited,    // idle, but a program holds idleness off: no show until input
  Locked,       // idle, but the session is locked: no show until input
};

class Watcher final {
 public:
  using Log = std::function<void(const std::string&)>;

  // Watches `source` (started already) with `session`'s checks, starting the
  // show through `show`; each decision is one line to `log`. All three outlive it.
  Watcher(IdleSource& source, ShowRunner& show, SessionState& session, Log log);
  Watcher(const Watcher&) = delete;
  Watcher& operator=(const Watcher&) = delete;

  [[nodiscard]] WatchState State() const { return state_; }

 private:
  void OnIdled();
  void OnResumed();
  void OnEnded(int status, bool crashed);
  void OnFailedToStart(const std::string& why);
  void OnLockChanged(bool locked);

  ShowRunner& show_;
  SessionState& session_;
  Log log_;
  WatchState state_ = WatchState::Waiting;
  // Whether the running show was asked to end for a lock: its end by that
  // signal is no crash.
  bool lockEndedShow_ = false;
};

}  // namespace orvalo::idle
