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

#include "platform/app/Exception.h"
#include "platform/app/Log.h"
#include "platform/app/Paths.h"
#include "platform/fs/AtomicFile.h"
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

// The one log line of a failed write.
void LogWriteFailure(const std::string& fileName, const char* reason, int error) {
  if (error != 0) {
    qCWarning(lcSettings, "Unable to write to %s: %s: %s", fileName.c_str(), reason,
              std::strerror(error));
  } else {
    qCWarning(lcSettings, "Unable to write to %s: %s", fileName.c_str(), reason);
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
  // `reason` and, where a system call failed, its errno go to the log.
  const auto fail = [this](const char* reason, int error) {
    LogWriteFailure(fileName_, reason, error);
    throw Exception("Unable to write to " + fileName_);
  };
  if (!NamesAFile()) {
    fail("there is no folder for it", 0);
  }
  for (const IniWrite& write : writes) {
    if (!CanStoreIniWrite(write)) {
      fail("a line break, or a key that would not read back", 0);
    }
  }
  const std::string target = ResolveLinks(fileName_);
  if (target.empty()) {
    fail("cannot follow its symbolic link", errno);
  }
  const bool throughLink = target != fileName_;
  if (throughLink) {
    // A link is written through to a file of this user's that is there already,
    // never to a name it makes up: a file, a lock or a folder of the link's choosing.
    struct stat linked {};
    if (stat(target.c_str(), &linked) != 0) {
      fail("its symbolic link leads to no file", errno);
    }
    if (!S_ISREG(linked.st_mode)) {
      fail("its symbolic link leads to no regular file", 0);
    }
    if (linked.st_uid != geteuid()) {
      fail("its symbolic link leads to another user's file", 0);
    }
  }
  const std::string folder = FolderOf(target);
  struct stat folderInfo {};
  if (stat(folder.c_str(), &folderInfo) != 0 &&
      (throughLink || !EnsureLeafDirectory(folder) || stat(folder.c_str(), &folderInfo) != 0)) {
    fail("cannot create its folder", errno);
  }
  if (!S_ISDIR(folderInfo.st_mode)) {
    fail("its folder is not a folder", ENOTDIR);
  }
  const bool folderWritable = MayWrite(folder, folderInfo);
  const int folderError = errno;
  struct stat info {};
  bool exists = stat(target.c_str(), &info) == 0;
  // The lock file outlives every replacement of the settings file, so all writers
  // lock the same thing. Without it (a folder that takes no new file, where writes
  // go in place) the file itself is locked, which then keeps its identity.
  FileLock lock = TakeWriteLock(target + ".lock", folderWritable);
  std::optional<FileLock> fileLock;
  if (!lock.Held() && exists) {
    fileLock.emplace(target, 0, LockKind::Exclusive, LockWait::UntilFree);
  }
  // Another writer may have replaced or removed the file while this one waited.
  exists = stat(target.c_str(), &info) == 0;
  if (!exists && !folderWritable) {
    fail("its folder takes no new file", folderError);
  }
  if (exists && !S_ISREG(info.st_mode)) {
    fail("it is not a regular file", 0);
  }
  if (exists && !MayWrite(target, info)) {
    fail("it is read-only", errno);
  }
  std::string raw;
  if (exists && !ReadWholeFile(target, raw, kMaxFileBytes)) {
    if (errno == EFBIG) {
      fail("it is too large for a settings file", 0);
    }
    fail("cannot read it", errno);
  }
  std::string text = raw;
  for (const IniWrite& write : writes) {
    if (!CanStoreIniWrite(text, write)) {
      fail("a CR in a value, in a file whose lines end at CR", 0);
    }
    ApplyIniWrite(text, write);
  }
  // Past the cap no read would take the file any more: every value would read as
  // its default from then on.
  if (text.size() > kMaxFileBytes) {
    const std::string reason = "it would be larger than " + std::to_string(kMaxFileBytes >> 20) +
                               " MiB, too large for a settings file";
    fail(reason.c_str(), 0);
  }
  // A write that changes no byte leaves the file alone: what it would write is there
  // already. The saver's start-up write of Status is such a write at every start
  // but the first, and it comes before the first frame: nothing is replaced, synced
  // or spun up for it. A file that could not be written still fails above.
  if (exists && text == raw) {
    return;
  }
  ReplaceResult result = ReplaceResult::FolderRefused;
  if (folderWritable) {
    if (lock.Held()) {
      RemoveStaleTemporaries(folder, target.substr(target.find_last_of('/') + 1));
    }
    result = ReplaceAtomically(target, folder, text, exists ? &info : nullptr);
    if (result == ReplaceResult::Failed) {
      fail("cannot replace it", errno);
    }
  }
  if (result == ReplaceResult::FolderRefused) {
    if (!exists) {
      fail("its folder takes no new file", errno);
    }
    if (!RewriteInPlace(target, text, raw)) {
      fail("cannot rewrite it in place", errno);
    }
  }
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
