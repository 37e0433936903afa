// Runs the slide show, one at a time.
#pragma once

#include <QObject>
#include <QString>

namespace orvalo::idle {

class ShowRunner : public QObject {
  Q_OBJECT

 public:
  // Starts the show; Started or FailedToStart follows.
  virtual void Start() = 0;
  // Asks the running show to end (SIGTERM); Ended follows.
  virtual void Terminate() = 0;

 signals:
  void FailedToStart(const QString& why);
  // The show has ended: with exit status `status`, or killed by a signal
  // (crashed true, status then the signal's number where known, else 0).
  void Ended(int status, bool crashed);
};

}  // namespace orvalo::idle
