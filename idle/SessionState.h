// What the desktop says against a show: a locked session, a program that holds
// idleness off. Each desktop offers its own checks; the watcher asks them all.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <vector>

namespace orvalo::idle {

class SessionState : public QObject {
  Q_OBJECT

 public:
  // A check that tells whether the session is locked now.
  void AddLockCheck(std::function<bool()> check);
  // A check that names what holds idleness off now ("org.freedesktop.ScreenSaver
  // inhibition by mpv: playing"), or gives an empty text.
  void AddInhibitCheck(std::function<QString()> check);

  [[nodiscard]] bool Locked() const;
  // The first inhibition found, or an empty text.
  [[nodiscard]] QString Inhibitor() const;

  // Called by whatever learns of a lock or an unlock as it happens.
  void NoteLock(bool locked);

 signals:
  void LockChanged(bool locked);

 private:
  std::vector<std::function<bool()>> lockChecks_;
  std::vector<std::function<QString()>> inhibitChecks_;
};

}  // namespace orvalo::idle
