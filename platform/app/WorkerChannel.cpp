/*
 * Joins a detached worker thread to the GUI thread through an eventfd and a shared mutex. A post
 * makes the descriptor readable, the notifier fires in the event loop, and Deliver clears the
 * pending mark and runs the handler. Destruction flags and wakes the worker but does not join it.
 */
#include "platform/app/WorkerChannel.h"

#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <thread>

#include "platform/app/Handlers.h"
#include "platform/fs/Exception.h"

namespace orvalo {

WorkerLink::WorkerLink() : wakeFd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (wakeFd_ < 0) {
    throw Exception("No event descriptor for a worker thread");
  }
}

WorkerLink::~WorkerLink() {
  close(wakeFd_);
}

void WorkerLink::Post() {
  if (posted_) {
    return;
  }
  posted_ = true;
  const std::uint64_t one = 1;
  // The counter cannot overflow with one post pending at a time; a failed write
  // only loses a wake-up that the GUI side then never waits for.
  [[maybe_unused]] const ssize_t written = write(wakeFd_, &one, sizeof one);
}

WorkerChannelBase::WorkerChannelBase(std::shared_ptr<WorkerLink> link, const char* threadName,
                                     std::function<void()> work, std::function<void()> arrived,
                                     ErrorBoxPresenter errors)
    : link_(std::move(link)),
      notifier_(link_->wakeFd_, QSocketNotifier::Read),
      arrived_(std::move(arrived)),
      errors_(std::move(errors)) {
  QObject::connect(&notifier_, &QSocketNotifier::activated, &notifier_, [this] { Deliver(); });
  std::thread([name = std::string(threadName), work = std::move(work)] {
    pthread_setname_np(pthread_self(), name.c_str());
    work();
  }).detach();
}

WorkerChannelBase::~WorkerChannelBase() {
  {
    // Under the lock, so that a worker between testing its condition and going to sleep cannot
    // miss the notification.
    const std::lock_guard lock(link_->mutex);
    link_->abandoned = true;
  }
  link_->wake.notify_all();
}

void WorkerChannelBase::StopDelivering() {
  notifier_.setEnabled(false);
  arrived_ = nullptr;
}

void WorkerChannelBase::Deliver() {
  std::uint64_t count = 0;
  // Must come before posted_ is cleared. In the other order, a post landing between the two would
  // have its wake-up swallowed here while posted_ stayed true, and no later post would write
  // again.
  [[maybe_unused]] const ssize_t read = ::read(link_->wakeFd_, &count, sizeof count);
  {
    const std::lock_guard lock(link_->mutex);
    link_->posted_ = false;
  }
  if (!arrived_) {
    return;
  }
  // `arrived` may destroy this channel: what the call needs is its own.
  const std::function<void()> arrived = arrived_;
  struct Guard {
    ErrorBoxPresenter errors;
    const ErrorBoxPresenter& HandlerErrors() const { return errors; }
  };
  const Guard guard{errors_};
  RunGuarded(&guard, arrived);
}

}  // namespace orvalo
