#include "idle/InhibitionList.h"

#include <algorithm>

namespace orvalo::idle {

uint32_t InhibitionList::Add(const QString& holder, const QString& application,
                             const QString& reason) {
  do {
    ++lastCookie_;
  } while (lastCookie_ == 0 ||
           std::any_of(held_.begin(), held_.end(),
                       [this](const Inhibition& held) { return held.cookie == lastCookie_; }));
  held_.push_back({lastCookie_, holder, application, reason});
  return lastCookie_;
}

bool InhibitionList::Remove(const QString& holder, uint32_t cookie) {
  const auto found = std::find_if(held_.begin(), held_.end(), [&](const Inhibition& held) {
    return held.cookie == cookie && held.holder == holder;
  });
  if (found == held_.end()) {
    return false;
  }
  held_.erase(found);
  return true;
}

void InhibitionList::RemoveHolder(const QString& holder) {
  std::erase_if(held_, [&](const Inhibition& held) { return held.holder == holder; });
}

bool InhibitionList::Holds(const QString& holder) const {
  return std::any_of(held_.begin(), held_.end(),
                     [&](const Inhibition& held) { return held.holder == holder; });
}

QString InhibitionList::First() const {
  if (held_.empty()) {
    return {};
  }
  return held_.front().application + QStringLiteral(": ") + held_.front().reason;
}

}  // namespace orvalo::idle
