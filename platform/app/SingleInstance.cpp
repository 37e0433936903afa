#include "platform/app/SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "platform/app/Paths.h"

namespace orvalo {

namespace {

int OpenLockFile(const std::string& hostWindow) {
  const std::string folder = RuntimeDirectory();
  EnsureDirectory(folder);
  return open(SaverLockPath(hostWindow).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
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
  return RuntimeDirectory() + "/" + name + ".lock";
}

bool SaverWindowExists(const std::string& hostWindow) {
  const int fd = OpenLockFile(hostWindow);
  if (fd < 0) {
    return false;
  }
  const bool held = flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  close(fd);
  return held;
}

SaverWindowMarker::SaverWindowMarker(const std::string& hostWindow) {
  fd_ = OpenLockFile(hostWindow);
  if (fd_ >= 0 && flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    close(fd_);
    fd_ = -1;
  }
}

SaverWindowMarker::~SaverWindowMarker() {
  Release();
}

void SaverWindowMarker::Release() {
  if (fd_ >= 0) {
    close(fd_);
    fd_ = -1;
  }
}

}  // namespace orvalo
