#pragma once

#include <optional>
#include <string>

namespace orvalo {

// The two roles of the program.
enum class Role { Saver, Settings };

// The role the first argument chooses: "/S" whole, or "/C" as its first two
// characters, any letter case. Anything else, or no argument, chooses none.
std::optional<Role> RoleFromArgument(const std::optional<std::string>& firstArgument);

// The program's first step, before anything else in main: from here on SIGTERM,
// SIGINT and SIGHUP end a slide show in order, with status 0, however early they
// come.
void CatchSignalsAtStart();

// The whole program: the single-instance test, the role, its windows and the
// message loop. Returns 0, or 1 after one line on stderr when a role cannot open a
// window for want of a display; the saver role ends the process with status 0
// itself once its window is gone.
int RunProgram(int argc, char** argv);

}  // namespace orvalo
