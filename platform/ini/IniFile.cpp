#include "platform/ini/IniFile.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <utility>

#include "platform/app/Exception.h"
#include "platform/app/Paths.h"

namespace orvalo {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

constexpr bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) {
    text.remove_prefix(1);
  }
  while (!text.empty() && IsBlank(text.back())) {
    text.remove_suffix(1);
  }
  return text;
}

constexpr char AsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) {
      return false;
    }
  }
  return true;
}

constexpr bool IsQuote(char c) {
  return c == '"' || c == '\'';
}

bool HasMatchingQuotes(std::string_view text) {
  return text.size() >= 2 && IsQuote(text.front()) && text.back() == text.front();
}

// What a reader makes of the text after "=": blanks around it ignored, then one
// pair of matching quotes removed.
std::string_view DecodeValue(std::string_view raw) {
  std::string_view value = TrimBlanks(raw);
  if (HasMatchingQuotes(value)) {
    value = value.substr(1, value.size() - 2);
  }
  return value;
}

// The text to store so that DecodeValue gives `value` back.
bool NeedsQuotes(std::string_view value) {
  return !value.empty() &&
         (IsBlank(value.front()) || IsBlank(value.back()) || HasMatchingQuotes(value));
}

// Where one key of one section stands in a file's text: the first section of
// that name and the first key of that name in it.
struct Location {
  bool sectionFound = false;
  // Just past the line end of the section's last key line, or of its header when
  // it has no keys: where a new key goes.
  std::size_t insertAt = 0;
  bool keyFound = false;
  // The key's raw value: from past "=" and the blanks after it to the line end
  // (a CR before the LF excluded).
  std::size_t valueBegin = 0;
  std::size_t valueEnd = 0;
};

// One pass over the lines of the first section named `section`: calls
// onKey(name, valueBegin, valueEnd) for each of its key lines, in file order,
// until it returns true. The Location tells whether the section was found, where a
// new key would go, and, when onKey stopped the walk, the raw value it stopped at.
template <class OnKey>
Location WalkSection(std::string_view text, std::string_view section, OnKey&& onKey) {
  section = TrimBlanks(section);
  Location found;
  bool inSection = false;
  const char* const data = text.data();
  const std::size_t size = text.size();
  std::size_t pos = text.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
  while (pos < size) {
    const void* newline = std::memchr(data + pos, '\n', size - pos);
    const std::size_t lineEnd =
        newline != nullptr ? static_cast<std::size_t>(static_cast<const char*>(newline) - data)
                           : size;
    const std::size_t next = newline != nullptr ? lineEnd + 1 : size;
    std::size_t end = lineEnd;
    if (end > pos && data[end - 1] == '\r') {
      --end;
    }
    std::size_t start = pos;
    while (start < end && IsBlank(data[start])) {
      ++start;
    }
    pos = next;
    if (start == end) {
      continue;
    }
    const char first = data[start];
    if (first == '[') {
      const void* bracket = memrchr(data + start + 1, ']', end - start - 1);
      if (bracket == nullptr) {
        continue;  // not a section header: kept as it stands, inside the section
      }
      if (inSection) {
        break;  // the first section of the name wins; later ones do not count
      }
      const std::size_t nameEnd =
          static_cast<std::size_t>(static_cast<const char*>(bracket) - data);
      if (EqualsNoCase(TrimBlanks(text.substr(start + 1, nameEnd - start - 1)), section)) {
        inSection = true;
        found.sectionFound = true;
        found.insertAt = next;
      }
      continue;
    }
    if (!inSection || first == ';' || first == '#') {
      continue;
    }
    const void* equals = std::memchr(data + start, '=', end - start);
    if (equals == nullptr) {
      continue;
    }
    const std::size_t equalsAt = static_cast<std::size_t>(static_cast<const char*>(equals) - data);
    found.insertAt = next;
    std::size_t valueBegin = equalsAt + 1;
    while (valueBegin < end && IsBlank(data[valueBegin])) {
      ++valueBegin;
    }
    if (onKey(TrimBlanks(text.substr(start, equalsAt - start)), valueBegin, end)) {
      found.keyFound = true;
      found.valueBegin = valueBegin;
      found.valueEnd = end;
      break;
    }
  }
  return found;
}

// The first key of that name in the first section of that name, or where it
// would go.
Location Locate(std::string_view text, std::string_view section, std::string_view key) {
  key = TrimBlanks(key);
  return WalkSection(text, section, [key](std::string_view name, std::size_t, std::size_t) {
    return EqualsNoCase(name, key);
  });
}

// The decoded value of every key of the first section named `section`, by its
// name in lower case; the first of duplicate keys wins.
std::unordered_map<std::string, std::string_view> SectionValues(std::string_view text,
                                                                std::string_view section) {
  std::unordered_map<std::string, std::string_view> values;
  WalkSection(text, section, [&](std::string_view name, std::size_t begin, std::size_t end) {
    std::string lower(name);
    for (char& c : lower) {
      c = AsciiLower(c);
    }
    values.try_emplace(std::move(lower), DecodeValue(text.substr(begin, end - begin)));
    return false;
  });
  return values;
}

// The whole file into `out`. False, with `out` empty, when it is missing, not a
// regular file or unreadable.
bool ReadWholeFile(const std::string& path, std::string& out) {
  out.clear();
  // O_NONBLOCK: a FIFO in the file's place must not hang the reader.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    return false;
  }
  struct stat info {};
  bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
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
  close(fd);
  return ok;
}

// The file's text with every line ending in a single LF.
std::string NormaliseLineEnds(std::string_view raw) {
  std::string text;
  text.reserve(raw.size() + 1);
  std::size_t pos = 0;
  while (pos < raw.size()) {
    const std::size_t newline = raw.find('\n', pos);
    std::size_t end = newline == std::string_view::npos ? raw.size() : newline;
    if (end > pos && raw[end - 1] == '\r') {
      --end;
    }
    text.append(raw.substr(pos, end - pos));
    text.push_back('\n');
    pos = newline == std::string_view::npos ? raw.size() : newline + 1;
  }
  return text;
}

bool HoldsLineBreak(std::string_view text) {
  return text.find_first_of("\r\n") != std::string_view::npos;
}

// True when the write could be read back as given, without changing other keys.
bool CanStore(const IniWrite& write) {
  if (HoldsLineBreak(write.section) || HoldsLineBreak(write.key) || HoldsLineBreak(write.value)) {
    return false;
  }
  if (write.key.find('=') != std::string_view::npos) {
    return false;
  }
  const std::string_view key = TrimBlanks(write.key);
  return key.empty() || (key.front() != '[' && key.front() != ';' && key.front() != '#');
}

// Sets one key in `text`, whose every line ends in LF.
void Apply(std::string& text, const IniWrite& write) {
  const Location at = Locate(text, write.section, write.key);
  std::string value;
  if (NeedsQuotes(write.value)) {
    value.reserve(write.value.size() + 2);
    value.push_back('"');
    value.append(write.value);
    value.push_back('"');
  } else {
    value.assign(write.value);
  }
  if (at.keyFound) {
    text.replace(at.valueBegin, at.valueEnd - at.valueBegin, value);
    return;
  }
  std::string line;
  if (!at.sectionFound) {
    line.append("[").append(write.section).append("]\n");
  }
  line.append(write.key).append("=").append(value).append("\n");
  if (at.sectionFound) {
    text.insert(at.insertAt, line);
  } else {
    text.append(line);
  }
}

// Follows symbolic links to the file that a write replaces, which need not exist
// yet. Empty when the links loop.
std::string ResolveLinks(std::string path) {
  for (int hop = 0; hop < 40; ++hop) {
    char target[PATH_MAX];
    const ssize_t length = readlink(path.c_str(), target, sizeof target);
    if (length < 0) {
      return path;  // not a link (or missing): this is the file
    }
    std::string next(target, static_cast<std::size_t>(length));
    if (next.front() != '/') {
      const std::size_t slash = path.find_last_of('/');
      next.insert(0, slash == std::string::npos ? std::string_view()
                                                : std::string_view(path).substr(0, slash + 1));
    }
    path = std::move(next);
  }
  return {};
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) {
    return ".";
  }
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// access() passes every test for root, so a file or folder without any write
// permission bit counts as read-only for root as well.
bool MayWrite(const std::string& path, const struct stat& info) {
  return access(path.c_str(), W_OK) == 0 && (geteuid() != 0 || (info.st_mode & 0222) != 0);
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

// An flock() held for the object's life; no lock when none could be had.
class FileLock {
 public:
  explicit FileLock(const std::string& path, bool mayCreate) {
    fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC | (mayCreate ? O_CREAT : 0), 0644);
    if (fd_ >= 0) {
      while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
    }
  }
  ~FileLock() {
    if (fd_ >= 0) {
      close(fd_);
    }
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  bool Held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

enum class ReplaceResult { Done, Failed, FolderRefused };

// The new file beside the old, flushed, then renamed over it.
ReplaceResult ReplaceAtomically(const std::string& target, const std::string& folder,
                                std::string_view text, const struct stat* old) {
  const std::size_t slash = target.find_last_of('/');
  std::string temporary =
      folder + "/." + (slash == std::string::npos ? target : target.substr(slash + 1)) + ".XXXXXX";
  const int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) {
    return errno == EACCES || errno == EPERM ? ReplaceResult::FolderRefused : ReplaceResult::Failed;
  }
  ReplaceResult result = ReplaceResult::Done;
  if (old != nullptr && (old->st_uid != geteuid() || old->st_gid != getegid()) &&
      fchown(fd, old->st_uid, old->st_gid) != 0) {
    // The new file would change hands: rewrite the old one instead.
    result = ReplaceResult::FolderRefused;
  } else if (fchmod(fd, old != nullptr ? (old->st_mode & 07777) : 0600) != 0 ||
             !WriteAll(fd, text) || fsync(fd) != 0) {
    result = ReplaceResult::Failed;
  }
  if (close(fd) != 0 && result == ReplaceResult::Done) {
    result = ReplaceResult::Failed;
  }
  if (result == ReplaceResult::Done && rename(temporary.c_str(), target.c_str()) != 0) {
    result =
        errno == EACCES || errno == EPERM ? ReplaceResult::FolderRefused : ReplaceResult::Failed;
  }
  if (result != ReplaceResult::Done) {
    unlink(temporary.c_str());
    return result;
  }
  // Makes the rename itself durable; the old or the new file survives either way.
  const int folderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd >= 0) {
    fsync(folderFd);
    close(folderFd);
  }
  return ReplaceResult::Done;
}

bool RewriteInPlace(const std::string& target, std::string_view text) {
  const int fd = open(target.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  bool ok =
      WriteAll(fd, text) && ftruncate(fd, static_cast<off_t>(text.size())) == 0 && fsync(fd) == 0;
  if (close(fd) != 0) {
    ok = false;
  }
  return ok;
}

}  // namespace

TIniFile::TIniFile(std::string fileName) : fileName_(std::move(fileName)) {}

namespace {

// The value of `key` in `text` as ReadString gives it.
std::string ValueIn(std::string_view text, bool fileRead, std::string_view section,
                    std::string_view key, std::string_view def) {
  if (fileRead) {
    const Location at = Locate(text, section, key);
    if (at.keyFound) {
      return std::string(DecodeValue(text.substr(at.valueBegin, at.valueEnd - at.valueBegin)));
    }
  }
  while (!def.empty() && IsBlank(def.back())) {
    def.remove_suffix(1);
  }
  return std::string(def);
}

}  // namespace

std::string TIniFile::ReadString(std::string_view section, std::string_view key,
                                 std::string_view def) const {
  // Reads come in hundreds at start-up; one buffer per thread spares an allocation each.
  thread_local std::string text;
  const bool fileRead = ReadWholeFile(fileName_, text);
  return ValueIn(text, fileRead, section, key, def);
}

std::vector<std::string> TIniFile::ReadStrings(std::string_view section,
                                               std::span<const std::string> keys,
                                               std::string_view def) const {
  thread_local std::string text;
  const bool fileRead = ReadWholeFile(fileName_, text);
  const auto found =
      fileRead ? SectionValues(text, section) : std::unordered_map<std::string, std::string_view>();
  while (!def.empty() && IsBlank(def.back())) {
    def.remove_suffix(1);
  }
  std::vector<std::string> values;
  values.reserve(keys.size());
  for (const std::string& key : keys) {
    std::string lower(TrimBlanks(key));
    for (char& c : lower) {
      c = AsciiLower(c);
    }
    const auto value = found.find(lower);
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
  for (const IniWrite& write : writes) {
    if (!CanStore(write)) {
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
  FileLock lock(target + ".lock", folderWritable);
  std::optional<FileLock> fileLock;
  if (!lock.Held() && exists) {
    fileLock.emplace(target, false);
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
  std::string text = NormaliseLineEnds(raw);
  for (const IniWrite& write : writes) {
    Apply(text, write);
  }
  ReplaceResult result = ReplaceResult::FolderRefused;
  if (folderWritable) {
    result = ReplaceAtomically(target, folder, text, exists ? &info : nullptr);
  }
  if (result == ReplaceResult::FolderRefused && exists && RewriteInPlace(target, text)) {
    result = ReplaceResult::Done;
  }
  if (result != ReplaceResult::Done) {
    fail();
  }
}

std::int32_t TIniFile::ReadInteger(std::string_view section, std::string_view key,
                                   std::int32_t def) const {
  const std::string value = ReadString(section, key, "");
  std::string_view text = value;
  bool hex = false;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    hex = true;
  } else {
    while (!text.empty() && IsBlank(text.front())) {
      text.remove_prefix(1);
    }
    if (!text.empty() && text.front() == '$') {
      text.remove_prefix(1);
      hex = true;
    }
  }
  if (text.empty()) {
    return def;
  }
  const char* const first = text.data();
  const char* const last = first + text.size();
  if (hex) {
    // from_chars would take a sign here; only digits may follow "$".
    if (!std::isxdigit(static_cast<unsigned char>(text.front()))) {
      return def;
    }
    std::uint32_t pattern = 0;
    const auto [end, error] = std::from_chars(first, last, pattern, 16);
    return error == std::errc() && end == last ? static_cast<std::int32_t>(pattern) : def;
  }
  // from_chars takes "-" but not "+"; "+-5" must still fail.
  const char* digits = first;
  if (*digits == '+') {
    ++digits;
    if (digits == last || *digits == '-') {
      return def;
    }
  }
  std::int32_t number = 0;
  const auto [end, error] = std::from_chars(digits, last, number, 10);
  return error == std::errc() && end == last ? number : def;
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
