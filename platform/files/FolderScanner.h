#pragma once

#include <QSocketNotifier>
#include <functional>
#include <memory>
#include <vector>

#include "platform/files/FolderScan.h"
#include "platform/files/PathList.h"

namespace orvalo {

// Expands a list's entries (ExpandEntries) on a thread of its own, named
// "orvalo-scan", and hands the files found to the GUI thread as they come: the
// first as soon as it is found, the rest in batches of whatever was found while
// the GUI thread was busy.
class FolderScanner final {
 public:
  // Runs on the GUI thread with the files found since its last call, in list
  // order; `done` is true at the last call, once the whole list is expanded. It
  // must not destroy the scanner.
  using Arrived = std::function<void(PathList found, bool done)>;

  FolderScanner(std::vector<ListEntry> entries, ListKind kind, Arrived arrived);
  // Abandons a scan still running: `arrived` never runs again, and the thread,
  // which holds nothing but its own state, ends at its next entry, or with the
  // process if a slow folder holds it until then. Never waits for it.
  ~FolderScanner();

  FolderScanner(const FolderScanner&) = delete;
  FolderScanner& operator=(const FolderScanner&) = delete;

 private:
  struct Shared;
  void Deliver();

  std::shared_ptr<Shared> shared_;
  std::unique_ptr<QSocketNotifier> notifier_;
  Arrived arrived_;
  bool finished_ = false;
};

}  // namespace orvalo
