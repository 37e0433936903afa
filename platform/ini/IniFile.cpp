#include "platform/ini/IniFile.h"

#include <sys/stat.h>

#include <charconv>
#include <optional>
#include <unordered_map>
#include <utility>

#include "platform/app/AtomicFile.h"
#include "platform/app/Exception.h"
#include "platform/app/Paths.h"
#include "platform/ini/IniText.h"

namespace orvalo {

TIniFile::TIniFile(std::string fileName) : fileName_(std::move(fileName)) {}

bool TIniFile::NamesAFile() const {
  return fileName_.starts_with('/');
}

std::string TIniFile::ReadString(std::string_view section, std::string_view key,
                                 std::string_view def) const {
  // Reads come in hundreds at start-up; one buffer per thread spares an allocation each.
  thread_local std::string text;
  if (NamesAFile() && ReadWholeFile(fileName_, text)) {
    if (const std::optional<std::string_view> value = FindIniValue(text, section, key)) {
      return std::string(*value);
    }
  }
  return std::string(IniDefault(def));
}

std::vector<std::string> TIniFile::ReadStrings(std::string_view section,
                                               std::span<const std::string> keys,
                                               std::string_view def) const {
  thread_local std::string text;
  const bool fileRead = NamesAFile() && ReadWholeFile(fileName_, text);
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
  const auto fail = [this] { throw Exception("Unable to write to " + fileName_); };
  if (!NamesAFile()) {
    fail();
  }
  for (const IniWrite& write : writes) {
    if (!CanStoreIniWrite(write)) {
      fail();
    }
  }
  const std::string target = ResolveLinks(fileName_);
  if (target.empty()) {
    fail();
  }
  const std::string folder = FolderOf(target);
  struct stat folderInfo {};
  if (stat(folder.c_str(), &folderInfo) != 0 &&
      (!EnsureDirectory(folder) || stat(folder.c_str(), &folderInfo) != 0)) {
    fail();
  }
  if (!S_ISDIR(folderInfo.st_mode)) {
    fail();
  }
  const bool folderWritable = MayWrite(folder, folderInfo);
  struct stat info {};
  bool exists = stat(target.c_str(), &info) == 0;
  // The lock file outlives every replacement of the settings file, so all writers
  // lock the same thing. Without it (a folder that takes no new file, where writes
  // go in place) the file itself is locked, which then keeps its identity.
  FileLock lock(target + ".lock", folderWritable ? 0644 : 0, LockKind::Exclusive,
                LockWait::UntilFree);
  std::optional<FileLock> fileLock;
  if (!lock.Held() && exists) {
    fileLock.emplace(target, 0, LockKind::Exclusive, LockWait::UntilFree);
  }
  // Another writer may have replaced or removed the file while this one waited.
  exists = stat(target.c_str(), &info) == 0;
  if (exists ? !S_ISREG(info.st_mode) || !MayWrite(target, info) : !folderWritable) {
    fail();
  }
  std::string raw;
  if (exists && !ReadWholeFile(target, raw)) {
    fail();
  }
  std::string text = raw;
  for (const IniWrite& write : writes) {
    ApplyIniWrite(text, write);
  }
  ReplaceResult result = ReplaceResult::FolderRefused;
  if (folderWritable) {
    if (lock.Held()) {
      RemoveStaleTemporaries(folder, target.substr(target.find_last_of('/') + 1));
    }
    result = ReplaceAtomically(target, folder, text, exists ? &info : nullptr);
  }
  if (result == ReplaceResult::FolderRefused && exists && RewriteInPlace(target, text, raw)) {
    result = ReplaceResult::Done;
  }
  if (result != ReplaceResult::Done) {
    fail();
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
