#pragma once

#include <QSocketNotifier>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/app/ErrorBox.h"

namespace orvalo {

// What a worker thread and the GUI thread share through a WorkerChannel besides
// the worker's own state: the lock, the worker's wake-up, the abandon flag and the
// GUI side's wake-up. The worker holds its own reference, so this outlives the GUI
// side when the work is abandoned; the worker lets go of it as it ends, or never,
// when the process ends first: it holds nothing that outlives the process.
class WorkerLink {
 public:
  WorkerLink();
  ~WorkerLink();
  WorkerLink(const WorkerLink&) = delete;
  WorkerLink& operator=(const WorkerLink&) = delete;

  std::mutex mutex;
  // Notified when the GUI side gives the worker work, and when it abandons it.
  std::condition_variable wake;
  // True once the GUI side has let go of the channel. Set under `mutex`; read
  // without it by steps that poll (a decoder's cancel) too.
  std::atomic<bool> abandoned{false};

  // Worker side, with `mutex` held: tells the GUI side there is something to
  // take. Posts the GUI side has not taken yet make one delivery.
  void Post();
  // Worker side: waits with `lock` (on `mutex`) until `ready()` or the work is
  // abandoned; true when it is not abandoned.
  template <class Ready>
  bool WaitFor(std::unique_lock<std::mutex>& lock, Ready ready) {
    wake.wait(lock, [&] { return abandoned.load() || ready(); });
    return !abandoned.load();
  }

 private:
  friend class WorkerChannelBase;
  // Written by the worker: a plain system call, so the worker never touches the
  // GUI side's objects, which may be gone.
  int wakeFd_;
  bool posted_ = false;
};

// The GUI side of a worker thread: starts the thread, delivers its posts on the
// GUI thread and abandons it when destroyed (see WorkerChannel).
class WorkerChannelBase {
 public:
  WorkerChannelBase(const WorkerChannelBase&) = delete;
  WorkerChannelBase& operator=(const WorkerChannelBase&) = delete;

  // Nothing is delivered from now on; the worker goes on.
  void StopDelivering();
  // Where the errors of `arrived` go (see RunGuarded).
  const ErrorBoxPresenter& HandlerErrors() const { return errors_; }

 protected:
  WorkerChannelBase(std::shared_ptr<WorkerLink> link, const char* threadName,
                    std::function<void()> work, std::function<void()> arrived,
                    ErrorBoxPresenter errors);
  // Abandons the work: sets the flag and wakes the worker, never waits for it.
  ~WorkerChannelBase();

 private:
  void Deliver();

  std::shared_ptr<WorkerLink> link_;
  QSocketNotifier notifier_;
  std::function<void()> arrived_;
  ErrorBoxPresenter errors_;
};

// A worker thread of its own with its state `State`, and the way back from it to
// the GUI thread. The worker runs `work` with the shared state, waits for work
// under the lock (WaitFor), leaves results in the state and posts; the GUI side
// gives work and takes results under the lock (With). Destroying the channel
// abandons the worker: `arrived` never runs again, and the worker sees the flag
// at its next step and ends.
template <class State>
class WorkerChannel final : public WorkerChannelBase {
 public:
  struct Shared : WorkerLink {
    explicit Shared(State initial) : state(std::move(initial)) {}
    State state;
  };

  // Starts `work` on a thread named `threadName` (15 characters at most).
  // `arrived` runs on the GUI thread after one or more posts, guarded as a
  // handler whose errors go to `errors` (none: the general error box); it may
  // destroy the channel.
  WorkerChannel(const char* threadName, State initial, std::function<void(Shared&)> work,
                std::function<void()> arrived, ErrorBoxPresenter errors = {})
      : WorkerChannel(std::make_shared<Shared>(std::move(initial)), threadName, std::move(work),
                      std::move(arrived), std::move(errors)) {}

  // Runs `step` with the state under the lock and gives back its result.
  template <class Step>
  decltype(auto) With(Step&& step) {
    const std::lock_guard lock(shared_->mutex);
    return std::forward<Step>(step)(shared_->state);
  }
  // Runs `step` with the state under the lock, then wakes the worker.
  template <class Step>
  void Give(Step&& step) {
    With(std::forward<Step>(step));
    shared_->wake.notify_all();
  }

 private:
  WorkerChannel(std::shared_ptr<Shared> shared, const char* threadName,
                std::function<void(Shared&)> work, std::function<void()> arrived,
                ErrorBoxPresenter errors)
      : WorkerChannelBase(
            shared, threadName, [shared, work = std::move(work)] { work(*shared); },
            std::move(arrived), std::move(errors)),
        shared_(std::move(shared)) {}

  std::shared_ptr<Shared> shared_;
};

}  // namespace orvalo
