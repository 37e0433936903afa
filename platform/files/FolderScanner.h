#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/app/ErrorBox.h"
#include "platform/files/FolderScan.h"
#include "platform/files/PathList.h"

namespace orvalo {

template <class State>
class WorkerChannel;

// What can be watched of a scan's thread, for tests; each is called on it.
struct ScanProbe {
  // A file was found and is about to be handed over.
  std::function<void()> found;
  // The thread has stopped scanning and ends.
  std::function<void()> ended;
};

// Expands a list's entries (ExpandEntries) on a thread of its own, named
// "orvalo-scan", and hands the files found to the GUI thread as they come: the
// first as soon as it is found, the rest in batches of whatever was found while
// the GUI thread was busy.
class FolderScanner final {
 public:
  // Runs on the GUI thread with the files found since its last call, in list
  // order; `done` is true at the last call, once the whole list is expanded. It
  // must not destroy the scanner. It runs guarded (RunGuarded): an error it raises
  // goes to `errors` (none: the general error box).
  using Arrived = std::function<void(PathList found, bool done)>;

  FolderScanner(std::vector<ListEntry> entries, ListKind kind, Arrived arrived,
                ErrorBoxPresenter errors = {}, ScanProbe probe = {});
  // Abandons a scan still running: `arrived` never runs again, and the thread,
  // which holds nothing but its own state, ends at its next entry, or with the
  // process if a slow folder holds it until then. Never waits for it.
  ~FolderScanner();

  FolderScanner(const FolderScanner&) = delete;
  FolderScanner& operator=(const FolderScanner&) = delete;

  // What the GUI side and the scan's thread share; the source file's.
  struct State;

 private:
  void Deliver();

  std::unique_ptr<WorkerChannel<State>> channel_;
  Arrived arrived_;
};

}  // namespace orvalo
