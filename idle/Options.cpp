/*
 * Reads the arguments from left to right into an Options that starts with the defaults. A value
 * comes either after an equals sign or as the next argument. The first error ends the reading and
 * gives Action::Usage with its reason, while help ends it at once, leaving later arguments unread.
 */
#include "idle/Options.h"

#include <optional>

namespace orvalo::idle {

namespace {

// A whole number of seconds from 1 to kMaxIdleSeconds, written in digits only.
std::optional<int> ParseSeconds(const std::string& text) {
  // Nine digits reach at most 999999999, so the sum below cannot overflow an int. Leading zeros
  // count too: "000000060" is 60, but with one more zero it is refused.
  if (text.empty() || text.size() > 9) {
    return std::nullopt;
  }
  int value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') {
      return std::nullopt;
    }
    value = value * 10 + (c - '0');
  }
  if (value < 1 || value > kMaxIdleSeconds) {
    return std::nullopt;
  }
  return value;
}

// Starts from fresh defaults, so values read before the error are dropped: after "--idle 60
// --other" idleSeconds is 300.
Options Refused(std::string why) {
  Options options;
  options.action = Action::Usage;
  options.error = std::move(why);
  return options;
}

}  // namespace

Options ParseOptions(const std::vector<std::string>& arguments) {
  Options options;
  bool idleGiven = false;
  bool autostartGiven = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    std::string name = argument;
    std::optional<std::string> value;
    // "--idle=60" becomes "--idle" and "60". "--idle=" has a value, though an empty one, so it is
    // refused instead of taking the next argument. "-h=1" is not split and ends as an unknown
    // option.
    if (const std::size_t equals = argument.find('=');
        argument.starts_with("--") && equals != std::string::npos && equals > 0) {
      name = argument.substr(0, equals);
      value = argument.substr(equals + 1);
    }
    if (name == "--help" || name == "-h") {
      if (value) {
        return Refused(name + " takes no value");
      }
      options.action = Action::Help;
      return options;
    }
    if (name != "--idle" && name != "--autostart") {
      return Refused("unknown option '" + argument + "'");
    }
    if (!value) {
      if (i + 1 >= arguments.size()) {
        return Refused(name + " needs a value");
      }
      // Takes the next argument whatever it looks like: "--idle --help" is refused for its number
      // and shows no help.
      value = arguments[++i];
    }
    if (name == "--idle") {
      const std::optional<int> seconds = ParseSeconds(*value);
      // A second --idle is refused even when its number is good, and the repetition is then the
      // reason given.
      if (!seconds || idleGiven) {
        return Refused(idleGiven ? std::string("--idle is given twice")
                                 : "'" + *value + "' is not a whole number of seconds from 1 to " +
                                       std::to_string(kMaxIdleSeconds));
      }
      idleGiven = true;
      options.idleSeconds = *seconds;
    } else {
      if ((*value != "on" && *value != "off") || autostartGiven) {
        return Refused(autostartGiven ? std::string("--autostart is given twice")
                                      : "--autostart takes on or off, not '" + *value + "'");
      }
      autostartGiven = true;
      // Only --autostart sets the action; --idle leaves it alone, so the two may come in either
      // order.
      options.action = Action::Autostart;
      options.autostart = *value == "on" ? AutostartChoice::On : AutostartChoice::Off;
    }
  }
  return options;
}

// The limit and the default are written out here and must be kept in step with kMaxIdleSeconds and
// kDefaultIdleSeconds.
std::string UsageText() {
  return "Usage: orvalo-idle [--idle SECONDS]\n"
         "       orvalo-idle --autostart on|off [--idle SECONDS]\n"
         "Starts the slide show (orvalo /S) when the session has been idle for SECONDS\n"
         "(a whole number from 1 to 86400; default 300), and watches again once it has\n"
         "ended. --autostart on starts it so with every session from now on (an XDG\n"
         "autostart entry); --autostart off stops that.\n";
}

}  // namespace orvalo::idle
