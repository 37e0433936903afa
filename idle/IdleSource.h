// Where the session's idle time comes from: the desktop's D-Bus idle monitor, a
// Wayland compositor's idle notifications or the X server's idle counter.
#pragma once

#include <QObject>
#include <QString>
#include <chrono>

namespace orvalo::idle {

class IdleSource : public QObject {
  Q_OBJECT

 public:
  // Starts watching for `timeout` without input. Returns false, with the reason
  // in whyNot ("no org.gnome.Mutter.IdleMonitor on the session bus"), when this
  // session does not offer the source; it may be called once.
  virtual bool Start(std::chrono::milliseconds timeout, QString& whyNot) = 0;
  // The source's name for the log ("X11 XScreenSaver extension").
  [[nodiscard]] virtual QString Name() const = 0;

 signals:
  // Idled: once `timeout` has passed without input. Resumed: at the first input
  // after Idled; the next Idled comes `timeout` after the last input.
  void Idled();
  void Resumed();
  // The source has gone (the compositor or the bus closed): nothing more comes.
  void Lost(const QString& why);
};

}  // namespace orvalo::idle
