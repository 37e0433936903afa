/*
 * A state machine driven by signals from the source, the show and the session. Only in Waiting
 * does idled lead to a decision: a lock is asked about first, then an inhibitor, and otherwise the
 * show starts. Input ends the two refused states, while a running show returns to Waiting only by
 * ending or failing to start.
 */
#include "idle/Watcher.h"

namespace orvalo::idle {

Watcher::Watcher(IdleSource& source, ShowRunner& show, SessionState& session, Log log)
    : show_(show), session_(session), log_(std::move(log)) {
  source.idled.Connect([this] { OnIdled(); });
  source.resumed.Connect([this] { OnResumed(); });
  show.ended.Connect([this](int status, bool crashed) { OnEnded(status, crashed); });
  show.failedToStart.Connect([this](const std::string& why) { OnFailedToStart(why); });
  session.lockChanged.Connect([this](bool locked) { OnLockChanged(locked); });
}

void Watcher::OnIdled() {
  if (state_ != WatchState::Waiting) {
    return;
  }
  if (session_.Locked()) {
    log_("idle, but the session is locked: no show");
    // An unlock alone does not bring the show: it takes input and a new idle period.
    state_ = WatchState::Locked;
    return;
  }
  if (const std::string by = session_.Inhibitor(); !by.empty()) {
    log_("idle, but idleness is held off (" + by + "): no show");
    state_ = WatchState::Inhibited;
    return;
  }
  log_("idle: starting the show");
  // Set before Start, which may emit failedToStart before it returns; set afterwards, it would
  // overwrite the Waiting from that handler.
  state_ = WatchState::ShowRunning;
  lockEndedShow_ = false;
  show_.Start();
}

void Watcher::OnResumed() {
  if (state_ == WatchState::Inhibited || state_ == WatchState::Locked) {
    state_ = WatchState::Waiting;
  }
}

void Watcher::OnEnded(int status, bool crashed) {
  if (state_ != WatchState::ShowRunning) {
    return;
  }
  // Tested first, as a show ended by SIGTERM arrives here as crashed with status 15.
  if (lockEndedShow_) {
    log_("the show has ended for the lock; watching again");
  } else if (crashed) {
    log_(status != 0 ? "the show crashed (signal " + std::to_string(status) + "); watching again"
                     : std::string("the show crashed; watching again"));
  } else if (status != 0) {
    log_("the show ended with status " + std::to_string(status) + "; watching again");
  } else {
    log_("the show ended; watching again");
  }
  state_ = WatchState::Waiting;
}

void Watcher::OnFailedToStart(const std::string& why) {
  log_("the show could not start: " + why + "; watching again");
  state_ = WatchState::Waiting;
}

void Watcher::OnLockChanged(bool locked) {
  // The flag keeps a repeated lock notice from sending a second SIGTERM.
  if (locked && state_ == WatchState::ShowRunning && !lockEndedShow_) {
    log_("the session locked: ending the show");
    lockEndedShow_ = true;
    show_.Terminate();
  }
}

}  // namespace orvalo::idle
