#include "platform/files/FolderScan.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <unordered_set>
#include <utility>

#include "platform/fs/AsciiText.h"
#include "platform/picture/PictureFormat.h"

namespace orvalo {

namespace {

// Accepts negative char values, such as UTF-8 bytes where char is signed; std::isdigit does not.
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Letter case aside, as bytes: names in UTF-8 sort after the ASCII ones.
unsigned char FoldAscii(char c) {
  return static_cast<unsigned char>(LowerCaseAscii(c));
}

// Has no result for equality: callers must already know that the two sides differ.
int Sign(bool less) {
  return less ? -1 : 1;
}

// A folder or a file by what it is, whatever path reached it.
struct NodeId {
  dev_t device;
  ino_t inode;
  bool operator==(const NodeId&) const = default;
};

struct NodeIdHash {
  std::size_t operator()(const NodeId& id) const {
    return std::hash<std::uint64_t>()(static_cast<std::uint64_t>(id.inode) * 0x9E3779B97F4A7C15u ^
                                      static_cast<std::uint64_t>(id.device));
  }
};

struct Named {
  std::string name;
  unsigned char type;
  ino_t inode;
};

// One walk below a folder entry. It enters each folder once and gives each file
// once, however many paths lead to them: links that branch (two to the same
// folder at every level) would otherwise give paths without number, and a link
// back to a folder above would lead round for ever. What it keeps grows with the
// distinct folders and files, not with the paths to them.
class Walk {
 public:
  Walk(ListKind kind, const FoundFile& found, const std::atomic<bool>* stop)
      : kind_(kind), found_(found), stop_(stop) {}

  // `path` has no trailing "/"; the root folder is the empty path.
  void Folder(const std::string& path) {
    DIR* dir = opendir(path.empty() ? "/" : path.c_str());
    if (dir == nullptr) {
      return;
    }
    struct stat info {};
    if (fstat(dirfd(dir), &info) != 0 || !entered_.insert({info.st_dev, info.st_ino}).second) {
      closedir(dir);
      return;
    }
    std::vector<Named> entries;
    while (const dirent* entry = readdir(dir)) {
      if (Stopped()) {
        break;
      }
      if (entry->d_name[0] != '.') {
        entries.push_back({entry->d_name, entry->d_type, entry->d_ino});
      }
    }
    closedir(dir);
    std::sort(entries.begin(), entries.end(),
              [](const Named& a, const Named& b) { return NaturalLess(a.name, b.name); });
    for (const Named& entry : entries) {
      if (Stopped()) {
        break;
      }
      Entry(path + "/" + entry.name, entry, info.st_dev);
    }
  }

  // Relaxed order is enough, as no other data is read on the strength of the flag.
  bool Stopped() const { return stop_ != nullptr && stop_->load(std::memory_order_relaxed); }

 private:
  void Entry(const std::string& path, const Named& entry, dev_t folderDevice) {
    bool regular = entry.type == DT_REG;
    bool folder = entry.type == DT_DIR;
    // A plain file lies on its folder's device, under the number the listing gives.
    NodeId id{folderDevice, entry.inode};
    if (!regular && !folder) {
      // A link, or a file system that does not tell the kind while listing.
      struct stat info {};
      if (stat(path.c_str(), &info) != 0) {
        return;
      }
      regular = S_ISREG(info.st_mode);
      folder = S_ISDIR(info.st_mode);
      id = {info.st_dev, info.st_ino};
    }
    if (regular && IsFileOfKind(kind_, entry.name) && given_.insert(id).second) {
      found_(path);
    } else if (folder) {
      Folder(path);
    }
  }

  ListKind kind_;
  const FoundFile& found_;
  const std::atomic<bool>* stop_;
  std::unordered_set<NodeId, NodeIdHash> entered_;
  std::unordered_set<NodeId, NodeIdHash> given_;
};

}  // namespace

// Compares runs of digits by value and other characters one by one with ASCII case folded. Numbers
// are never converted, so a run of any length cannot overflow.
int NaturalCompare(std::string_view a, std::string_view b) {
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() && j < b.size()) {
    if (IsDigit(a[i]) && IsDigit(b[j])) {
      std::size_t aStart = i;
      std::size_t bStart = j;
      while (aStart < a.size() && a[aStart] == '0') {
        ++aStart;
      }
      while (bStart < b.size() && b[bStart] == '0') {
        ++bStart;
      }
      std::size_t aEnd = aStart;
      std::size_t bEnd = bStart;
      while (aEnd < a.size() && IsDigit(a[aEnd])) {
        ++aEnd;
      }
      while (bEnd < b.size() && IsDigit(b[bEnd])) {
        ++bEnd;
      }
      // With leading zeros skipped, the longer run is the larger number: in img2 and img10 the
      // lengths are 1 and 2, so img2 comes first. A run of zeros alone has length 0 and sorts
      // before any other number.
      if (aEnd - aStart != bEnd - bStart) {
        return Sign(aEnd - aStart < bEnd - bStart);
      }
      // At equal length, comparing the digits as text gives the same order as comparing their
      // values.
      const int digits = a.substr(aStart, aEnd - aStart).compare(b.substr(bStart, bEnd - bStart));
      if (digits != 0) {
        return Sign(digits < 0);
      }
      i = aEnd;
      j = bEnd;
      continue;
    }
    const unsigned char ca = FoldAscii(a[i]);
    const unsigned char cb = FoldAscii(b[j]);
    if (ca != cb) {
      return Sign(ca < cb);
    }
    ++i;
    ++j;
  }
  // At least one name is used up here; the one with nothing left comes first.
  if (i < a.size() || j < b.size()) {
    return Sign(j < b.size());
  }
  // Names may still differ in letter case or leading zeros, such as a01 and a1. The bytes decide
  // then, so 0 means identical names.
  const int bytes = a.compare(b);
  return bytes == 0 ? 0 : Sign(bytes < 0);
}

std::span<const SoundFileKind> SoundFileKinds() {
  static constexpr std::array<std::string_view, 1> kWav = {"wav"};
  static constexpr std::array<std::string_view, 2> kMidi = {"mid", "midi"};
  static constexpr std::array<std::string_view, 1> kMp3 = {"mp3"};
  static constexpr std::array<std::string_view, 1> kFlac = {"flac"};
  static constexpr std::array<std::string_view, 2> kOgg = {"ogg", "oga"};
  static constexpr std::array<std::string_view, 1> kOpus = {"opus"};
  static constexpr std::array<SoundFileKind, 6> kKinds = {{
      {"wav", kWav},
      {"midi", kMidi},
      {"mp3", kMp3},
      {"flac", kFlac},
      {"ogg vorbis", kOgg},
      {"opus", kOpus},
  }};
  return kKinds;
}

bool IsFileOfKind(ListKind kind, std::string_view name) {
  const std::string_view extension = FileExtension(name, PathSeparators::Slash);
  if (extension.empty()) {
    return false;
  }
  // Pictures are the kinds a reader is chosen for by name; the reader itself
  // goes by the file's content.
  if (kind == ListKind::Pictures) {
    return FormatOfExtension(LowerCaseAscii(extension)) != PictureFormat::Unknown;
  }
  return std::any_of(
      SoundFileKinds().begin(), SoundFileKinds().end(), [&](const SoundFileKind& sound) {
        return std::any_of(
            sound.extensions.begin(), sound.extensions.end(),
            [&](std::string_view known) { return EqualsIgnoringAsciiCase(extension, known); });
      });
}

void ScanFolder(const std::string& folder, ListKind kind, const FoundFile& found,
                const std::atomic<bool>* stop) {
  std::string path = folder;
  // The entry "/" ends up empty, the form in which Folder takes the root.
  while (!path.empty() && path.back() == '/') {
    path.pop_back();
  }
  Walk(kind, found, stop).Folder(path);
}

void ExpandEntries(const std::vector<ListEntry>& entries, ListKind kind, const FoundFile& found,
                   const std::atomic<bool>* stop) {
  for (const ListEntry& entry : entries) {
    // Checked here as well, because a stopped ScanFolder returns just like a finished one.
    if (stop != nullptr && stop->load(std::memory_order_relaxed)) {
      return;
    }
    if (entry.folder) {
      ScanFolder(entry.path, kind, found, stop);
    } else {
      found(entry.path);
    }
  }
}

}  // namespace orvalo
