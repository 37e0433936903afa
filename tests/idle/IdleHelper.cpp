// The end-to-end tests' stand-in for the programs that hold idleness off or
// type: `orvalo-idle-helper MODE`, with MODE
//   dbus-inhibit     holds an org.freedesktop.ScreenSaver inhibition
//   wayland-inhibit  shows a small window holding a zwp_idle_inhibitor_v1
//   kwin-key         presses and releases the space bar through KWin's fake input
//   mutter-key       the same, and a click, through mutter's remote desktop session
//   gnome-shield     serves org.gnome.ScreenSaver as GNOME Shell does, unlocked at
//                    first; each SIGUSR1 locks or unlocks (ActiveChanged)
//   logind-session   serves a session of org.freedesktop.login1 on the bus
//                    DBUS_SYSTEM_BUS_ADDRESS names, as logind does, unlocked at
//                    first; each SIGUSR1 locks or unlocks (LockedHint)
// The holders print "held" once they hold, and hold until they are ended.
#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <sys/signalfd.h>
#include <unistd.h>
#include <wayland-client.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QObject>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "fake-input-client-protocol.h"
#include "idle-inhibit-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace {

struct Client {
  wl_display* display = nullptr;
  wl_compositor* compositor = nullptr;
  wl_shm* shm = nullptr;
  xdg_wm_base* wm = nullptr;
  zwp_idle_inhibit_manager_v1* inhibitManager = nullptr;
  org_kde_kwin_fake_input* fakeInput = nullptr;
  bool configured = false;
};

void OnGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface,
              uint32_t /*version*/) {
  auto& client = *static_cast<Client*>(data);
  const auto bind = [&](const wl_interface& wanted, uint32_t version) {
    return wl_registry_bind(registry, name, &wanted, version);
  };
  if (std::strcmp(interface, wl_compositor_interface.name) == 0) {
    client.compositor = static_cast<wl_compositor*>(bind(wl_compositor_interface, 1));
  } else if (std::strcmp(interface, wl_shm_interface.name) == 0) {
    client.shm = static_cast<wl_shm*>(bind(wl_shm_interface, 1));
  } else if (std::strcmp(interface, xdg_wm_base_interface.name) == 0) {
    client.wm = static_cast<xdg_wm_base*>(bind(xdg_wm_base_interface, 1));
  } else if (std::strcmp(interface, zwp_idle_inhibit_manager_v1_interface.name) == 0) {
    client.inhibitManager =
        static_cast<zwp_idle_inhibit_manager_v1*>(bind(zwp_idle_inhibit_manager_v1_interface, 1));
  } else if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0) {
    client.fakeInput =
        static_cast<org_kde_kwin_fake_input*>(bind(org_kde_kwin_fake_input_interface, 4));
  }
}
void OnGlobalRemove(void* /*data*/, wl_registry* /*registry*/, uint32_t /*name*/) {}
const wl_registry_listener kRegistry = {OnGlobal, OnGlobalRemove};

void OnPing(void* /*data*/, xdg_wm_base* wm, uint32_t serial) {
  xdg_wm_base_pong(wm, serial);
}
const xdg_wm_base_listener kWm = {OnPing};

void OnConfigure(void* data, xdg_surface* surface, uint32_t serial) {
  xdg_surface_ack_configure(surface, serial);
  static_cast<Client*>(data)->configured = true;
}
const xdg_surface_listener kXdgSurface = {OnConfigure};

int Fail(const char* why) {
  std::fprintf(stderr, "orvalo-idle-helper: %s\n", why);
  return 1;
}

// A 64 x 64 grey buffer.
wl_buffer* GreyBuffer(wl_shm* shm) {
  constexpr int kSide = 64;
  constexpr int kBytes = kSide * kSide * 4;
  const int fd = memfd_create("orvalo-idle-helper", MFD_CLOEXEC);
  if (fd < 0 || ftruncate(fd, kBytes) != 0) {
    return nullptr;
  }
  void* pixels = mmap(nullptr, kBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (pixels == MAP_FAILED) {
    return nullptr;
  }
  std::memset(pixels, 0x80, kBytes);
  munmap(pixels, kBytes);
  wl_shm_pool* pool = wl_shm_create_pool(shm, fd, kBytes);
  wl_buffer* buffer =
      wl_shm_pool_create_buffer(pool, 0, kSide, kSide, kSide * 4, WL_SHM_FORMAT_XRGB8888);
  wl_shm_pool_destroy(pool);
  close(fd);
  return buffer;
}

int WaylandMode(const char* mode) {
  Client client;
  client.display = wl_display_connect(nullptr);
  if (client.display == nullptr) {
    return Fail("cannot connect to the Wayland display");
  }
  wl_registry_add_listener(wl_display_get_registry(client.display), &kRegistry, &client);
  wl_display_roundtrip(client.display);
  if (std::strcmp(mode, "kwin-key") == 0) {
    if (client.fakeInput == nullptr) {
      return Fail("the compositor offers no org_kde_kwin_fake_input");
    }
    org_kde_kwin_fake_input_authenticate(client.fakeInput, "orvalo-idle-helper", "a test's input");
    org_kde_kwin_fake_input_keyboard_key(client.fakeInput, KEY_SPACE, 1);
    org_kde_kwin_fake_input_keyboard_key(client.fakeInput, KEY_SPACE, 0);
    wl_display_roundtrip(client.display);
    wl_display_disconnect(client.display);
    return 0;
  }
  if (client.compositor == nullptr || client.shm == nullptr || client.wm == nullptr) {
    return Fail("the compositor offers no wl_compositor, wl_shm or xdg_wm_base");
  }
  if (client.inhibitManager == nullptr) {
    return Fail("the compositor offers no zwp_idle_inhibit_manager_v1");
  }
  xdg_wm_base_add_listener(client.wm, &kWm, &client);
  wl_surface* surface = wl_compositor_create_surface(client.compositor);
  xdg_surface* shellSurface = xdg_wm_base_get_xdg_surface(client.wm, surface);
  xdg_surface_add_listener(shellSurface, &kXdgSurface, &client);
  xdg_toplevel* toplevel = xdg_surface_get_toplevel(shellSurface);
  xdg_toplevel_set_title(toplevel, "orvalo idle inhibitor");
  wl_surface_commit(surface);
  while (!client.configured) {
    if (wl_display_dispatch(client.display) < 0) {
      return Fail("the compositor closed the connection");
    }
  }
  wl_surface_attach(surface, GreyBuffer(client.shm), 0, 0);
  wl_surface_commit(surface);
  zwp_idle_inhibit_manager_v1_create_inhibitor(client.inhibitManager, surface);
  wl_display_roundtrip(client.display);
  std::puts("held");
  std::fflush(stdout);
  while (wl_display_dispatch(client.display) >= 0) {
  }
  return 0;
}

int DbusMode(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/org/freedesktop/ScreenSaver"),
      QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("Inhibit"));
  call << QStringLiteral("orvalo-idle-helper") << QStringLiteral("a test holds idleness off");
  const QDBusReply<uint> cookie = QDBusConnection::sessionBus().call(call);
  if (!cookie.isValid()) {
    return Fail(cookie.error().message().toLocal8Bit().constData());
  }
  std::puts("held");
  std::fflush(stdout);
  // The inhibition goes with this program's connection to the bus.
  return QCoreApplication::exec();
}

// A remote desktop session belongs to the connection that made it: one
// connection makes it, types and ends it.
int MutterKey(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QDBusConnection bus = QDBusConnection::sessionBus();
  const QString service = QStringLiteral("org.gnome.Mutter.RemoteDesktop");
  const QDBusReply<QDBusObjectPath> session = bus.call(
      QDBusMessage::createMethodCall(service, QStringLiteral("/org/gnome/Mutter/RemoteDesktop"),
                                     service, QStringLiteral("CreateSession")));
  if (!session.isValid()) {
    return Fail(session.error().message().toLocal8Bit().constData());
  }
  const QString path = session.value().path();
  const QString sessionInterface = service + QStringLiteral(".Session");
  const auto call = [&](const QString& method, const QVariantList& arguments) {
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, sessionInterface, method);
    message.setArguments(arguments);
    return bus.call(message);
  };
  QDBusMessage reply = call(QStringLiteral("Start"), {});
  // The session's keyboard and pointer come to the seat at its start and go at
  // its end: the clients are given time to take them up before the input, and
  // to read it before they go.
  constexpr useconds_t kSettleUs = 500'000;
  usleep(kSettleUs);
  // A click too: mutter without a shell gives a new window no keyboard focus.
  for (const bool pressed : {true, false}) {
    if (reply.type() == QDBusMessage::ErrorMessage) {
      break;
    }
    reply = call(QStringLiteral("NotifyKeyboardKeycode"), {uint{KEY_SPACE}, pressed});
  }
  if (reply.type() != QDBusMessage::ErrorMessage) {
    reply = call(QStringLiteral("NotifyPointerMotionRelative"), {10.0, 10.0});
  }
  for (const bool pressed : {true, false}) {
    if (reply.type() == QDBusMessage::ErrorMessage) {
      break;
    }
    reply = call(QStringLiteral("NotifyPointerButton"), {int{BTN_LEFT}, pressed});
  }
  const bool typed = reply.type() != QDBusMessage::ErrorMessage;
  usleep(kSettleUs);
  call(QStringLiteral("Stop"), {});
  return typed ? 0 : Fail(reply.errorMessage().toLocal8Bit().constData());
}

// GNOME Shell's lock screen as orvalo-idle sees it on the bus.
class Shield final : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.gnome.ScreenSaver")

 public:
  void Toggle() {
    active_ = !active_;
    emit ActiveChanged(active_);
    std::puts(active_ ? "locked" : "unlocked");
    std::fflush(stdout);
  }

 public slots:
  Q_SCRIPTABLE bool GetActive() const { return active_; }

 signals:
  Q_SCRIPTABLE void ActiveChanged(bool active);

 private:
  bool active_ = false;
};

// A session of logind's, org.freedesktop.login1 on the bus DBUS_SYSTEM_BUS_ADDRESS
// names: the manager finds it for any process or session id, and it tells its
// LockedHint (and the manager that nothing blocks idleness), as logind does.
class Logind final : public QDBusVirtualObject {
 public:
  static constexpr const char* kSession = "/org/freedesktop/login1/session/c1";

  void Toggle(const QDBusConnection& bus) {
    locked_ = !locked_;
    QDBusMessage changed = QDBusMessage::createSignal(
        QString::fromLatin1(kSession), QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("PropertiesChanged"));
    changed << QStringLiteral("org.freedesktop.login1.Session")
            << QVariantMap{{QStringLiteral("LockedHint"), locked_}} << QStringList();
    bus.send(changed);
    std::puts(locked_ ? "locked" : "unlocked");
    std::fflush(stdout);
  }

  QString introspect(const QString& /*path*/) const override { return {}; }

  bool handleMessage(const QDBusMessage& message, const QDBusConnection& bus) override {
    const QString member = message.member();
    if (member == QLatin1String("GetSessionByPID") || member == QLatin1String("GetSession")) {
      return bus.send(
          message.createReply(QVariant::fromValue(QDBusObjectPath(QString::fromLatin1(kSession)))));
    }
    if (member == QLatin1String("Get") && message.arguments().size() == 2) {
      const QString property = message.arguments().at(1).toString();
      if (property == QLatin1String("LockedHint") && message.path() == QLatin1String(kSession)) {
        return bus.send(message.createReply(QVariant::fromValue(QDBusVariant(locked_))));
      }
      if (property == QLatin1String("BlockInhibited")) {
        return bus.send(message.createReply(QVariant::fromValue(QDBusVariant(QString()))));
      }
    }
    return bus.send(message.createErrorReply(QDBusError::UnknownMethod, member));
  }

 private:
  bool locked_ = false;
};

// Serves a lock, unlocked at first, turned by each SIGUSR1; says "locked" or
// "unlocked" at each turn.
int LockMode(int argc, char** argv, bool logind) {
  sigset_t usr1;
  sigemptyset(&usr1);
  sigaddset(&usr1, SIGUSR1);
  sigprocmask(SIG_BLOCK, &usr1, nullptr);
  const int signalFd = signalfd(-1, &usr1, SFD_CLOEXEC);
  QCoreApplication app(argc, argv);
  Shield shield;
  Logind session;
  QDBusConnection bus = logind ? QDBusConnection::systemBus() : QDBusConnection::sessionBus();
  const bool served = logind ? bus.registerVirtualObject(QStringLiteral("/org/freedesktop/login1"),
                                                         &session, QDBusConnection::SubPath) &&
                                   bus.registerService(QStringLiteral("org.freedesktop.login1"))
                             : bus.registerObject(QStringLiteral("/org/gnome/ScreenSaver"), &shield,
                                                  QDBusConnection::ExportScriptableContents) &&
                                   bus.registerService(QStringLiteral("org.gnome.ScreenSaver"));
  if (!served) {
    return Fail(logind ? "cannot serve org.freedesktop.login1"
                       : "cannot serve org.gnome.ScreenSaver");
  }
  QSocketNotifier notifier(signalFd, QSocketNotifier::Read);
  QObject::connect(&notifier, &QSocketNotifier::activated, &app, [&] {
    signalfd_siginfo info{};
    if (read(signalFd, &info, sizeof info) == sizeof info) {
      if (logind) {
        session.Toggle(bus);
      } else {
        shield.Toggle();
      }
    }
  });
  std::puts("unlocked");
  std::fflush(stdout);
  return QCoreApplication::exec();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    return Fail(
        "usage: orvalo-idle-helper "
        "dbus-inhibit|wayland-inhibit|kwin-key|mutter-key|gnome-shield|logind-session");
  }
  if (std::strcmp(argv[1], "dbus-inhibit") == 0) {
    return DbusMode(argc, argv);
  }
  if (std::strcmp(argv[1], "gnome-shield") == 0 || std::strcmp(argv[1], "logind-session") == 0) {
    return LockMode(argc, argv, std::strcmp(argv[1], "logind-session") == 0);
  }
  if (std::strcmp(argv[1], "mutter-key") == 0) {
    return MutterKey(argc, argv);
  }
  if (std::strcmp(argv[1], "wayland-inhibit") == 0 || std::strcmp(argv[1], "kwin-key") == 0) {
    return WaylandMode(argv[1]);
  }
  return Fail("unknown mode");
}

#include "IdleHelper.moc"
