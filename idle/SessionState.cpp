/*
 * Asks the checks anew at each call, in the order they were added, and stops at the first that
 * reports a lock or names an inhibitor; with no checks the session counts as unlocked and free.
 */
#include "idle/SessionState.h"

#include <algorithm>

namespace orvalo::idle {

void SessionState::AddLockCheck(std::function<bool()> check) {
  lockChecks_.push_back(std::move(check));
}

void SessionState::AddInhibitCheck(std::function<std::string()> check) {
  inhibitChecks_.push_back(std::move(check));
}

bool SessionState::Locked() const {
  return std::any_of(lockChecks_.begin(), lockChecks_.end(),
                     [](const std::function<bool()>& check) { return check(); });
}

std::string SessionState::Inhibitor() const {
  for (const std::function<std::string()>& check : inhibitChecks_) {
    if (std::string by = check(); !by.empty()) {
      return by;
    }
  }
  return {};
}

}  // namespace orvalo::idle
