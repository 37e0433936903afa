#include "idle/Autostart.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

namespace orvalo::idle {

namespace {

// One argument of an Exec line: quoted, with the characters that the desktop
// entry format reserves inside quotes escaped, where it holds any of them.
QString ExecArgument(const QString& argument) {
  static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_./+,:@%=-]+$"));
  if (plain.match(argument).hasMatch()) {
    return argument;
  }
  QString quoted;
  for (const QChar c : argument) {
    if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') {
      // The entry's string escapes come first, so a backslash is written twice
      // for each of the Exec line's own.
      quoted += QStringLiteral("\\\\");
    }
    quoted += c;
  }
  return u'"' + quoted + u'"';
}

}  // namespace

QString AutostartPath() {
  QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
  if (!QDir::isAbsolutePath(config)) {
    const QString home = qEnvironmentVariable("HOME");
    if (!QDir::isAbsolutePath(home)) {
      return {};
    }
    config = home + QStringLiteral("/.config");
  }
  return config + QStringLiteral("/autostart/orvalo-idle.desktop");
}

QString AutostartEntry(const QString& shipped, const QString& program, int idleSeconds) {
  QString exec = QStringLiteral("Exec=") + ExecArgument(program);
  if (idleSeconds != kDefaultIdleSeconds) {
    exec += QStringLiteral(" --idle %1").arg(idleSeconds);
  }
  QString entry = shipped;
  static const QRegularExpression execLine(QStringLiteral("^Exec=.*$"),
                                           QRegularExpression::MultilineOption);
  entry.replace(execLine, exec);
  return entry;
}

bool SetAutostart(AutostartChoice choice, const QString& entry, QString& message) {
  const QString path = AutostartPath();
  if (path.isEmpty()) {
    message = QStringLiteral("neither XDG_CONFIG_HOME nor HOME names a folder");
    return false;
  }
  if (choice == AutostartChoice::Off) {
    if (QFile::exists(path) && !QFile::remove(path)) {
      message = QStringLiteral("cannot remove %1").arg(path);
      return false;
    }
    message = QStringLiteral("autostart is off (%1 removed)").arg(path);
    return true;
  }
  if (!QDir().mkpath(QFileInfo(path).path())) {
    message = QStringLiteral("cannot create the folder of %1").arg(path);
    return false;
  }
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(entry.toUtf8()) < 0 || !file.commit()) {
    message = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
    return false;
  }
  message = QStringLiteral("autostart is on: %1").arg(path);
  return true;
}

}  // namespace orvalo::idle
