#include "platform/picture/FileBytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/app/Exception.h"
#include "platform/picture/PictureLimits.h"

namespace orvalo {

FileBytes::FileBytes(std::size_t capacity)
    : data_(std::make_unique_for_overwrite<std::uint8_t[]>(capacity)) {}

FileBytes FileBytes::Read(const std::string& path) {
  return PictureFile(path).ReadAll();
}

PictureFile::PictureFile(const std::string& path) : path_(path) {
  // Non-blocking, so that opening a pipe named like a picture cannot hang the caller.
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd_ < 0) {
    FailOpen(std::strerror(errno));
  }
  struct stat info {};
  if (::fstat(fd_, &info) != 0) {
    FailOpen(std::strerror(errno));
  }
  if (!S_ISREG(info.st_mode)) {
    FailOpen("Not a regular file");
  }
  if (info.st_size > kMaxPictureFileBytes) {
    FailOpen("File too large");
  }
  size_ = info.st_size;
}

PictureFile::~PictureFile() {
  if (fd_ >= 0) {
    ::close(fd_);
  }
}

void PictureFile::FailOpen(const char* why) {
  // The destructor does not run for a constructor that throws.
  if (fd_ >= 0) {
    ::close(fd_);
  }
  fd_ = -1;
  throw Exception("Cannot open file \"" + path_ + "\". " + why);
}

std::int64_t PictureFile::ReadAt(std::int64_t offset, std::uint8_t* into, std::int64_t bytes) {
  std::int64_t done = 0;
  while (done < bytes) {
    const ssize_t got = ::pread(fd_, into + done, static_cast<std::size_t>(bytes - done),
                                static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got < 0) {
      throw Exception("Cannot read file \"" + path_ + "\". " + std::strerror(errno));
    }
    if (got == 0) {
      break;
    }
    done += got;
  }
  return done;
}

FileBytes PictureFile::ReadAll() {
  FileBytes bytes(static_cast<std::size_t>(size_));
  // The file may have shrunk since it was opened; what is there now is what it holds.
  bytes.SetSize(static_cast<std::size_t>(ReadAt(0, bytes.Data(), size_)));
  return bytes;
}

}  // namespace orvalo
