/*
 * Opens files without waiting, checks what was opened and reads pictures into memory that can be
 * reused. `RegularFile` records a failure instead of throwing; `PictureFile` takes over its
 * descriptor, adds the size limit and turns failures into `Exception`. `ReadAll` and `ReadHead`
 * reserve room in a `FileBytes`, fill it through `ReadAt` and then set its size to the count
 * really read. The size found at opening bounds both, so bytes appended later are left out.
 */
#include "platform/fs/FileBytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/fs/Exception.h"
#include "platform/fs/HugePages.h"

namespace orvalo {

FileBytes::FileBytes(std::size_t capacity) {
  Reserve(capacity);
}

void FileBytes::Reserve(std::size_t capacity) {
  // A ring of the last four requests, this one included. After one of 100 MiB, three of 10 MiB
  // still see 100 as the largest; the fourth overwrites it, and as 100 exceeds 2 * 10 + 1, the
  // block is replaced by one of 10 MiB.
  recent_[next_] = capacity;
  next_ = (next_ + 1) % kRecent;
  const std::size_t kept = *std::max_element(std::begin(recent_), std::end(recent_));
  // Memory beyond twice the largest recent need, and beyond a megabyte, goes back.
  constexpr std::size_t kSlackBytes = std::size_t{1} << 20;
  if (data_ != nullptr && capacity <= capacity_ && capacity_ <= 2 * kept + kSlackBytes) {
    return;
  }
  capacity = std::max(capacity, kept);
  // The old memory goes first, so that the two are never held at once.
  data_.reset();
  // Zeroed before the allocation, so that if it throws, the object is left consistently empty.
  capacity_ = 0;
  size_ = 0;
  data_ = std::make_unique_for_overwrite<std::uint8_t[]>(capacity);
  capacity_ = capacity;
  // A large file is read whole right after this.
  if (capacity >= kHugePagesFromBytes) {
    AdviseHugePages(data_.get(), capacity);
  }
}

RegularFile::RegularFile(const std::string& path) {
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd_ < 0) {
    // ENOTDIR means that a part of the path before the last is not a folder, so the file cannot
    // exist either.
    Fail(errno == ENOENT || errno == ENOTDIR ? Failure::Missing : Failure::System, errno);
    return;
  }
  struct stat info {};
  if (::fstat(fd_, &info) != 0) {
    Fail(Failure::System, errno);
    return;
  }
  if (!S_ISREG(info.st_mode)) {
    Fail(S_ISDIR(info.st_mode) ? Failure::Folder : Failure::Special, 0);
    return;
  }
  size_ = info.st_size;
}

RegularFile::~RegularFile() {
  if (fd_ >= 0) {
    ::close(fd_);
  }
}

RegularFile::RegularFile(RegularFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      size_(other.size_),
      failure_(other.failure_),
      errno_(other.errno_) {}

RegularFile& RegularFile::operator=(RegularFile&& other) noexcept {
  // Without this test a self-assignment would close the descriptor it is meant to keep.
  if (this != &other) {
    if (fd_ >= 0) {
      ::close(fd_);
    }
    fd_ = std::exchange(other.fd_, -1);
    size_ = other.size_;
    failure_ = other.failure_;
    errno_ = other.errno_;
  }
  return *this;
}

// The error number comes as an argument because close() may change errno.
void RegularFile::Fail(Failure failure, int errorNumber) {
  if (fd_ >= 0) {
    ::close(fd_);
  }
  fd_ = -1;
  size_ = 0;
  failure_ = failure;
  errno_ = errorNumber;
}

std::string RegularFile::Reason() const {
  switch (failure_) {
    case Failure::None:
      return {};
    case Failure::Missing:
    case Failure::System:
      return std::strerror(errno_);
    // These two are failed with error number 0, for which strerror() has no useful text.
    case Failure::Folder:
    case Failure::Special:
      return "Not a regular file";
  }
  return {};
}

int RegularFile::Release() {
  return std::exchange(fd_, -1);
}

PictureFile::PictureFile(const std::string& path) : path_(path) {
  RegularFile file(path);
  if (!file.IsOpen()) {
    FailOpen(file.Reason().c_str());
  }
  // `file` still owns the descriptor here, so its destructor closes it when this throws.
  if (file.Size() > kMaxPictureFileBytes) {
    FailOpen("File too large");
  }
  size_ = file.Size();
  fd_ = file.Release();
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

// Goes on after a short read: if 60 of 100 bytes come, the next pread() asks for 40 at `offset` +
// 60. The descriptor's own position is neither used nor moved.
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
  FileBytes bytes;
  ReadAll(bytes);
  return bytes;
}

void PictureFile::ReadAll(FileBytes& into) {
  into.Reserve(static_cast<std::size_t>(size_));
  // The file may have shrunk since it was opened; what is there now is what it holds.
  into.SetSize(static_cast<std::size_t>(ReadAt(0, into.Data(), size_)));
}

FileBytes PictureFile::ReadHead(std::int64_t bytes) {
  // Keeps the reservation to what the file can fill: 4096 bytes asked of a 1000-byte file reserve
  // 1000.
  const std::int64_t wanted = std::min(bytes, size_);
  FileBytes head(static_cast<std::size_t>(wanted));
  head.SetSize(static_cast<std::size_t>(ReadAt(0, head.Data(), wanted)));
  return head;
}

}  // namespace orvalo
