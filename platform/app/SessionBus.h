#pragma once

#include <string>

namespace orvalo {

// Where the user's session bus is: the address in DBUS_SESSION_BUS_ADDRESS, else
// the socket "bus" in the run-time folder $XDG_RUNTIME_DIR that a user session
// provides; empty when there is neither.
std::string SessionBusAddress();

// Keeps the process from starting a session bus of its own where the user has
// none (a bare X session, an idle tool started outside a desktop): the D-Bus
// library then launches a bus daemon for the X display, which outlives the
// process. Qt asks for the session bus for its accessibility bridge at the first
// widget. Sets DBUS_SESSION_BUS_ADDRESS to an address the library refuses at once
// when SessionBusAddress() is empty; call before the application object exists,
// while the process has one thread.
void RefuseSessionBusLaunch();

}  // namespace orvalo
