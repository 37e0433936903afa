#include "platform/files/FolderScanner.h"

#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

#include "platform/fs/Exception.h"

namespace orvalo {

// What the GUI side and the scan share. The scan keeps its own reference, so this
// outlives the GUI side when the scan is abandoned.
struct FolderScanner::Shared {
  Shared() : wakeFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
  ~Shared() {
    if (wakeFd >= 0) {
      close(wakeFd);
    }
  }
  Shared(const Shared&) = delete;
  Shared& operator=(const Shared&) = delete;

  // Tells the GUI side, unless a wake-up it has not taken is pending. Called with
  // `mutex` held.
  void Wake() {
    if (!woken) {
      woken = true;
      const std::uint64_t one = 1;
      // A failed write only loses a wake-up that the GUI side then never waits for.
      [[maybe_unused]] const ssize_t written = write(wakeFd, &one, sizeof one);
    }
  }

  std::atomic<bool> abandoned{false};
  std::mutex mutex;
  PathList found;
  bool done = false;
  bool woken = false;
  const int wakeFd;
};

FolderScanner::FolderScanner(std::vector<ListEntry> entries, ListKind kind, Arrived arrived)
    : shared_(std::make_shared<Shared>()), arrived_(std::move(arrived)) {
  if (shared_->wakeFd < 0) {
    throw Exception("No event descriptor for the folder scan");
  }
  notifier_ = std::make_unique<QSocketNotifier>(shared_->wakeFd, QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(),
                   [this] { Deliver(); });
  std::thread([shared = shared_, entries = std::move(entries), kind] {
    pthread_setname_np(pthread_self(), "orvalo-scan");
    ExpandEntries(
        entries, kind,
        [&](std::string_view path) {
          const std::lock_guard lock(shared->mutex);
          shared->found.Add(path);
          shared->Wake();
        },
        &shared->abandoned);
    const std::lock_guard lock(shared->mutex);
    shared->done = true;
    shared->Wake();
  }).detach();
}

FolderScanner::~FolderScanner() {
  shared_->abandoned = true;
}

void FolderScanner::Deliver() {
  std::uint64_t count = 0;
  [[maybe_unused]] const ssize_t read = ::read(shared_->wakeFd, &count, sizeof count);
  PathList found;
  bool done = false;
  {
    const std::lock_guard lock(shared_->mutex);
    std::swap(found, shared_->found);
    done = shared_->done;
    shared_->woken = false;
  }
  if (finished_ || (found.Empty() && !done)) {
    return;
  }
  finished_ = done;
  if (done) {
    notifier_->setEnabled(false);
  }
  arrived_(std::move(found), done);
}

}  // namespace orvalo
