/*
 * Keeps the inhibitions in the order they were added, so that the front one is the oldest, and
 * finds them by a linear search on cookie or holder.
 */
#include "idle/InhibitionList.h"

#include <algorithm>

namespace orvalo::idle {

uint32_t InhibitionList::Add(const std::string& holder, const std::string& application,
                             const std::string& reason) {
  // Cookies count up from 1. After 4294967295 the counter wraps to 0, which is skipped, as is a
  // number still held from the first round.
  do {
    ++lastCookie_;
  } while (lastCookie_ == 0 ||
           std::any_of(held_.begin(), held_.end(),
                       [this](const Inhibition& held) { return held.cookie == lastCookie_; }));
  held_.push_back({lastCookie_, holder, application, reason});
  return lastCookie_;
}

// Both must match: a cookie held by :1.5 stays when :1.9 gives it back.
bool InhibitionList::Remove(const std::string& holder, uint32_t cookie) {
  const auto found = std::find_if(held_.begin(), held_.end(), [&](const Inhibition& held) {
    return held.cookie == cookie && held.holder == holder;
  });
  if (found == held_.end()) {
    return false;
  }
  held_.erase(found);
  return true;
}

void InhibitionList::RemoveHolder(const std::string& holder) {
  std::erase_if(held_, [&](const Inhibition& held) { return held.holder == holder; });
}

bool InhibitionList::Holds(const std::string& holder) const {
  return std::any_of(held_.begin(), held_.end(),
                     [&](const Inhibition& held) { return held.holder == holder; });
}

std::string InhibitionList::First() const {
  if (held_.empty()) {
    return {};
  }
  // The separator keeps this text from being empty even when both parts are, so an empty result
  // means that nothing is held.
  return held_.front().application + ": " + held_.front().reason;
}

}  // namespace orvalo::idle
