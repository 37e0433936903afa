#include "idle/Watcher.h"

namespace orvalo::idle {

Watcher::Watcher(IdleSource& source, ShowRunner& show, SessionState& session, Log log)
    : show_(show), session_(session), log_(std::move(log)) {
  connect(&source, &IdleSource::Idled, this, &Watcher::OnIdled);
  connect(&source, &IdleSource::Resumed, this, &Watcher::OnResumed);
  connect(&show, &ShowRunner::Ended, this, &Watcher::OnEnded);
  connect(&show, &ShowRunner::FailedToStart, this, &Watcher::OnFailedToStart);
  connect(&session, &SessionState::LockChanged, this, &Watcher::OnLockChanged);
}

void Watcher::OnIdled() {
  if (state_ != WatchState::Waiting) {
    return;
  }
  if (session_.Locked()) {
    log_(QStringLiteral("idle, but the session is locked: no show"));
    state_ = WatchState::Locked;
    return;
  }
  if (const QString by = session_.Inhibitor(); !by.isEmpty()) {
    log_(QStringLiteral("idle, but idleness is held off (%1): no show").arg(by));
    state_ = WatchState::Inhibited;
    return;
  }
  log_(QStringLiteral("idle: starting the show"));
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
  if (lockEndedShow_) {
    log_(QStringLiteral("the show has ended for the lock; watching again"));
  } else if (crashed) {
    log_(status != 0 ? QStringLiteral("the show crashed (signal %1); watching again").arg(status)
                     : QStringLiteral("the show crashed; watching again"));
  } else if (status != 0) {
    log_(QStringLiteral("the show ended with status %1; watching again").arg(status));
  } else {
    log_(QStringLiteral("the show ended; watching again"));
  }
  state_ = WatchState::Waiting;
}

void Watcher::OnFailedToStart(const QString& why) {
  log_(QStringLiteral("the show could not start: %1; watching again").arg(why));
  state_ = WatchState::Waiting;
}

void Watcher::OnLockChanged(bool locked) {
  if (locked && state_ == WatchState::ShowRunning && !lockEndedShow_) {
    log_(QStringLiteral("the session locked: ending the show"));
    lockEndedShow_ = true;
    show_.Terminate();
  }
}

}  // namespace orvalo::idle
