#include "idle/SessionState.h"

#include <algorithm>

namespace orvalo::idle {

void SessionState::AddLockCheck(std::function<bool()> check) {
  lockChecks_.push_back(std::move(check));
}

void SessionState::AddInhibitCheck(std::function<QString()> check) {
  inhibitChecks_.push_back(std::move(check));
}

bool SessionState::Locked() const {
  return std::any_of(lockChecks_.begin(), lockChecks_.end(),
                     [](const std::function<bool()>& check) { return check(); });
}

QString SessionState::Inhibitor() const {
  for (const std::function<QString()>& check : inhibitChecks_) {
    if (QString by = check(); !by.isEmpty()) {
      return by;
    }
  }
  return {};
}

void SessionState::NoteLock(bool locked) {
  emit LockChanged(locked);
}

}  // namespace orvalo::idle
