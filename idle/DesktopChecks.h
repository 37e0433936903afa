// The desktop's own word on locks and inhibitions, over D-Bus: GNOME's screen
// shield and session manager, logind's session lock and idle inhibitors, and
// org.freedesktop.ScreenSaver, served here where no one on the bus serves it.
#pragma once

#include <systemd/sd-bus.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "idle/Bus.h"
#include "idle/InhibitionList.h"
#include "idle/SessionState.h"

namespace orvalo::idle {

// Serves Inhibit and UnInhibit of org.freedesktop.ScreenSaver (at
// /org/freedesktop/ScreenSaver and /ScreenSaver), as browsers and video players
// call them, for sessions whose desktop does not (sway, a bare X11 session).
// Gives the name up to a desktop service that asks for it.
class ScreenSaverService final {
 public:
  explicit ScreenSaverService(Bus& bus) : bus_(bus) {}
  ~ScreenSaverService();
  ScreenSaverService(const ScreenSaverService&) = delete;
  ScreenSaverService& operator=(const ScreenSaverService&) = delete;

  // Takes the name on the bus; false when another holds it.
  bool Register();
  [[nodiscard]] std::string Inhibitor() const { return held_.First(); }

 private:
  static int OnInhibit(sd_bus_message* call, void* self, sd_bus_error* error);
  static int OnUnInhibit(sd_bus_message* call, void* self, sd_bus_error* error);
  static int OnHolderGone(sd_bus_message* message, void* self, sd_bus_error* error);
  void Unwatch(const std::string& holder);

  Bus& bus_;
  std::vector<sd_bus_slot*> objects_;
  // A NameOwnerChanged match for each holder of an inhibition.
  std::map<std::string, sd_bus_slot*> holders_;
  InhibitionList held_;
};

// What AddDesktopChecks set up; it serves and listens while kept.
class DesktopChecks {
 public:
  DesktopChecks() = default;
  ~DesktopChecks();
  DesktopChecks(const DesktopChecks&) = delete;
  DesktopChecks& operator=(const DesktopChecks&) = delete;

  std::unique_ptr<ScreenSaverService> service;
  // The signal matches relaying lock changes.
  std::vector<sd_bus_slot*> matches;
};

// Adds to `session` the checks that the buses offer (either may be
// disconnected), writes their names for the log to `names`.
std::unique_ptr<DesktopChecks> AddDesktopChecks(SessionState& session, Bus& sessionBus,
                                                Bus& systemBus, std::vector<std::string>& names);

}  // namespace orvalo::idle
