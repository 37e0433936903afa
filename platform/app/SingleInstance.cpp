#include "platform/app/SingleInstance.h"

#include "platform/app/Paths.h"

namespace orvalo {

namespace {

FileLock LockFile(const std::string& hostWindow, LockKind kind) {
  EnsureDirectory(RuntimeDirectory());
  return FileLock(SaverLockPath(hostWindow), 0600, kind, LockWait::NotAtAll);
}

}  // namespace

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
  return LockFile(hostWindow, LockKind::Shared).Busy();
}

SaverWindowMarker::SaverWindowMarker(const std::string& hostWindow)
    : lock_(LockFile(hostWindow, LockKind::Exclusive)) {}

void SaverWindowMarker::Release() {
  lock_.Release();
}

}  // namespace orvalo
