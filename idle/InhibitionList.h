// The inhibitions that programs hold through org.freedesktop.ScreenSaver where
// orvalo-idle serves it: each is a cookie, held until its holder gives it back
// or leaves the bus.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvalo::idle {

class InhibitionList {
 public:
  // Adds an inhibition of `holder` (its unique bus name) for `application`
  // with `reason`; returns its cookie, never 0.
  uint32_t Add(const std::string& holder, const std::string& application,
               const std::string& reason);
  // Removes the inhibition `cookie` if `holder` holds it; returns whether it did.
  bool Remove(const std::string& holder, uint32_t cookie);
  // Removes every inhibition of `holder`.
  void RemoveHolder(const std::string& holder);
  [[nodiscard]] bool Holds(const std::string& holder) const;
  // "APPLICATION: REASON" of the oldest inhibition, or an empty text.
  [[nodiscard]] std::string First() const;

 private:
  struct Inhibition {
    uint32_t cookie;
    std::string holder;
    std::string application;
    std::string reason;
  };
  std::vector<Inhibition> held_;
  uint32_t lastCookie_ = 0;
};

}  // namespace orvalo::idle
