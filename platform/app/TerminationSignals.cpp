#include "platform/app/TerminationSignals.h"

#include <fcntl.h>
#include <pthread.h>
#include <semaphore.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <ctime>

#include "platform/app/Log.h"
#include "platform/fs/AtomicFile.h"

namespace orvalo {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
int pipeFds[2] = {-1, -1};

// The last resort: a signal also wakes this thread, which ends the process with
// status 0 when the orderly end has not done so within this time, for a GUI
// thread stuck in the kernel (a file on a dead network mount, a lock never
// given up) that never gets back to its event loop.
constexpr int kLastResortMs = 1500;
// How often the watchdog looks whether the GUI thread is in a store step that the
// run may end in (see EndableStoreSteps).
constexpr long kStoreStepPollNs = 5'000'000;
// Never destroyed: the watchdog may still wait on it while the process exits.
sem_t watchdogWake;
// Set once on the GUI thread, after the semaphore is ready and before the
// handlers are installed; the handler reads it on whichever thread takes the
// signal. Lock-free, so that the handler may read it.
std::atomic<bool> watchdogStarted = false;
static_assert(std::atomic<bool>::is_always_lock_free);
// Whether orvalo.app warnings are on, read once on the GUI thread: the watchdog
// writes its line itself, since the GUI thread may hold whatever Qt's logging takes.
bool watchdogLogs = false;
constexpr char kWatchdogLine[] =
    "orvalo.app: The run did not end within 1.5 s of a termination signal; ending it now\n";

void* Watchdog(void* /*unused*/) {
  while (sem_wait(&watchdogWake) != 0) {
  }
  timespec deadline{};
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  deadline.tv_sec += kLastResortMs / 1000;
  deadline.tv_nsec += (kLastResortMs % 1000) * 1000000L;
  if (deadline.tv_nsec >= 1000000000L) {
    ++deadline.tv_sec;
    deadline.tv_nsec -= 1000000000L;
  }
  // A store step on a slow disk may hold the GUI thread for seconds; the run may
  // end in one at once.
  timespec now{};
  while (clock_gettime(CLOCK_MONOTONIC, &now) == 0 &&
         (now.tv_sec < deadline.tv_sec ||
          (now.tv_sec == deadline.tv_sec && now.tv_nsec < deadline.tv_nsec))) {
    if (EndableStoreSteps() > 0) {
      _exit(0);
    }
    const timespec step{0, kStoreStepPollNs};
    nanosleep(&step, nullptr);
  }
  if (watchdogLogs) {
    [[maybe_unused]] const ssize_t written =
        write(STDERR_FILENO, kWatchdogLine, sizeof kWatchdogLine - 1);
  }
  _exit(0);
}

// Started once, with every signal blocked, so that the handlers run on the other
// threads.
void StartWatchdog() {
  if (watchdogStarted.load(std::memory_order_relaxed) || sem_init(&watchdogWake, 0, 0) != 0) {
    return;
  }
  watchdogLogs = lcApp().isWarningEnabled();
  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  pthread_t thread{};
  if (pthread_create(&thread, nullptr, &Watchdog, nullptr) == 0) {
    pthread_detach(thread);
    watchdogStarted.store(true, std::memory_order_release);
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

extern "C" void OnTerminationSignal(int /*signal*/) {
  const int saved = errno;
  const char byte = 1;
  // A full pipe already holds a wake-up: nothing is lost by a failed write.
  [[maybe_unused]] const ssize_t written = write(pipeFds[1], &byte, 1);
  if (watchdogStarted.load(std::memory_order_acquire)) {
    sem_post(&watchdogWake);
  }
  errno = saved;
}

void RestoreDefaults() {
  for (const int signal : kSignals) {
    static_cast<void>(std::signal(signal, SIG_DFL));
  }
  if (pipeFds[0] >= 0) {
    close(pipeFds[0]);
    close(pipeFds[1]);
    pipeFds[0] = pipeFds[1] = -1;
  }
}

}  // namespace

bool CatchTerminationSignals() {
  if (pipeFds[0] >= 0) {
    return true;
  }
  if (pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
    return false;
  }
  StartWatchdog();
  struct sigaction action {};
  action.sa_handler = OnTerminationSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int signal : kSignals) {
    sigaction(signal, &action, nullptr);
  }
  return true;
}

bool ReleaseTerminationSignals() {
  if (pipeFds[0] < 0) {
    return false;
  }
  // Blocked while the handlers go, so that none is lost between the look at the
  // pipe and the default action.
  sigset_t three;
  sigset_t previous;
  sigemptyset(&three);
  for (const int signal : kSignals) {
    sigaddset(&three, signal);
  }
  pthread_sigmask(SIG_BLOCK, &three, &previous);
  char byte = 0;
  const bool caught = read(pipeFds[0], &byte, 1) == 1;
  RestoreDefaults();
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return caught;
}

TerminationSignals::TerminationSignals(std::function<void()> onSignal, QObject* parent)
    : QObject(parent), onSignal_(std::move(onSignal)) {
  if (!CatchTerminationSignals()) {
    return;
  }
  // A byte already in the pipe is a signal caught before: the loop's first turn
  // delivers it.
  notifier_ = new QSocketNotifier(pipeFds[0], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &TerminationSignals::Drain);
}

TerminationSignals::~TerminationSignals() {
  RestoreDefaults();
}

void TerminationSignals::Drain() {
  char bytes[64];
  while (read(pipeFds[0], bytes, sizeof bytes) > 0) {
  }
  if (onSignal_) {
    onSignal_();
  }
}

}  // namespace orvalo
