// The program's event loop: poll() over the sources' file descriptors, with the
// earliest timer's deadline as its timeout. Nothing wakes it but an event.
#pragma once

#include <poll.h>

#include <chrono>
#include <functional>
#include <list>
#include <optional>

namespace orvalo::idle {

class EventLoop {
 public:
  using Clock = std::chrono::steady_clock;

  struct Watch {
    int fd = -1;
    // The poll() events wanted now (POLLIN where not given).
    std::function<short()> events;
    // Called with the events that came.
    std::function<void(short)> ready;
    // Called before each wait: returns a deadline where the watched thing has one.
    std::function<std::optional<Clock::time_point>()> prepare;
    bool enabled = true;
  };
  using WatchId = std::list<Watch>::iterator;

  WatchId Add(Watch watch);
  // Takes a watch out; safe from within any handler.
  void Remove(WatchId id);

  // A single-shot timer of this loop.
  class Timer {
   public:
    Timer(EventLoop& loop, std::function<void()> fire);
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;
    void Start(std::chrono::milliseconds after);
    void Stop() { deadline_.reset(); }

   private:
    friend class EventLoop;
    EventLoop& loop_;
    std::function<void()> fire_;
    std::optional<Clock::time_point> deadline_;
  };

  // Runs until Quit.
  void Run();
  void Quit() { running_ = false; }

 private:
  std::list<Watch> watches_;
  std::list<Timer*> timers_;
  bool running_ = false;
};

}  // namespace orvalo::idle
