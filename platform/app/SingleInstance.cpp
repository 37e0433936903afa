#include "platform/app/SingleInstance.h"

#include <unistd.h>

#include "platform/app/Paths.h"

namespace orvalo {

std::string SaverLockPath(const std::string& hostWindow) {
  std::string name = "orvalo-saver";
  for (char c : hostWindow) {
    // Only the characters of a window id reach the file name.
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
      if (name.size() == 12) {
        name += '-';
      }
      name += c;
    }
  }
  const std::string folder = RuntimeDirectory();
  return folder.empty() ? std::string() : folder + "/" + name + ".lock";
}

bool SaverWindowExists(const std::string& hostWindow) {
  // No file, no marker: the look-up leaves nothing behind.
  return FileLock(SaverLockPath(hostWindow), 0, LockKind::Shared, LockWait::NotAtAll).Busy();
}

SaverWindowMarker::SaverWindowMarker(const std::string& hostWindow) {
  EnsureLeafDirectory(RuntimeDirectory());
  path_ = SaverLockPath(hostWindow);
  if (path_.empty()) {
    return;
  }
  // A marker given up removes its file while still holding the lock. One opened
  // just before that removal is locked after it, on a file no name leads to any
  // more, where no look-up would find it: such a lock is dropped and the file made
  // again. Each round follows another saver's release, so the rounds are few.
  constexpr int kRounds = 8;
  for (int round = 0; round < kRounds; ++round) {
    FileLock lock(path_, 0600, LockKind::Exclusive, LockWait::NotAtAll);
    if (!lock.Held()) {
      return;
    }
    if (lock.Names(path_)) {
      lock_ = std::move(lock);
      return;
    }
  }
}

SaverWindowMarker::~SaverWindowMarker() {
  Release();
}

void SaverWindowMarker::Release() {
  if (lock_.Held()) {
    unlink(path_.c_str());
  }
  lock_.Release();
}

}  // namespace orvalo
