// orvalo-idle: starts the slide show when the session has been idle for a
// while, on GNOME, on Wayland compositors with idle notifications and on X11.
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>

#include "idle/Autostart.h"
#include "idle/DesktopChecks.h"
#include "idle/MutterSource.h"
#include "idle/Options.h"
#include "idle/ShowProcess.h"
#include "idle/SourceChoice.h"
#include "idle/Watcher.h"
#include "idle/WaylandSource.h"
#include "idle/X11Source.h"

namespace {

using namespace orvalo::idle;

// The signals that end orvalo-idle arrive here, and leave the handler through
// this socket for the event loop.
int signalSocket[2] = {-1, -1};

void OnSignal(int number) {
  const auto byte = static_cast<char>(number);
  [[maybe_unused]] const ssize_t written = ::write(signalSocket[1], &byte, 1);
}

void Log(const QString& line) {
  (void)std::fprintf(stderr, "orvalo-idle: %s\n", line.toLocal8Bit().constData());
  (void)std::fflush(stderr);
}

// The session bus where the session has one. Without an address Qt would
// start a bus of its own (dbus-launch) that outlives us.
QDBusConnection SessionBus() {
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") &&
      (runtime.isEmpty() || !QFileInfo(runtime + QStringLiteral("/bus")).exists())) {
    return QDBusConnection(QStringLiteral("none"));
  }
  return QDBusConnection::sessionBus();
}

QDBusConnection SystemBus() {
  if (qEnvironmentVariableIsEmpty("DBUS_SYSTEM_BUS_ADDRESS") &&
      !QFileInfo::exists(QStringLiteral("/run/dbus/system_bus_socket"))) {
    return QDBusConnection(QStringLiteral("none"));
  }
  return QDBusConnection::systemBus();
}

int SetAutostartEntry(const Options& options) {
  QFile shipped(QStringLiteral(":/orvalo-idle/orvalo-idle.desktop"));
  if (!shipped.open(QIODevice::ReadOnly)) {
    Log(QStringLiteral("the autostart entry is missing from the program"));
    return 1;
  }
  const QString entry =
      AutostartEntry(QString::fromUtf8(shipped.readAll()), QCoreApplication::applicationFilePath(),
                     options.idleSeconds);
  QString message;
  const bool done = SetAutostart(options.autostart, entry, message);
  Log(message);
  return done ? 0 : 1;
}

int Watch(QCoreApplication& app, const Options& options) {
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalSocket) != 0) {
    Log(QStringLiteral("cannot set up the signal handling"));
    return 1;
  }
  for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(number, &action, nullptr);
  }

  const QDBusConnection sessionBus = SessionBus();
  const std::chrono::milliseconds timeout = std::chrono::seconds(options.idleSeconds);
  X11Source* x11 = nullptr;
  const std::vector<SourceMaker> makers = {
      [&] { return std::make_unique<MutterSource>(sessionBus); },
      [] { return std::make_unique<WaylandSource>(); },
      [&x11] {
        auto source = std::make_unique<X11Source>();
        x11 = source.get();
        return source;
      },
  };
  SourceChoice choice = ChooseSource(makers, timeout);
  if (!choice.source) {
    Log(NoSourceMessage(choice.refusals));
    return 1;
  }
  IdleSource& source = *choice.source;
  Log(QStringLiteral("watching the idle time through %1: the show starts after %2 s without input")
          .arg(source.Name())
          .arg(options.idleSeconds));

  SessionState session;
  QStringList checks = AddDesktopChecks(session, sessionBus, SystemBus(), &app);
  if (x11 != nullptr && &source == x11) {
    session.AddInhibitCheck([x11] { return x11->FullScreenWindow(); });
    checks << QStringLiteral("full-screen windows");
  }
  if (!checks.isEmpty()) {
    Log(QStringLiteral("no show while: %1").arg(checks.join(QStringLiteral(", "))));
  }

  ShowProcess show(QCoreApplication::applicationDirPath() + QStringLiteral("/orvalo"));
  Watcher watcher(source, show, session, Log);
  int status = 0;
  QObject::connect(&source, &IdleSource::Lost, &app, [&](const QString& why) {
    Log(why);
    status = 1;
    app.quit();
  });
  QSocketNotifier signalNotifier(signalSocket[0], QSocketNotifier::Read);
  QObject::connect(&signalNotifier, &QSocketNotifier::activated, &app, [&] {
    char byte = 0;
    [[maybe_unused]] const ssize_t got = ::read(signalSocket[0], &byte, 1);
    app.quit();
  });
  app.exec();
  // The show ends with us, well within a tenth of a second.
  show.Stop(80);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const Options options = ParseOptions(app.arguments().mid(1));
  switch (options.action) {
    case Action::Usage:
      (void)std::fprintf(stderr, "orvalo-idle: %s\n%s", options.error.toLocal8Bit().constData(),
                         UsageText().toLocal8Bit().constData());
      return 2;
    case Action::Help:
      (void)std::fputs(UsageText().toLocal8Bit().constData(), stdout);
      return 0;
    case Action::Autostart:
      return SetAutostartEntry(options);
    case Action::Watch:
      break;
  }
  return Watch(app, options);
}
