#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>

namespace orvalo {

// The file-system steps of a safe small-file store: read a file whole, find the
// file that a path's symbolic links lead to, lock across processes, replace a file
// atomically or rewrite it in place. Where a step fails, errno says why.

// The whole file into `out`. False, with `out` empty, when it is missing, not a
// regular file, unreadable or larger than `maxBytes` (errno EFBIG; nothing of it
// is read then). Never blocks on a FIFO in the file's place.
bool ReadWholeFile(const std::string& path, std::string& out,
                   std::size_t maxBytes = static_cast<std::size_t>(-1));

// Follows symbolic links to the file that a write replaces, which need not exist
// yet. Empty when the links loop, or when a link is owned by neither this user nor
// root: such a link, planted in a shared folder, would turn a write onto a file of
// its owner's choosing (the rule the kernel keeps for links in sticky folders).
std::string ResolveLinks(std::string path);

// The folder part of `path`: "." for a bare name, "/" for a file in the root.
std::string FolderOf(const std::string& path);

// Whether this process may write `path`, whose stat() gave `info`. access()
// passes every test for root, so a file or folder without any write permission
// bit counts as read-only for root as well.
bool MayWrite(const std::string& path, const struct stat& info);

enum class LockKind { Exclusive, Shared };
enum class LockWait { UntilFree, NotAtAll };

// An flock() on a file, held for the object's life or until Release(). No lock
// when none could be had.
class FileLock {
 public:
  FileLock() = default;
  // Opens `path`, creating it with `createMode` when that is not 0, and takes the
  // lock; with LockWait::NotAtAll only when no other open file holds a lock that
  // conflicts.
  FileLock(const std::string& path, mode_t createMode, LockKind kind, LockWait wait);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  // The lock changes hands; the one moved from holds none.
  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept;

  bool Held() const { return fd_ >= 0; }
  // True when the file opened but another holder kept the lock from this one.
  bool Busy() const { return busy_; }
  // Whether `path` names the locked file now: false when it was removed or
  // replaced since it was opened (or no lock is held).
  bool Names(const std::string& path) const;
  void Release();

 private:
  int fd_ = -1;
  bool busy_ = false;
};

// How many threads are now in a step of a store that the process may be ended in
// at any moment without loss: writing and flushing the new file that replaces the
// old one only once complete, or flushing a file rewritten in place. On a slow
// disk these steps take long, and an ending need not wait for them.
int EndableStoreSteps();

enum class ReplaceResult { Done, Failed, FolderRefused };

// Writes `text` to a new file beside `target` in `folder`, flushed, then renamed
// over `target`. `old` is the stat() of the file replaced (nullptr: none), whose
// mode and owner the new file keeps. FolderRefused when the folder takes no new
// file or the owner cannot be kept: the caller may then rewrite in place.
ReplaceResult ReplaceAtomically(const std::string& target, const std::string& folder,
                                std::string_view text, const struct stat* old);

// Removes the temporaries that ReplaceAtomically left in `folder` for the file
// `name` when its process died: files of this user named "." + name + "." and six
// letters or digits whose lock nobody holds. A writer holds the lock of its
// temporary from its creation until the rename, so one being written now stays.
// Call it under the lock that serialises the writers of `name`.
void RemoveStaleTemporaries(const std::string& folder, std::string_view name);

// Overwrites the existing file `target`, which holds `old`, with `text` and cuts
// it to that length. The new length is reserved before anything is written, so a
// full disk fails the rewrite with the file unchanged; a later failure puts `old`
// back. A shorter `text` is first written padded with spaces to the old length and
// synced, then cut: for a text whose reader takes trailing blanks and blank lines
// for nothing (an INI file), the file reads as the old or the new text between any
// two of the rewrite's steps.
bool RewriteInPlace(const std::string& target, std::string_view text, std::string_view old);

}  // namespace orvalo
