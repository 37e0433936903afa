#include "platform/ini/IniFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>

#include "platform/app/Log.h"
#include "platform/app/Paths.h"
#include "platform/fs/AtomicFile.h"
#include "platform/fs/Exception.h"
#include "platform/ini/IniText.h"

namespace orvalo {

TIniFile::TIniFile(std::string fileName) : fileName_(std::move(fileName)) {}

namespace {

// A settings file holds some kilobytes; one far larger is no settings file, and
// reading it whole at every read would stall the program for seconds.
constexpr std::size_t kMaxFileBytes = 4u << 20;

// The file's text into `text`; false when it cannot be read. A file above
// kMaxFileBytes is not read, and the first time in the run says so in the log.
bool ReadSettingsText(const std::string& fileName, std::string& text) {
  if (ReadWholeFile(fileName, text, kMaxFileBytes)) {
    return true;
  }
  if (errno == EFBIG) {
    static std::mutex mutex;
    static std::set<std::string> told;
    const std::lock_guard lock(mutex);
    if (told.insert(fileName).second) {
      qCWarning(lcSettings,
                "Cannot read %s: it is larger than %zu MiB, too large for a settings file",
                fileName.c_str(), kMaxFileBytes >> 20);
    }
  }
  return false;
}

// One buffer per thread for the file's text: reads come in hundreds at start-up,
// and ReadString and ReadStrings share it, so a thread holds the file once.
std::string& ReadBuffer() {
  thread_local std::string text;
  return text;
}

// A failed write: its one log line, with `reason` and, where a system call
// failed, its errno; then the error the caller shows.
[[noreturn]] void FailWrite(const std::string& fileName, const char* reason, int error) {
  if (error != 0) {
    qCWarning(lcSettings, "Unable to write to %s: %s: %s", fileName.c_str(), reason,
              std::strerror(error));
  } else {
    qCWarning(lcSettings, "Unable to write to %s: %s", fileName.c_str(), reason);
  }
  throw Exception("Unable to write to " + fileName);
}

// Where a write goes: the settings file with its links followed, and its folder,
// made when it is missing.
struct WriteTarget {
  std::string file;
  std::string folder;
  bool folderWritable = false;
  // Why the folder takes no new file, when it does not.
  int folderError = 0;
};

WriteTarget FindWriteTarget(const std::string& fileName) {
  WriteTarget target;
  target.file = ResolveLinks(fileName);
  if (target.file.empty()) {
    FailWrite(fileName, "cannot follow its symbolic link", errno);
  }
  const bool throughLink = target.file != fileName;
  if (throughLink) {
    // A link is written through to a file of this user's that is there already,
    // never to a name it makes up: a file, a lock or a folder of the link's choosing.
    struct stat linked {};
    if (stat(target.file.c_str(), &linked) != 0) {
      FailWrite(fileName, "its symbolic link leads to no file", errno);
    }
    if (!S_ISREG(linked.st_mode)) {
      FailWrite(fileName, "its symbolic link leads to no regular file", 0);
    }
    if (linked.st_uid != geteuid()) {
      FailWrite(fileName, "its symbolic link leads to another user's file", 0);
    }
  }
  target.folder = FolderOf(target.file);
  struct stat folderInfo {};
  if (stat(target.folder.c_str(), &folderInfo) != 0 &&
      (throughLink || !EnsureLeafDirectory(target.folder) ||
       stat(target.folder.c_str(), &folderInfo) != 0)) {
    FailWrite(fileName, "cannot create its folder", errno);
  }
  if (!S_ISDIR(folderInfo.st_mode)) {
    FailWrite(fileName, "its folder is not a folder", ENOTDIR);
  }
  target.folderWritable = MayWrite(target.folder, folderInfo);
  target.folderError = errno;
  return target;
}

// The file as it is once the lock is held (another writer may have replaced or
// removed it meanwhile): whether it exists, with its `info`, and its text in
// `raw`. Fails when it cannot be rewritten: none, and a folder that takes no new
// file; no regular file; read-only; unreadable or too large.
bool ReadLockedFile(const std::string& fileName, const WriteTarget& target, struct stat& info,
                    std::string& raw) {
  const bool exists = stat(target.file.c_str(), &info) == 0;
  if (!exists && !target.folderWritable) {
    FailWrite(fileName, "its folder takes no new file", target.folderError);
  }
  if (exists && !S_ISREG(info.st_mode)) {
    FailWrite(fileName, "it is not a regular file", 0);
  }
  if (exists && !MayWrite(target.file, info)) {
    FailWrite(fileName, "it is read-only", errno);
  }
  if (exists && !ReadWholeFile(target.file, raw, kMaxFileBytes)) {
    if (errno == EFBIG) {
      FailWrite(fileName, "it is too large for a settings file", 0);
    }
    FailWrite(fileName, "cannot read it", errno);
  }
  return exists;
}

// `text` with every write applied. Fails on a CR in a value of a file whose lines
// end at CR, and on a text past the cap, which no read would take any more: every
// value would read as its default from then on.
std::string AppliedText(const std::string& fileName, std::string text,
                        std::span<const IniWrite> writes) {
  for (const IniWrite& write : writes) {
    if (!CanStoreIniWrite(text, write)) {
      FailWrite(fileName, "a CR in a value, in a file whose lines end at CR", 0);
    }
    ApplyIniWrite(text, write);
  }
  if (text.size() > kMaxFileBytes) {
    const std::string reason = "it would be larger than " + std::to_string(kMaxFileBytes >> 20) +
                               " MiB, too large for a settings file";
    FailWrite(fileName, reason.c_str(), 0);
  }
  return text;
}

// Puts `text` in the place of the file's `raw` text (`existing` is its info, or
// null when there is none): a new file replaces it whole where the folder takes
// one, else the file is rewritten in place. `lockHeld`: the lock file is held, so
// no other writer's temporaries are in use.
void StoreText(const std::string& fileName, const WriteTarget& target, bool lockHeld,
               const struct stat* existing, const std::string& text, const std::string& raw) {
  ReplaceResult result = ReplaceResult::FolderRefused;
  if (target.folderWritable) {
    if (lockHeld) {
      RemoveStaleTemporaries(target.folder, target.file.substr(target.file.find_last_of('/') + 1));
    }
    result = ReplaceAtomically(target.file, target.folder, text, existing);
    if (result == ReplaceResult::Failed) {
      FailWrite(fileName, "cannot replace it", errno);
    }
  }
  if (result == ReplaceResult::FolderRefused) {
    if (existing == nullptr) {
      FailWrite(fileName, "its folder takes no new file", errno);
    }
    if (!RewriteInPlace(target.file, text, raw)) {
      FailWrite(fileName, "cannot rewrite it in place", errno);
    }
  }
}

// The lock that serialises the writers of a file: "<file>.lock", made when
// missing where the folder takes new files. The lock file is removed at the end of
// a run (RemoveIniLockFile) under this same lock: a writer that opened it just
// before would then hold a lock on a file no name leads to, beside one that opens
// the name afresh. So a lock is kept only while the name still leads to the file
// locked; otherwise it is taken again, for as long as that takes: a lock given up
// after some rounds would be the broken one. Each round follows a removal by a run
// that ended while this writer waited, so the rounds are few.
FileLock TakeWriteLock(const std::string& lockPath, bool mayCreate) {
  for (;;) {
    FileLock lock(lockPath, mayCreate ? 0644 : 0, LockKind::Exclusive, LockWait::UntilFree);
    if (!lock.Held() || lock.Names(lockPath)) {
      return lock;
    }
  }
}

}  // namespace

void RemoveIniLockFile(const std::string& fileName) {
  if (!fileName.starts_with('/')) {
    return;
  }
  const std::string target = ResolveLinks(fileName);
  if (target.empty()) {
    return;
  }
  const std::string lockPath = target + ".lock";
  // Only when no writer holds it now; one that does removes it at its own end.
  const FileLock lock(lockPath, 0, LockKind::Exclusive, LockWait::NotAtAll);
  struct stat info {};
  if (lock.Held() && lock.Names(lockPath) && lstat(lockPath.c_str(), &info) == 0 &&
      S_ISREG(info.st_mode) && info.st_uid == geteuid() && info.st_size == 0) {
    unlink(lockPath.c_str());
  }
}

bool TIniFile::NamesAFile() const {
  return fileName_.starts_with('/');
}

std::string TIniFile::ReadString(std::string_view section, std::string_view key,
                                 std::string_view def) const {
  std::string& text = ReadBuffer();
  if (NamesAFile() && ReadSettingsText(fileName_, text)) {
    if (const std::optional<std::string_view> value = FindIniValue(text, section, key)) {
      return std::string(*value);
    }
  }
  return std::string(IniDefault(def));
}

std::vector<std::string> TIniFile::ReadStrings(std::string_view section,
                                               std::span<const std::string> keys,
                                               std::string_view def) const {
  std::string& text = ReadBuffer();
  const bool fileRead = NamesAFile() && ReadSettingsText(fileName_, text);
  const auto found = fileRead ? IniSectionValues(text, section)
                              : std::unordered_map<std::string, std::string_view>();
  def = IniDefault(def);
  std::vector<std::string> values;
  values.reserve(keys.size());
  for (const std::string& key : keys) {
    const auto value = found.find(IniKeyName(key));
    values.emplace_back(value != found.end() ? value->second : def);
  }
  return values;
}

void TIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  const IniWrite write{section, key, value};
  WriteStrings(std::span(&write, 1));
}

void TIniFile::WriteStrings(std::span<const IniWrite> writes) {
  if (writes.empty()) {
    return;
  }
  if (!NamesAFile()) {
    FailWrite(fileName_, "there is no folder for it", 0);
  }
  for (const IniWrite& write : writes) {
    if (!CanStoreIniWrite(write)) {
      FailWrite(fileName_, "a line break, or a key that would not read back", 0);
    }
  }
  const WriteTarget target = FindWriteTarget(fileName_);
  struct stat info {};
  const bool existed = stat(target.file.c_str(), &info) == 0;
  // The lock file outlives every replacement of the settings file, so all writers
  // lock the same thing. Without it (a folder that takes no new file, where writes
  // go in place) the file itself is locked, which then keeps its identity.
  FileLock lock = TakeWriteLock(target.file + ".lock", target.folderWritable);
  std::optional<FileLock> fileLock;
  if (!lock.Held() && existed) {
    fileLock.emplace(target.file, 0, LockKind::Exclusive, LockWait::UntilFree);
  }
  std::string raw;
  const bool exists = ReadLockedFile(fileName_, target, info, raw);
  const std::string text = AppliedText(fileName_, raw, writes);
  // A write that changes no byte leaves the file alone: what it would write is there
  // already. The saver's start-up write of Status is such a write at every start
  // but the first, and it comes before the first frame: nothing is replaced, synced
  // or spun up for it. A file that could not be written still fails above.
  if (exists && text == raw) {
    return;
  }
  StoreText(fileName_, target, lock.Held(), exists ? &info : nullptr, text, raw);
}

std::int32_t TIniFile::ReadInteger(std::string_view section, std::string_view key,
                                   std::int32_t def) const {
  return ParseIniInteger(ReadString(section, key, "")).value_or(def);
}

void TIniFile::WriteInteger(std::string_view section, std::string_view key, std::int32_t value) {
  char digits[16];
  const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
  (void)error;  // 16 characters always hold a 32-bit number
  WriteString(section, key, std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

bool TIniFile::ReadBool(std::string_view section, std::string_view key, bool def) const {
  return ReadInteger(section, key, def ? 1 : 0) != 0;
}

void TIniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

}  // namespace orvalo
