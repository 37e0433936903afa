#include "platform/picture/PictureLoader.h"

#include <sys/stat.h>

#include <exception>
#include <mutex>
#include <utility>

#include "platform/app/WorkerChannel.h"
#include "platform/fs/Exception.h"

namespace orvalo {

std::optional<FileStamp> StampOf(const std::string& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
    return std::nullopt;
  }
  return FileStamp{
      static_cast<std::int64_t>(status.st_size),
      static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec};
}

DrawnPicture LoadDrawn(const std::string& path, const LoadRequest& request, LoadMemory& memory,
                       const std::atomic<bool>* cancel) {
  // Taken before the read: a file changed during it then shows as changed.
  const std::optional<FileStamp> stamp = StampOf(path);
  DrawnPicture result;
  try {
    // The sampler asks for the boxes once it knows the size, before it takes any
    // memory for their samples.
    DrawnSampler sampler(request.layout, memory.samples, request.background);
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
  result.stamp = stamp;
  return result;
}

namespace {

struct Job {
  std::string path;
  LoadRequest request;
};

// The loader's state on its worker channel.
struct LoaderState {
  std::optional<Job> job;
  std::optional<DrawnPicture> result;
  LoaderProbe probe;
  // The worker's alone.
  LoadMemory memory;
};

using LoaderChannel = WorkerChannel<LoaderState>;

// Takes each job the GUI side gives and leaves its result, until abandoned. An
// abandoned decode stops at the flag and gives its memory back while the
// program ends.
void LoadUntilAbandoned(LoaderChannel::Shared& shared) {
  LoaderState& state = shared.state;
  for (;;) {
    Job job;
    {
      std::unique_lock lock(shared.mutex);
      if (!shared.WaitFor(lock, [&] { return state.job.has_value(); })) {
        return;
      }
      job = std::move(*state.job);
      state.job.reset();
    }
    if (state.probe.started) {
      state.probe.started();
    }
    DrawnPicture loaded = LoadDrawn(job.path, job.request, state.memory, &shared.abandoned);
    if (state.probe.finished) {
      state.probe.finished(loaded);
    }
    const std::lock_guard lock(shared.mutex);
    if (shared.abandoned) {
      return;
    }
    state.result = std::move(loaded);
    shared.Post();
  }
}

class ThreadPictureLoader final : public PictureLoader {
 public:
  ThreadPictureLoader(LoaderProbe probe, ErrorBoxPresenter errors)
      : channel_(
            "orvalo-load", LoaderState{{}, {}, std::move(probe), {}},
            [](LoaderChannel::Shared& shared) {
              LoadUntilAbandoned(shared);
              if (shared.state.probe.ended) {
                shared.state.probe.ended();
              }
            },
            [this] { Deliver(); }, std::move(errors)) {}

  ~ThreadPictureLoader() override {
    // What the worker has not taken yet goes with this side, outside the lock.
    std::optional<Job> job;
    std::optional<DrawnPicture> result;
    channel_.With([&](LoaderState& state) {
      job = std::move(state.job);
      result = std::move(state.result);
    });
  }

  ThreadPictureLoader(const ThreadPictureLoader&) = delete;
  ThreadPictureLoader& operator=(const ThreadPictureLoader&) = delete;

  void Load(const std::string& path, LoadRequest request, Done done) override {
    done_ = std::move(done);
    channel_.Give([&](LoaderState& state) { state.job = Job{path, std::move(request)}; });
  }

 private:
  void Deliver() {
    std::optional<DrawnPicture> result =
        channel_.With([](LoaderState& state) { return std::exchange(state.result, {}); });
    if (!result || !done_) {
      return;
    }
    // `done` may start the next load, or end the run and with it this loader.
    Done done = std::move(done_);
    done_ = nullptr;
    done(std::move(*result));
  }

  LoaderChannel channel_;
  Done done_;
};

}  // namespace

std::unique_ptr<PictureLoader> CreateThreadPictureLoader(LoaderProbe probe,
                                                         ErrorBoxPresenter errors) {
  return std::make_unique<ThreadPictureLoader>(std::move(probe), std::move(errors));
}

}  // namespace orvalo
