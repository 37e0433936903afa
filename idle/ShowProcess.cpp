#include "idle/ShowProcess.h"

#include <csignal>

namespace orvalo::idle {

ShowProcess::ShowProcess(QString program) : program_(std::move(program)) {
  process_.setProcessChannelMode(QProcess::ForwardedChannels);
  process_.setInputChannelMode(QProcess::ForwardedInputChannel);
  connect(&process_, &QProcess::finished, this, [this](int status, QProcess::ExitStatus how) {
    // Qt gives a killed process's signal number as its exit code.
    emit Ended(status, how == QProcess::CrashExit);
  });
  connect(&process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
    if (error == QProcess::FailedToStart) {
      emit FailedToStart(QStringLiteral("%1: %2").arg(program_, process_.errorString()));
    }
  });
}

ShowProcess::~ShowProcess() {
  Stop(0);
}

void ShowProcess::Start() {
  if (process_.state() == QProcess::NotRunning) {
    process_.start(program_, {QStringLiteral("/S")});
  }
}

void ShowProcess::Terminate() {
  if (process_.state() == QProcess::Running) {
    ::kill(static_cast<pid_t>(process_.processId()), SIGTERM);
  }
}

void ShowProcess::Stop(int graceMs) {
  if (process_.state() == QProcess::NotRunning) {
    return;
  }
  Terminate();
  if (!process_.waitForFinished(graceMs)) {
    process_.kill();
    process_.waitForFinished(1000);
  }
}

}  // namespace orvalo::idle
