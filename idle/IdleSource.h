// Where the session's idle time comes from: the desktop's D-Bus idle monitor, a
// Wayland compositor's idle notifications or the X server's idle counter.
#pragma once

#include <chrono>
#include <string>

#include "idle/Signal.h"

namespace orvalo::idle {

class IdleSource {
 public:
  IdleSource() = default;
  virtual ~IdleSource() = default;
  IdleSource(const IdleSource&) = delete;
  IdleSource& operator=(const IdleSource&) = delete;

  // Starts watching for `timeout` without input. Returns false, with the reason
  // in whyNot ("no org.gnome.Mutter.IdleMonitor on the session bus"), when this
  // session does not offer the source; it may be called once.
  virtual bool Start(std::chrono::milliseconds timeout, std::string& whyNot) = 0;
  // The source's name for the log ("X11 XScreenSaver extension").
  [[nodiscard]] virtual std::string Name() const = 0;

  // Idled: once `timeout` has passed without input. Resumed: at the first input
  // after Idled; the next Idled comes `timeout` after the last input.
  Signal<> idled;
  Signal<> resumed;
  // The source has gone (the compositor or the bus closed): nothing more comes.
  Signal<const std::string&> lost;
};

}  // namespace orvalo::idle
