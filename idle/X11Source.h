// The X server's idle time (the MIT-SCREEN-SAVER extension's time since the
// last input). The server announces no idle period, so a timer is set to the
// moment the idle time reaches the timeout, counted from the last input the
// server reports: one wake-up per idle period, none in between.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "idle/EventLoop.h"
#include "idle/IdleSource.h"

struct xcb_connection_t;

namespace orvalo::idle {

class X11Source final : public IdleSource {
 public:
  explicit X11Source(EventLoop& loop) : loop_(loop), timer_(loop, [this] { Check(); }) {}
  ~X11Source() override;

  bool Start(std::chrono::milliseconds timeout, std::string& whyNot) override;
  [[nodiscard]] std::string Name() const override { return "X11 MIT-SCREEN-SAVER extension"; }

  // The title of the active window when it is full-screen (as the window
  // manager says, _NET_WM_STATE_FULLSCREEN), else an empty text.
  [[nodiscard]] std::string FullScreenWindow() const;

 private:
  void Check();
  void Drain();
  // The server's time since the last input, or a negative one when it does not answer.
  [[nodiscard]] std::chrono::milliseconds IdleTime() const;
  [[nodiscard]] std::chrono::milliseconds Elapsed() const;

  EventLoop& loop_;
  EventLoop::Timer timer_;
  std::optional<EventLoop::WatchId> watch_;
  xcb_connection_t* connection_ = nullptr;
  uint32_t root_ = 0;
  std::chrono::milliseconds timeout_{0};
  EventLoop::Clock::time_point started_;
  // Set once idled has been sent for the idle period that began at idleStart_
  // (since started_): resumed is due when input comes after it.
  bool idled_ = false;
  std::chrono::milliseconds idleStart_{0};
};

}  // namespace orvalo::idle
