#pragma once

#include <QObject>
#include <functional>

class QSocketNotifier;

namespace orvalo {

// Turns SIGTERM, SIGINT and SIGHUP into a call on the GUI thread, so that a host
// that ends its saver with a signal ends it as a key press would. The handler only
// writes one byte to a pipe; the call comes from the event loop. When the GUI
// thread does not get back to its loop (stuck in the kernel), a watchdog thread
// that the first signal wakes ends the process with status 0 after 1.5 s.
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
