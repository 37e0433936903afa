/*
 * Spawns the show and watches a pidfd for its exit, so that the event loop learns of it without a
 * SIGCHLD handler. Reap collects the child, clears the state and emits ended, both for the loop
 * and for Stop, which blocks. A pid_ of 0 means that no show is running.
 */
#include "idle/ShowProcess.h"

#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

extern char** environ;

namespace orvalo::idle {

ShowProcess::ShowProcess(EventLoop& loop, std::string program)
    : loop_(loop), program_(std::move(program)) {}

ShowProcess::~ShowProcess() {
  Stop(0);
}

void ShowProcess::Start() {
  if (pid_ != 0) {
    return;
  }
  std::string show = "/S";
  char* arguments[] = {program_.data(), show.data(), nullptr};
  // posix_spawn reports a program that cannot be run as its own failure.
  if (const int error =
          ::posix_spawn(&pid_, program_.c_str(), nullptr, nullptr, arguments, environ);
      error != 0) {
    pid_ = 0;
    failedToStart.Emit(program_ + ": " + std::strerror(error));
    return;
  }
  exitFd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
  if (exitFd_ < 0) {
    // Saved first, as kill and waitpid may overwrite errno. Without a descriptor the show's end
    // would go unnoticed, so it is killed and collected here.
    const int error = errno;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = 0;
    failedToStart.Emit(program_ + ": cannot watch it: " + std::strerror(error));
    return;
  }
  EventLoop::Watch watch;
  watch.fd = exitFd_;
  watch.ready = [this](short /*events*/) { Reap(0); };
  watch_ = loop_.Add(std::move(watch));
}

void ShowProcess::Terminate() {
  if (pid_ != 0) {
    ::kill(pid_, SIGTERM);
  }
}

bool ShowProcess::Reap(int ms) {
  if (pid_ == 0) {
    return true;
  }
  pollfd exited = {exitFd_, POLLIN, 0};
  if (ms > 0 && ::poll(&exited, 1, ms) <= 0) {
    return false;
  }
  int status = 0;
  // WNOHANG keeps the loop from blocking. A failure other than an interruption counts as an end of
  // unknown cause, reported as crashed with status 0.
  const pid_t got = ::waitpid(pid_, &status, WNOHANG);
  if (got == 0 || (got < 0 && errno == EINTR)) {
    return false;
  }
  loop_.Remove(*watch_);
  watch_.reset();
  ::close(exitFd_);
  exitFd_ = -1;
  // Cleared before ended is emitted, so that a handler may start the next show from within it.
  pid_ = 0;
  if (got < 0) {
    ended.Emit(0, true);
  } else if (WIFSIGNALED(status)) {
    ended.Emit(WTERMSIG(status), true);
  } else {
    ended.Emit(WEXITSTATUS(status), false);
  }
  return true;
}

void ShowProcess::Stop(int graceMs) {
  if (pid_ == 0) {
    return;
  }
  Terminate();
  // With a grace of 0, as in the destructor, SIGKILL follows at once unless the show has already
  // ended.
  if (!Reap(graceMs)) {
    ::kill(pid_, SIGKILL);
    Reap(1000);
  }
}

}  // namespace orvalo::idle
