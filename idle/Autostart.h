// The session's autostart entry for orvalo-idle (XDG autostart).
#pragma once

#include <string>

#include "idle/Options.h"

namespace orvalo::idle {

// $XDG_CONFIG_HOME/autostart/orvalo-idle.desktop ($HOME/.config where
// XDG_CONFIG_HOME is unset or not absolute); empty when neither is known.
std::string AutostartPath();

// The entry `shipped` (the desktop file as installed) with its Exec line set to
// run `program` with `idleSeconds` (left out when it is the default).
std::string AutostartEntry(const std::string& shipped, const std::string& program, int idleSeconds);

// Writes (On) or removes (Off) the entry at AutostartPath(). Returns false with
// the reason in `message`, else true with what was done.
bool SetAutostart(AutostartChoice choice, const std::string& entry, std::string& message);

}  // namespace orvalo::idle
