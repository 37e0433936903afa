// The command line of orvalo-idle.
#pragma once

#include <string>
#include <vector>

namespace orvalo::idle {

inline constexpr int kDefaultIdleSeconds = 300;
inline constexpr int kMaxIdleSeconds = 86400;

enum class Action { Watch, Autostart, Help, Usage };
enum class AutostartChoice { On, Off };

struct Options {
  Action action = Action::Watch;
  int idleSeconds = kDefaultIdleSeconds;
  AutostartChoice autostart = AutostartChoice::Off;
  // Why the command line was refused (Action::Usage): one line for the user.
  std::string error;
};

// Reads the arguments after the program's name: `--idle SECONDS` (or
// `--idle=SECONDS`), a whole number from 1 to 86,400; `--autostart on|off`,
// which may be given with --idle; `--help`. Anything else gives Action::Usage.
Options ParseOptions(const std::vector<std::string>& arguments);

// The usage text, ending in a line end.
std::string UsageText();

}  // namespace orvalo::idle
