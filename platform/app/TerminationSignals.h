#pragma once

#include <QObject>
#include <functional>

class QSocketNotifier;

namespace orvalo {

// Catches SIGTERM, SIGINT and SIGHUP from here on: call it first thing in main, so
// that a signal sent at once after the start (an idle tool that starts and at once
// stops the saver) is kept for the TerminationSignals object made later rather
// than ending the process by its default action. Starts the watchdog too. Returns
// false when the signals cannot be caught (no pipe); they keep their default
// actions then.
bool CatchTerminationSignals();

// Gives the three signals back their default actions, for a role that does not
// end on them. True when one was caught before: the caller ends the run.
bool ReleaseTerminationSignals();

// Turns SIGTERM, SIGINT and SIGHUP into a call on the GUI thread, so that a host
// that ends its saver with a signal ends it as a key press would. The handler only
// writes one byte to a pipe; the call comes from the event loop, also for a signal
// caught since CatchTerminationSignals, before this object existed. When the GUI
// thread does not get back to its loop (stuck in the kernel), a watchdog thread
// that the first signal wakes ends the process with status 0 after 1.5 s, and at
// once while the GUI thread is in a store step that loses nothing by it (a
// settings write syncing a slow disk, see EndableStoreSteps).
class TerminationSignals final : public QObject {
  Q_OBJECT

 public:
  explicit TerminationSignals(std::function<void()> onSignal, QObject* parent = nullptr);
  ~TerminationSignals() override;
  TerminationSignals(const TerminationSignals&) = delete;
  TerminationSignals& operator=(const TerminationSignals&) = delete;

 private:
  void Drain();

  std::function<void()> onSignal_;
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace orvalo
