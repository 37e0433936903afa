#include "platform/files/FolderScan.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <utility>

#include "platform/app/AsciiText.h"
#include "platform/picture/PictureFormat.h"

namespace orvalo {

namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Letter case aside, as bytes: names in UTF-8 sort after the ASCII ones.
unsigned char FoldAscii(char c) {
  return static_cast<unsigned char>(LowerCaseAscii(c));
}

int Sign(bool less) {
  return less ? -1 : 1;
}

struct FolderId {
  dev_t device;
  ino_t inode;
  bool operator==(const FolderId&) const = default;
};

struct Named {
  std::string name;
  unsigned char type;
};

// One walk below a folder entry. `ancestors` are the folders from the entry down
// to the one being read: a link back to any of them is a loop.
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
    if (fstat(dirfd(dir), &info) != 0 ||
        std::find(ancestors_.begin(), ancestors_.end(), FolderId{info.st_dev, info.st_ino}) !=
            ancestors_.end()) {
      closedir(dir);
      return;
    }
    ancestors_.push_back({info.st_dev, info.st_ino});
    std::vector<Named> entries;
    while (const dirent* entry = readdir(dir)) {
      if (entry->d_name[0] != '.') {
        entries.push_back({entry->d_name, entry->d_type});
      }
    }
    closedir(dir);
    std::sort(entries.begin(), entries.end(),
              [](const Named& a, const Named& b) { return NaturalLess(a.name, b.name); });
    for (const Named& entry : entries) {
      if (Stopped()) {
        break;
      }
      Entry(path + "/" + entry.name, entry);
    }
    ancestors_.pop_back();
  }

  bool Stopped() const { return stop_ != nullptr && stop_->load(std::memory_order_relaxed); }

 private:
  void Entry(const std::string& path, const Named& entry) {
    bool regular = entry.type == DT_REG;
    bool folder = entry.type == DT_DIR;
    if (!regular && !folder) {
      // A link, or a file system that does not tell the kind while listing.
      struct stat info {};
      if (stat(path.c_str(), &info) != 0) {
        return;
      }
      regular = S_ISREG(info.st_mode);
      folder = S_ISDIR(info.st_mode);
    }
    if (regular && IsFileOfKind(kind_, entry.name)) {
      found_(path);
    } else if (folder) {
      Folder(path);
    }
  }

  ListKind kind_;
  const FoundFile& found_;
  const std::atomic<bool>* stop_;
  std::vector<FolderId> ancestors_;
};

}  // namespace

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
      if (aEnd - aStart != bEnd - bStart) {
        return Sign(aEnd - aStart < bEnd - bStart);
      }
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
  if (i < a.size() || j < b.size()) {
    return Sign(j < b.size());
  }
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
  while (!path.empty() && path.back() == '/') {
    path.pop_back();
  }
  Walk(kind, found, stop).Folder(path);
}

void ExpandEntries(const std::vector<ListEntry>& entries, ListKind kind, const FoundFile& found,
                   const std::atomic<bool>* stop) {
  for (const ListEntry& entry : entries) {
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
