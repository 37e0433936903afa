#include "idle/MutterSource.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusServiceWatcher>

namespace orvalo::idle {

namespace {

const QString kService = QStringLiteral("org.gnome.Mutter.IdleMonitor");
const QString kPath = QStringLiteral("/org/gnome/Mutter/IdleMonitor/Core");
const QString kInterface = QStringLiteral("org.gnome.Mutter.IdleMonitor");

}  // namespace

MutterSource::MutterSource(QDBusConnection bus) : bus_(std::move(bus)) {}

MutterSource::~MutterSource() {
  // The watches belong to this connection and go with it; removed here all the
  // same for a bus that outlives the source.
  for (const uint id : {idleWatch_, activeWatch_}) {
    if (id != 0) {
      bus_.call(
          QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("RemoveWatch"))
              << id,
          QDBus::NoBlock);
    }
  }
}

bool MutterSource::AddWatch(const char* method, const QVariantList& arguments, uint& id,
                            QString& whyNot) {
  QDBusMessage call =
      QDBusMessage::createMethodCall(kService, kPath, kInterface, QString::fromLatin1(method));
  call.setArguments(arguments);
  const QDBusReply<uint> reply = bus_.call(call);
  if (!reply.isValid()) {
    whyNot =
        QStringLiteral("%1 failed: %2").arg(QString::fromLatin1(method), reply.error().message());
    return false;
  }
  id = reply.value();
  return true;
}

bool MutterSource::Start(std::chrono::milliseconds timeout, QString& whyNot) {
  if (!bus_.isConnected()) {
    whyNot = QStringLiteral("no session bus");
    return false;
  }
  if (!bus_.interface()->isServiceRegistered(kService)) {
    whyNot = QStringLiteral("no %1 on the session bus").arg(kService);
    return false;
  }
  if (!bus_.connect(kService, kPath, kInterface, QStringLiteral("WatchFired"), this,
                    SLOT(OnWatchFired(uint)))) {
    whyNot = QStringLiteral("cannot receive WatchFired");
    return false;
  }
  if (!AddWatch("AddIdleWatch", {QVariant::fromValue(quint64(timeout.count()))}, idleWatch_,
                whyNot)) {
    return false;
  }
  auto* watcher =
      new QDBusServiceWatcher(kService, bus_, QDBusServiceWatcher::WatchForUnregistration, this);
  connect(watcher, &QDBusServiceWatcher::serviceUnregistered, this,
          [this] { emit Lost(QStringLiteral("%1 has left the session bus").arg(kService)); });
  return true;
}

void MutterSource::OnWatchFired(uint id) {
  if (id == 0) {
    return;
  }
  if (id == idleWatch_) {
    // An idle watch fires at each idle period; a user-active watch only once.
    QString whyNot;
    if (activeWatch_ == 0 && !AddWatch("AddUserActiveWatch", {}, activeWatch_, whyNot)) {
      emit Lost(whyNot);
      return;
    }
    emit Idled();
  } else if (id == activeWatch_) {
    activeWatch_ = 0;
    emit Resumed();
  }
}

}  // namespace orvalo::idle
