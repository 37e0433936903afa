#include "platform/picture/FileBytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/app/Exception.h"
#include "platform/picture/PictureLimits.h"

namespace orvalo {
namespace {

[[noreturn]] void Fail(const std::string& path, const char* why) {
  throw Exception("Cannot open file \"" + path + "\". " + why);
}

// Closes the descriptor on every path.
struct Descriptor {
  int fd = -1;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

FileBytes FileBytes::Read(const std::string& path) {
  // Non-blocking, so that opening a pipe named like a picture cannot hang the caller.
  Descriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)};
  if (file.fd < 0) Fail(path, std::strerror(errno));
  struct stat info {};
  if (::fstat(file.fd, &info) != 0) Fail(path, std::strerror(errno));
  if (!S_ISREG(info.st_mode)) Fail(path, "Not a regular file");
  if (info.st_size > kMaxPictureFileBytes) Fail(path, "File too large");

  FileBytes bytes;
  const auto expected = static_cast<std::size_t>(info.st_size);
  bytes.data_ = std::make_unique_for_overwrite<std::uint8_t[]>(expected);
  // The file may shrink while it is read; what was read is what it holds.
  while (bytes.size_ < expected) {
    const ssize_t got = ::read(file.fd, bytes.data_.get() + bytes.size_, expected - bytes.size_);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) Fail(path, std::strerror(errno));
    if (got == 0) break;
    bytes.size_ += static_cast<std::size_t>(got);
  }
  return bytes;
}

}  // namespace orvalo
