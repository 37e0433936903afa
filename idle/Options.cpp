#include "idle/Options.h"

#include <optional>

namespace orvalo::idle {

namespace {

// A whole number of seconds from 1 to kMaxIdleSeconds, written in digits only.
std::optional<int> ParseSeconds(const QString& text) {
  if (text.isEmpty() || text.size() > 9) {
    return std::nullopt;
  }
  for (const QChar c : text) {
    if (c < u'0' || c > u'9') {
      return std::nullopt;
    }
  }
  const int value = text.toInt();
  if (value < 1 || value > kMaxIdleSeconds) {
    return std::nullopt;
  }
  return value;
}

Options Refused(const QString& why) {
  Options options;
  options.action = Action::Usage;
  options.error = why;
  return options;
}

}  // namespace

Options ParseOptions(const QStringList& arguments) {
  Options options;
  bool idleGiven = false;
  bool autostartGiven = false;
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    const QString& argument = arguments[i];
    QString name = argument;
    std::optional<QString> value;
    if (const qsizetype equals = argument.indexOf(u'='); argument.startsWith(u"--") && equals > 0) {
      name = argument.left(equals);
      value = argument.mid(equals + 1);
    }
    if (name == u"--help" || name == u"-h") {
      if (value) {
        return Refused(QStringLiteral("%1 takes no value").arg(name));
      }
      options.action = Action::Help;
      return options;
    }
    if (name != u"--idle" && name != u"--autostart") {
      return Refused(QStringLiteral("unknown option '%1'").arg(argument));
    }
    if (!value) {
      if (i + 1 >= arguments.size()) {
        return Refused(QStringLiteral("%1 needs a value").arg(name));
      }
      value = arguments[++i];
    }
    if (name == u"--idle") {
      const std::optional<int> seconds = ParseSeconds(*value);
      if (!seconds || idleGiven) {
        return Refused(idleGiven ? QStringLiteral("--idle is given twice")
                                 : QStringLiteral("'%1' is not a whole number of seconds from 1 "
                                                  "to %2")
                                       .arg(*value)
                                       .arg(kMaxIdleSeconds));
      }
      idleGiven = true;
      options.idleSeconds = *seconds;
    } else {
      if ((*value != u"on" && *value != u"off") || autostartGiven) {
        return Refused(autostartGiven
                           ? QStringLiteral("--autostart is given twice")
                           : QStringLiteral("--autostart takes on or off, not '%1'").arg(*value));
      }
      autostartGiven = true;
      options.action = Action::Autostart;
      options.autostart = *value == u"on" ? AutostartChoice::On : AutostartChoice::Off;
    }
  }
  return options;
}

QString UsageText() {
  return QStringLiteral(
      "Usage: orvalo-idle [--idle SECONDS]\n"
      "       orvalo-idle --autostart on|off [--idle SECONDS]\n"
      "Starts the slide show (orvalo /S) when the session has been idle for SECONDS\n"
      "(a whole number from 1 to 86400; default 300), and watches again once it has\n"
      "ended. --autostart on starts it so with every session from now on (an XDG\n"
      "autostart entry); --autostart off stops that.\n");
}

}  // namespace orvalo::idle
