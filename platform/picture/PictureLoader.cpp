#include "platform/picture/PictureLoader.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>

#include "platform/fs/Exception.h"

namespace orvalo {

DrawnPicture LoadDrawn(const std::string& path, LoadRequest request, LoadMemory& memory,
                       const std::atomic<bool>* cancel) {
  DrawnPicture result;
  bool letGo = false;
  // The sampler asks for the boxes once it knows the size, before it takes any
  // memory for their samples.
  const auto layout = [&](QSize upright) {
    if (request.beneath && request.beneath->coveredBy(upright)) {
      request.beneath.reset();
      letGo = true;
    }
    return request.layout(upright);
  };
  try {
    DrawnSampler sampler(layout, memory.samples, request.background);
    DecodeLimits limits;
    limits.cancel = cancel;
    result.kind = LoadPictureRows(path, sampler, memory.file, limits);
    result.upright = sampler.Upright();
    if (!result.upright.isEmpty()) {
      result.drawn = sampler.TakeDrawn();
    }
    result.loaded = true;
  } catch (const std::exception& error) {
    result = DrawnPicture();
    result.failure = error.what();
  }
  if (request.beneath) {
    result.beneath = std::move(request.beneath->picture);
  }
  result.beneathLetGo = letGo;
  return result;
}

namespace {

struct Job {
  std::string path;
  LoadRequest request;
};

// What the GUI side and the worker share. The worker keeps its own reference, so
// this outlives the GUI side when a load is abandoned; the worker then lets go of
// it, and of the picture it made, when its load ends (or never, when the process
// ends first: it holds no resource that outlives the process).
struct Shared {
  explicit Shared(LoaderProbe watched)
      : probe(std::move(watched)), wakeFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
  ~Shared() {
    if (wakeFd >= 0) {
      close(wakeFd);
    }
  }
  Shared(const Shared&) = delete;
  Shared& operator=(const Shared&) = delete;

  std::mutex mutex;
  std::condition_variable wake;
  bool abandoned = false;
  // Set with `abandoned`, read by the decoder without the lock, so that an abandoned
  // decode stops and gives its memory back while the program ends.
  std::atomic<bool> cancel{false};
  std::optional<Job> job;
  std::optional<DrawnPicture> result;
  const LoaderProbe probe;
  // The worker's alone.
  LoadMemory memory;
  // Written by the worker when a result is ready: a plain system call, so the
  // worker never touches the GUI side's objects, which may be gone.
  const int wakeFd;
};

void LoadUntilAbandoned(Shared& shared);

void Work(const std::shared_ptr<Shared>& shared) {
  LoadUntilAbandoned(*shared);
  if (shared->probe.ended) {
    shared->probe.ended();
  }
}

void LoadUntilAbandoned(Shared& shared) {
  for (;;) {
    Job job;
    {
      std::unique_lock lock(shared.mutex);
      shared.wake.wait(lock, [&] { return shared.abandoned || shared.job.has_value(); });
      if (shared.abandoned) {
        return;
      }
      job = std::move(*shared.job);
      shared.job.reset();
    }
    if (shared.probe.started) {
      shared.probe.started();
    }
    DrawnPicture loaded =
        LoadDrawn(job.path, std::move(job.request), shared.memory, &shared.cancel);
    if (shared.probe.finished) {
      shared.probe.finished(loaded);
    }
    {
      const std::lock_guard lock(shared.mutex);
      if (shared.abandoned) {
        return;
      }
      shared.result = std::move(loaded);
    }
    const std::uint64_t one = 1;
    // The counter cannot overflow with one result at a time; a failed write only
    // loses a wake-up that the GUI side then never waits for.
    [[maybe_unused]] const ssize_t written = write(shared.wakeFd, &one, sizeof one);
  }
}

class ThreadPictureLoader final : public PictureLoader {
 public:
  explicit ThreadPictureLoader(LoaderProbe probe)
      : shared_(std::make_shared<Shared>(std::move(probe))),
        notifier_(shared_->wakeFd, QSocketNotifier::Read) {
    if (shared_->wakeFd < 0) {
      throw Exception("No event descriptor for the picture loader");
    }
    QObject::connect(&notifier_, &QSocketNotifier::activated, &notifier_, [this] { Deliver(); });
    std::thread([shared = shared_] { Work(shared); }).detach();
  }

  ~ThreadPictureLoader() override {
    std::optional<Job> job;
    std::optional<DrawnPicture> result;
    {
      // What the worker has not taken yet goes with this side, outside the lock.
      const std::lock_guard lock(shared_->mutex);
      shared_->abandoned = true;
      shared_->cancel = true;
      job = std::move(shared_->job);
      result = std::move(shared_->result);
    }
    shared_->wake.notify_one();
  }

  ThreadPictureLoader(const ThreadPictureLoader&) = delete;
  ThreadPictureLoader& operator=(const ThreadPictureLoader&) = delete;

  void Load(const std::string& path, LoadRequest request, Done done) override {
    done_ = std::move(done);
    {
      const std::lock_guard lock(shared_->mutex);
      shared_->job = Job{path, std::move(request)};
    }
    shared_->wake.notify_one();
  }

 private:
  void Deliver() {
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t read = ::read(shared_->wakeFd, &count, sizeof count);
    std::optional<DrawnPicture> result;
    {
      const std::lock_guard lock(shared_->mutex);
      result = std::move(shared_->result);
      shared_->result.reset();
    }
    if (!result || !done_) {
      return;
    }
    // `done` may start the next load, or end the run and with it this loader.
    Done done = std::move(done_);
    done_ = nullptr;
    done(std::move(*result));
  }

  std::shared_ptr<Shared> shared_;
  QSocketNotifier notifier_;
  Done done_;
};

}  // namespace

std::unique_ptr<PictureLoader> CreateThreadPictureLoader(LoaderProbe probe) {
  return std::make_unique<ThreadPictureLoader>(std::move(probe));
}

}  // namespace orvalo
