/*
 * Expands a list's entries on a worker channel and passes the paths found on in batches. `Scan`
 * adds each path to the shared state and posts; `Deliver`, the channel's callback, takes what has
 * gathered and hands it to `arrived_`. `done` is set only after the expansion returns, so the
 * batch that carries it also holds the last paths.
 */
#include "platform/files/FolderScanner.h"

#include <mutex>
#include <utility>

#include "platform/app/WorkerChannel.h"
#include "platform/fs/Exception.h"

namespace orvalo {

// What the GUI side and the scan share.
struct FolderScanner::State {
  // The scan's own, never changed once it runs.
  std::vector<ListEntry> entries;
  ListKind kind = ListKind::Pictures;
  ScanProbe probe;
  // Found and not handed over yet.
  PathList found;
  bool done = false;
};

namespace {

using ScanChannel = WorkerChannel<FolderScanner::State>;

void Scan(ScanChannel::Shared& shared) {
  FolderScanner::State& state = shared.state;
  ExpandEntries(
      state.entries, state.kind,
      [&](std::string_view path) {
        // Runs before the lock is taken, so a probe that waits does not keep the mutex from the
        // other side.
        if (state.probe.found) {
          state.probe.found();
        }
        const std::lock_guard lock(shared.mutex);
        state.found.Add(path);
        shared.Post();
      },
      &shared.abandoned);
  {
    const std::lock_guard lock(shared.mutex);
    state.done = true;
    shared.Post();
  }
  if (state.probe.ended) {
    state.probe.ended();
  }
}

}  // namespace

FolderScanner::FolderScanner(std::vector<ListEntry> entries, ListKind kind, Arrived arrived,
                             ErrorBoxPresenter errors, ScanProbe probe)
    : arrived_(std::move(arrived)) {
  channel_ = std::make_unique<ScanChannel>(
      "orvalo-scan", State{std::move(entries), kind, std::move(probe), {}, false}, &Scan,
      [this] { Deliver(); }, std::move(errors));
}

FolderScanner::~FolderScanner() = default;

void FolderScanner::Deliver() {
  PathList found;
  bool done = false;
  channel_->With([&](State& state) {
    // Leaves the scan an empty list and copies no path.
    std::swap(found, state.found);
    done = state.done;
  });
  if (found.Empty() && !done) {
    return;
  }
  // `done` stays true in the state, so a further delivery would report the end twice.
  if (done) {
    channel_->StopDelivering();
  }
  arrived_(std::move(found), done);
}

}  // namespace orvalo
