// What the desktop says against a show: a locked session, a program that holds
// idleness off. Each desktop offers its own checks; the watcher asks them all.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "idle/Signal.h"

namespace orvalo::idle {

class SessionState {
 public:
  // A check that tells whether the session is locked now.
  void AddLockCheck(std::function<bool()> check);
  // A check that names what holds idleness off now ("org.freedesktop.ScreenSaver
  // inhibition by mpv: playing"), or gives an empty text.
  void AddInhibitCheck(std::function<std::string()> check);

  [[nodiscard]] bool Locked() const;
  // The first inhibition found, or an empty text.
  [[nodiscard]] std::string Inhibitor() const;

  // Called by whatever learns of a lock or an unlock as it happens.
  void NoteLock(bool locked) { lockChanged.Emit(locked); }

  Signal<bool> lockChanged;

 private:
  std::vector<std::function<bool()>> lockChecks_;
  std::vector<std::function<std::string()>> inhibitChecks_;
};

}  // namespace orvalo::idle
