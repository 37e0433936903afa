// The inhibitions that programs hold through org.freedesktop.ScreenSaver where
// orvalo-idle serves it: each is a cookie, held until its holder gives it back
// or leaves the bus.
#pragma once

#include <QString>
#include <cstdint>
#include <vector>

namespace orvalo::idle {

class InhibitionList {
 public:
  // Adds an inhibition of `holder` (its unique bus name) for `application`
  // with `reason`; returns its cookie, never 0.
  uint32_t Add(const QString& holder, const QString& application, const QString& reason);
  // Removes the inhibition `cookie` if `holder` holds it; returns whether it did.
  bool Remove(const QString& holder, uint32_t cookie);
  // Removes every inhibition of `holder`.
  void RemoveHolder(const QString& holder);
  [[nodiscard]] bool Holds(const QString& holder) const;
  // "APPLICATION: REASON" of the oldest inhibition, or an empty text.
  [[nodiscard]] QString First() const;

 private:
  struct Inhibition {
    uint32_t cookie;
    QString holder;
    QString application;
    QString reason;
  };
  std::vector<Inhibition> held_;
  uint32_t lastCookie_ = 0;
};

}  // namespace orvalo::idle
