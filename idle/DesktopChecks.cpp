#include "idle/DesktopChecks.h"

#include <unistd.h>

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>

namespace orvalo::idle {

namespace {

const QString kScreenSaver = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kGnomeShield = QStringLiteral("org.gnome.ScreenSaver");
const QString kGnomeSession = QStringLiteral("org.gnome.SessionManager");
const QString kLogin = QStringLiteral("org.freedesktop.login1");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
// GsmInhibitorFlag: inhibit the session being marked as idle.
constexpr uint kGnomeInhibitIdle = 8;

bool Registered(QDBusConnection& bus, const QString& name) {
  return bus.isConnected() && bus.interface()->isServiceRegistered(name);
}

QVariant Property(QDBusConnection& bus, const QString& service, const QString& path,
                  const QString& interface, const QString& name) {
  QDBusMessage get =
      QDBusMessage::createMethodCall(service, path, kProperties, QStringLiteral("Get"));
  get << interface << name;
  const QDBusReply<QDBusVariant> reply = bus.call(get);
  return reply.isValid() ? reply.value().variant() : QVariant();
}

// Relays PropertiesChanged of a logind session to the session state.
class LogindSessionLock final : public QObject {
  Q_OBJECT

 public:
  LogindSessionLock(SessionState& session, QObject* parent) : QObject(parent), session_(session) {}

 public slots:
  void OnChanged(const QString& interface, const QVariantMap& changed,
                 const QStringList& /*invalidated*/) {
    if (interface == QStringLiteral("org.freedesktop.login1.Session") &&
        changed.contains(QStringLiteral("LockedHint"))) {
      session_.NoteLock(changed.value(QStringLiteral("LockedHint")).toBool());
    }
  }

 private:
  SessionState& session_;
};

// Relays GNOME's ActiveChanged (the shield up or down) to the session state.
class GnomeShieldLock final : public QObject {
  Q_OBJECT

 public:
  GnomeShieldLock(SessionState& session, QObject* parent) : QObject(parent), session_(session) {}

 public slots:
  void OnActiveChanged(bool active) { session_.NoteLock(active); }

 private:
  SessionState& session_;
};

}  // namespace

ScreenSaverService::ScreenSaverService(QDBusConnection bus)
    : bus_(std::move(bus)),
      holders_(
          new QDBusServiceWatcher({}, bus_, QDBusServiceWatcher::WatchForUnregistration, this)) {
  connect(holders_, &QDBusServiceWatcher::serviceUnregistered, this, [this](const QString& name) {
    held_.RemoveHolder(name);
    holders_->removeWatchedService(name);
  });
}

bool ScreenSaverService::Register() {
  if (!bus_.isConnected()) {
    return false;
  }
  const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
      bus_.interface()->registerService(kScreenSaver, QDBusConnectionInterface::DontQueueService,
                                        QDBusConnectionInterface::AllowReplacement);
  if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered) {
    return false;
  }
  for (const QString& path :
       {QStringLiteral("/org/freedesktop/ScreenSaver"), QStringLiteral("/ScreenSaver")}) {
    bus_.registerObject(path, this, QDBusConnection::ExportScriptableSlots);
  }
  return true;
}

uint ScreenSaverService::Inhibit(const QString& application, const QString& reason) {
  const QString holder = message().service();
  if (!held_.Holds(holder)) {
    holders_->addWatchedService(holder);
  }
  return held_.Add(holder, application, reason);
}

void ScreenSaverService::UnInhibit(uint cookie) {
  const QString holder = message().service();
  held_.Remove(holder, cookie);
  if (!held_.Holds(holder)) {
    holders_->removeWatchedService(holder);
  }
}

QStringList AddDesktopChecks(SessionState& session, QDBusConnection sessionBus,
                             QDBusConnection systemBus, QObject* owner) {
  QStringList names;
  if (Registered(sessionBus, kGnomeShield)) {
    session.AddLockCheck([sessionBus]() mutable {
      const QDBusReply<bool> active = sessionBus.call(
          QDBusMessage::createMethodCall(kGnomeShield, QStringLiteral("/org/gnome/ScreenSaver"),
                                         kGnomeShield, QStringLiteral("GetActive")));
      return active.isValid() && active.value();
    });
    sessionBus.connect(kGnomeShield, QStringLiteral("/org/gnome/ScreenSaver"), kGnomeShield,
                       QStringLiteral("ActiveChanged"), new GnomeShieldLock(session, owner),
                       SLOT(OnActiveChanged(bool)));
    names << QStringLiteral("GNOME's lock (%1)").arg(kGnomeShield);
  }
  if (Registered(sessionBus, kGnomeSession)) {
    session.AddInhibitCheck([sessionBus]() mutable {
      QDBusMessage call =
          QDBusMessage::createMethodCall(kGnomeSession, QStringLiteral("/org/gnome/SessionManager"),
                                         kGnomeSession, QStringLiteral("IsInhibited"));
      call << kGnomeInhibitIdle;
      const QDBusReply<bool> inhibited = sessionBus.call(call);
      return inhibited.isValid() && inhibited.value()
                 ? QStringLiteral("an inhibition of %1").arg(kGnomeSession)
                 : QString();
    });
    names << QStringLiteral("GNOME's inhibitions (%1)").arg(kGnomeSession);
  }
  if (sessionBus.isConnected() && !Registered(sessionBus, kScreenSaver)) {
    auto* service = new ScreenSaverService(sessionBus);
    service->setParent(owner);
    if (service->Register()) {
      session.AddInhibitCheck([service] {
        const QString first = service->Inhibitor();
        return first.isEmpty() ? QString()
                               : QStringLiteral("%1 inhibition by %2").arg(kScreenSaver, first);
      });
      names << QStringLiteral("inhibitions through %1, served here").arg(kScreenSaver);
    }
  }
  if (Registered(systemBus, kLogin)) {
    const QString manager = QStringLiteral("org.freedesktop.login1.Manager");
    const QString managerPath = QStringLiteral("/org/freedesktop/login1");
    QDBusMessage bySession = QDBusMessage::createMethodCall(kLogin, managerPath, manager,
                                                            QStringLiteral("GetSessionByPID"));
    bySession << static_cast<uint>(getpid());
    QDBusReply<QDBusObjectPath> path = systemBus.call(bySession);
    if (!path.isValid() && qEnvironmentVariableIsSet("XDG_SESSION_ID")) {
      QDBusMessage byId = QDBusMessage::createMethodCall(kLogin, managerPath, manager,
                                                         QStringLiteral("GetSession"));
      byId << qEnvironmentVariable("XDG_SESSION_ID");
      path = systemBus.call(byId);
    }
    if (path.isValid()) {
      const QString sessionPath = path.value().path();
      session.AddLockCheck([systemBus, sessionPath]() mutable {
        return Property(systemBus, kLogin, sessionPath,
                        QStringLiteral("org.freedesktop.login1.Session"),
                        QStringLiteral("LockedHint"))
            .toBool();
      });
      systemBus.connect(kLogin, sessionPath, kProperties, QStringLiteral("PropertiesChanged"),
                        new LogindSessionLock(session, owner),
                        SLOT(OnChanged(QString, QVariantMap, QStringList)));
      names << QStringLiteral("logind's session lock");
    }
    session.AddInhibitCheck([systemBus, manager, managerPath]() mutable {
      const QStringList blocked =
          Property(systemBus, kLogin, managerPath, manager, QStringLiteral("BlockInhibited"))
              .toString()
              .split(u':');
      return blocked.contains(QStringLiteral("idle"))
                 ? QStringLiteral("an idle inhibitor of logind")
                 : QString();
    });
    names << QStringLiteral("logind's idle inhibitors");
  }
  return names;
}

}  // namespace orvalo::idle

#include "DesktopChecks.moc"
