#include "platform/fs/AtomicFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <string>
#include <utility>

namespace orvalo {

bool ReadWholeFile(const std::string& path, std::string& out, std::size_t maxBytes) {
  out.clear();
  // O_NONBLOCK: a FIFO in the file's place must not hang the reader.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    return false;
  }
  struct stat info {};
  bool ok = fstat(fd, &info) == 0;
  if (ok && !S_ISREG(info.st_mode)) {
    errno = EINVAL;
    ok = false;
  }
  if (ok && static_cast<std::uint64_t>(info.st_size) > maxBytes) {
    errno = EFBIG;
    ok = false;
  }
  if (ok) {
    // A writer replaces the file rather than changing it, so the open file keeps
    // the size fstat() gave: one read() normally takes it whole.
    const std::size_t size = static_cast<std::size_t>(info.st_size);
    std::size_t length = 0;
    out.resize(size);
    while (length < size) {
      const ssize_t got = read(fd, out.data() + length, size - length);
      if (got < 0 && errno == EINTR) {
        continue;
      }
      if (got <= 0) {
        ok = got == 0;
        break;
      }
      length += static_cast<std::size_t>(got);
    }
    out.resize(ok ? length : 0);
  }
  const int error = errno;
  close(fd);
  errno = error;
  return ok;
}

std::string ResolveLinks(std::string path) {
  for (int hop = 0; hop < 40; ++hop) {
    struct stat link {};
    if (lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) {
      return path;  // not a link (or missing): this is the file
    }
    if (link.st_uid != geteuid() && link.st_uid != 0) {
      errno = EACCES;  // as the kernel refuses such links in sticky folders
      return {};
    }
    char target[PATH_MAX];
    const ssize_t length = readlink(path.c_str(), target, sizeof target);
    if (length <= 0) {
      return {};
    }
    std::string next(target, static_cast<std::size_t>(length));
    if (next.front() != '/') {
      const std::size_t slash = path.find_last_of('/');
      next.insert(0, slash == std::string::npos ? std::string_view()
                                                : std::string_view(path).substr(0, slash + 1));
    }
    path = std::move(next);
  }
  errno = ELOOP;
  return {};
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) {
    return ".";
  }
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

bool MayWrite(const std::string& path, const struct stat& info) {
  if (access(path.c_str(), W_OK) != 0) {
    return false;
  }
  if (geteuid() == 0 && (info.st_mode & 0222) == 0) {
    errno = EACCES;
    return false;
  }
  return true;
}

namespace {

// "." + name + "." + the six letters or digits that mkostemp() fills in.
bool IsTemporaryName(std::string_view entry, std::string_view name) {
  if (entry.size() != name.size() + 8 || entry[0] != '.' || entry.substr(1, name.size()) != name ||
      entry[name.size() + 1] != '.') {
    return false;
  }
  for (const char c : entry.substr(name.size() + 2)) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) {
      return false;
    }
  }
  return true;
}

std::atomic<int> endableSteps{0};

// Marks a step that EndableStoreSteps counts, for its scope.
class EndableStep {
 public:
  EndableStep() { endableSteps.fetch_add(1, std::memory_order_relaxed); }
  ~EndableStep() { endableSteps.fetch_sub(1, std::memory_order_relaxed); }
  EndableStep(const EndableStep&) = delete;
  EndableStep& operator=(const EndableStep&) = delete;
};

// fsync() as a step that may be ended in: what it flushes is complete already.
int EndableSync(int fd) {
  const EndableStep step;
  return fsync(fd);
}

bool WriteAll(int fd, std::string_view text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t put =
        pwrite(fd, text.data() + done, text.size() - done, static_cast<off_t>(done));
    if (put < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    done += static_cast<std::size_t>(put);
  }
  return true;
}

}  // namespace

int EndableStoreSteps() {
  return endableSteps.load(std::memory_order_relaxed);
}

FileLock::FileLock(const std::string& path, mode_t createMode, LockKind kind, LockWait wait) {
  fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC | (createMode != 0 ? O_CREAT : 0), createMode);
  if (fd_ < 0) {
    return;
  }
  const int operation = (kind == LockKind::Exclusive ? LOCK_EX : LOCK_SH) |
                        (wait == LockWait::NotAtAll ? LOCK_NB : 0);
  int result = 0;
  while ((result = flock(fd_, operation)) != 0 && errno == EINTR) {
  }
  if (result != 0) {
    busy_ = errno == EWOULDBLOCK;
    close(fd_);
    fd_ = -1;
  }
}

FileLock::~FileLock() {
  Release();
}

FileLock::FileLock(FileLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), busy_(other.busy_) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    Release();
    fd_ = std::exchange(other.fd_, -1);
    busy_ = other.busy_;
  }
  return *this;
}

bool FileLock::Names(const std::string& path) const {
  struct stat held {};
  struct stat named {};
  return fd_ >= 0 && fstat(fd_, &held) == 0 && stat(path.c_str(), &named) == 0 &&
         held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

void FileLock::Release() {
  if (fd_ >= 0) {
    close(fd_);
    fd_ = -1;
  }
}

ReplaceResult ReplaceAtomically(const std::string& target, const std::string& folder,
                                std::string_view text, const struct stat* old) {
  const std::size_t slash = target.find_last_of('/');
  std::string temporary =
      folder + "/." + (slash == std::string::npos ? target : target.substr(slash + 1)) + ".XXXXXX";
  // Until the rename only the temporary changes: an ending anywhere before it
  // leaves the old file whole, and one after it the new file.
  const EndableStep step;
  const int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) {
    return errno == EACCES || errno == EPERM ? ReplaceResult::FolderRefused : ReplaceResult::Failed;
  }
  // Held until the temporary is renamed or removed: it tells RemoveStaleTemporaries
  // that this one is being written. Nobody else can hold a lock on a new file.
  flock(fd, LOCK_EX | LOCK_NB);
  ReplaceResult result = ReplaceResult::Done;
  if (old != nullptr && (old->st_uid != geteuid() || old->st_gid != getegid()) &&
      fchown(fd, old->st_uid, old->st_gid) != 0) {
    // The new file would change hands: rewrite the old one instead.
    result = ReplaceResult::FolderRefused;
  } else if (fchmod(fd, old != nullptr ? (old->st_mode & 07777) : 0600) != 0 ||
             !WriteAll(fd, text) || fsync(fd) != 0) {
    result = ReplaceResult::Failed;
  }
  if (result == ReplaceResult::Done && rename(temporary.c_str(), target.c_str()) != 0) {
    result =
        errno == EACCES || errno == EPERM ? ReplaceResult::FolderRefused : ReplaceResult::Failed;
  }
  if (result != ReplaceResult::Done) {
    const int error = errno;
    unlink(temporary.c_str());
    close(fd);
    errno = error;
    return result;
  }
  // The text is on disk already (fsync above): closing cannot lose it.
  close(fd);
  // Makes the rename itself durable; the old or the new file survives either way.
  const int folderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd >= 0) {
    fsync(folderFd);
    close(folderFd);
  }
  return ReplaceResult::Done;
}

void RemoveStaleTemporaries(const std::string& folder, std::string_view name) {
  DIR* entries = opendir(folder.c_str());
  if (entries == nullptr) {
    return;
  }
  while (const dirent* entry = readdir(entries)) {
    if (!IsTemporaryName(entry->d_name, name)) {
      continue;
    }
    const std::string path = folder + "/" + entry->d_name;
    struct stat named {};
    if (lstat(path.c_str(), &named) != 0 || !S_ISREG(named.st_mode) || named.st_uid != geteuid()) {
      continue;
    }
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
      continue;
    }
    struct stat opened {};
    // Removed under its own lock, and only if the name still means the file locked.
    if (flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &opened) == 0 &&
        opened.st_dev == named.st_dev && opened.st_ino == named.st_ino) {
      unlink(path.c_str());
    }
    close(fd);
  }
  closedir(entries);
}

bool RewriteInPlace(const std::string& target, std::string_view text, std::string_view old) {
  const int fd = open(target.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  struct stat info {};
  if (fstat(fd, &info) != 0) {
    const int error = errno;
    close(fd);
    errno = error;
    return false;
  }
  // The new length first: a full disk then refuses the write before any byte of
  // the file changes. (Where the file system cannot reserve, the C library writes
  // zeros past the end; cutting back to the old length removes them.)
  if (static_cast<off_t>(text.size()) > info.st_size) {
    if (const int error = posix_fallocate(fd, 0, static_cast<off_t>(text.size())); error != 0) {
      if (ftruncate(fd, info.st_size) != 0) {
        // Nothing more to try: the old bytes are still in place.
      }
      close(fd);
      errno = error;
      return false;
    }
  }
  // A shorter text would leave the old file's tail after it until the cut: it is
  // written padded with spaces to the old length first, which read as blanks at
  // the end of its last line or as a blank line, and synced before the cut.
  bool ok = false;
  if (text.size() < static_cast<std::size_t>(info.st_size)) {
    std::string padded(text);
    padded.append(static_cast<std::size_t>(info.st_size) - text.size(), ' ');
    ok = WriteAll(fd, padded) && EndableSync(fd) == 0 &&
         ftruncate(fd, static_cast<off_t>(text.size())) == 0 && EndableSync(fd) == 0;
  } else {
    ok = WriteAll(fd, text) && ftruncate(fd, static_cast<off_t>(text.size())) == 0 &&
         EndableSync(fd) == 0;
  }
  int error = errno;
  if (!ok) {
    // The room is reserved, so the old bytes go back where they were.
    if (WriteAll(fd, old) && ftruncate(fd, static_cast<off_t>(old.size())) == 0) {
      fsync(fd);
    }
  }
  if (close(fd) != 0 && ok) {
    ok = false;
    error = errno;
  }
  errno = error;
  return ok;
}

}  // namespace orvalo
