// The desktop's own word on locks and inhibitions, over D-Bus: GNOME's screen
// shield and session manager, logind's session lock and idle inhibitors, and
// org.freedesktop.ScreenSaver, served here where no one on the bus serves it.
#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QStringList>

#include "idle/InhibitionList.h"
#include "idle/SessionState.h"

class QDBusServiceWatcher;

namespace orvalo::idle {

// Serves Inhibit and UnInhibit of org.freedesktop.ScreenSaver (at
// /org/freedesktop/ScreenSaver and /ScreenSaver), as browsers and video players
// call them, for sessions whose desktop does not (sway, a bare X11 session).
// Gives the name up to a desktop service that asks for it.
class ScreenSaverService final : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")

 public:
  explicit ScreenSaverService(QDBusConnection bus);
  // Takes the name on the bus; false when another holds it.
  bool Register();
  [[nodiscard]] QString Inhibitor() const { return held_.First(); }

 public slots:
  Q_SCRIPTABLE uint Inhibit(const QString& application, const QString& reason);
  Q_SCRIPTABLE void UnInhibit(uint cookie);

 private:
  QDBusConnection bus_;
  QDBusServiceWatcher* holders_;
  InhibitionList held_;
};

// Adds to `session` the checks that the buses offer (either may be
// disconnected) and returns their names for the log.
QStringList AddDesktopChecks(SessionState& session, QDBusConnection sessionBus,
                             QDBusConnection systemBus, QObject* owner);

}  // namespace orvalo::idle
