// The X server's idle time (the MIT-SCREEN-SAVER extension's time since the
// last input). The server announces no idle period, so a timer is set to the
// moment the idle time reaches the timeout, counted from the last input the
// server reports: one wake-up per idle period, none in between.
#pragma once

#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QTimer>
#include <chrono>
#include <memory>

#include "idle/IdleSource.h"

struct xcb_connection_t;

namespace orvalo::idle {

class X11Source final : public IdleSource {
  Q_OBJECT

 public:
  X11Source() = default;
  ~X11Source() override;
  X11Source(const X11Source&) = delete;
  X11Source& operator=(const X11Source&) = delete;

  bool Start(std::chrono::milliseconds timeout, QString& whyNot) override;
  [[nodiscard]] QString Name() const override {
    return QStringLiteral("X11 MIT-SCREEN-SAVER extension");
  }

  // The title of the active window when it is full-screen (as the window
  // manager says, _NET_WM_STATE_FULLSCREEN), else an empty text.
  [[nodiscard]] QString FullScreenWindow() const;

 private:
  void Check();
  void Drain();
  // The server's time since the last input, or a negative one when it does not answer.
  [[nodiscard]] std::chrono::milliseconds IdleTime() const;

  xcb_connection_t* connection_ = nullptr;
  uint32_t root_ = 0;
  std::chrono::milliseconds timeout_{0};
  QTimer timer_;
  std::unique_ptr<QSocketNotifier> notifier_;
  QElapsedTimer clock_;
  // Set once Idled has been sent for the idle period that began at idleStart_
  // (on clock_): Resumed is due when input comes after it.
  bool idled_ = false;
  std::chrono::milliseconds idleStart_{0};
};

}  // namespace orvalo::idle
