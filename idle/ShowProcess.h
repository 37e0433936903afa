// The slide show as a child process: `orvalo /S`, the program installed beside
// orvalo-idle.
#pragma once

#include <QProcess>

#include "idle/ShowRunner.h"

namespace orvalo::idle {

class ShowProcess final : public ShowRunner {
  Q_OBJECT

 public:
  explicit ShowProcess(QString program);
  ~ShowProcess() override;

  void Start() override;
  void Terminate() override;
  // Ends a running show before orvalo-idle itself ends: SIGTERM, and SIGKILL
  // where it is still there after `graceMs`.
  void Stop(int graceMs);

 private:
  QString program_;
  QProcess process_;
};

}  // namespace orvalo::idle
