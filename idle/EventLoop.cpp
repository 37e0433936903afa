/*
 * Each pass of Run drops removed watches, gathers descriptors and deadlines from the enabled ones,
 * sleeps in poll, then runs the ready handlers and after them the due timers. Watches live in a
 * std::list, so ids and the pointers held during a pass stay valid while handlers add more. Timers
 * enter and leave the loop's list by themselves, so the loop must outlive them.
 */
#include "idle/EventLoop.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <vector>

namespace orvalo::idle {

EventLoop::WatchId EventLoop::Add(Watch watch) {
  return watches_.insert(watches_.end(), std::move(watch));
}

void EventLoop::Remove(WatchId id) {
  // Kept until the loop next gathers its descriptors, as a handler may be running.
  id->enabled = false;
  // The negative descriptor marks the entry for erasure at the top of the next pass; the id must
  // not be used after that.
  id->fd = -1;
}

EventLoop::Timer::Timer(EventLoop& loop, std::function<void()> fire)
    : loop_(loop), fire_(std::move(fire)) {
  loop_.timers_.push_back(this);
}

EventLoop::Timer::~Timer() {
  loop_.timers_.remove(this);
}

void EventLoop::Timer::Start(std::chrono::milliseconds after) {
  deadline_ = Clock::now() + after;
}

void EventLoop::Run() {
  running_ = true;
  std::vector<pollfd> fds;
  std::vector<Watch*> polled;
  while (running_) {
    std::erase_if(watches_, [](const Watch& watch) { return watch.fd < 0; });
    std::optional<Clock::time_point> deadline;
    const auto earlier = [&deadline](std::optional<Clock::time_point> other) {
      if (other && (!deadline || *other < *deadline)) {
        deadline = other;
      }
    };
    fds.clear();
    polled.clear();
    for (Watch& watch : watches_) {
      if (!watch.enabled) {
        continue;
      }
      if (watch.prepare) {
        earlier(watch.prepare());
      }
      fds.push_back({watch.fd, watch.events ? watch.events() : short{POLLIN}, 0});
      polled.push_back(&watch);
    }
    for (const Timer* timer : timers_) {
      earlier(timer->deadline_);
    }
    // A prepare callback may have called Quit; without this test the loop would still sleep in
    // poll.
    if (!running_) {
      break;
    }
    int timeoutMs = -1;
    if (deadline) {
      // Rounded up, so that the timer is due when poll returns.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
      // With 2.3 ms left this gives 3; a deadline already past gives 0, so poll returns at once.
      // Without a deadline the -1 waits for descriptors alone.
      timeoutMs = static_cast<int>(std::clamp<long long>(left.count(), 0, INT_MAX));
    }
    const int got = ::poll(fds.data(), fds.size(), timeoutMs);
    if (got < 0 && errno != EINTR) {
      return;
    }
    for (std::size_t i = 0; got > 0 && i < fds.size() && running_; ++i) {
      // Tested again because an earlier handler of this pass may have removed this watch.
      if (fds[i].revents != 0 && polled[i]->enabled) {
        polled[i]->ready(fds[i].revents);
      }
    }
    const Clock::time_point now = Clock::now();
    // A copy: a timer's callback may make or end timers.
    const std::vector<Timer*> timers(timers_.begin(), timers_.end());
    for (Timer* timer : timers) {
      if (!running_) {
        break;
      }
      // The pointer is looked up before it is followed, as an earlier callback may have destroyed
      // the timer.
      if (std::find(timers_.begin(), timers_.end(), timer) != timers_.end() && timer->deadline_ &&
          *timer->deadline_ <= now) {
        // Cleared before the call, so that the callback can start the same timer again.
        timer->deadline_.reset();
        timer->fire_();
      }
    }
  }
}

}  // namespace orvalo::idle
