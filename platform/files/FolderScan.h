#pragma once

#include <atomic>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvalo {

// What a list holds, and so which files a folder of it stands for.
enum class ListKind { Pictures, Sounds };

// One existing entry of a list: a file, which stands for itself, or a folder,
// which stands for the files of the list's kind below it.
struct ListEntry {
  std::string path;
  bool folder = false;

  bool operator==(const ListEntry&) const = default;
};

// Natural order of names: runs of digits compare by their value ("9" before "10",
// "007" beside "7"), the rest letter by letter with ASCII case ignored. Names
// that this leaves equal are ordered by their bytes, so the order is total.
int NaturalCompare(std::string_view a, std::string_view b);
inline bool NaturalLess(std::string_view a, std::string_view b) {
  return NaturalCompare(a, b) < 0;
}

// One kind of sound file played, as users know it, and the lower-case extensions
// that name it, its usual one first. The file dialogs offer one entry per kind.
struct SoundFileKind {
  std::string_view name;
  std::span<const std::string_view> extensions;
};

// Every kind played, in the order the file dialogs offer them: wav, midi (mid,
// midi), mp3, flac, ogg vorbis (ogg, oga), opus.
std::span<const SoundFileKind> SoundFileKinds();

// True when the file name's extension, in any letter case, is one of the kind's:
// for pictures those that name a picture format (FormatOfExtension: jpg, jpeg,
// jpe, bmp, png, gif, webp, heic, heif, hif, avif); for sounds those of
// SoundFileKinds.
bool IsFileOfKind(ListKind kind, std::string_view name);

// Called with each file found, in order.
using FoundFile = std::function<void(std::string_view path)>;

// Every file of `kind` below `folder`, in natural path order: the entries of each
// folder in natural order, a folder's files where the folder's name falls. Skips
// names beginning with ".", what is not a regular file (a link to one counts),
// and every folder and file met before in the walk (by device and inode), so
// that each is given once, by the first path to it in that order, however many
// links lead to it. A folder that cannot be read adds nothing. Stops at the next
// entry once `*stop` is true.
void ScanFolder(const std::string& folder, ListKind kind, const FoundFile& found,
                const std::atomic<bool>* stop = nullptr);

// The list with its folders expanded: each entry in list order, a file as it
// stands, a folder as ScanFolder finds its files.
void ExpandEntries(const std::vector<ListEntry>& entries, ListKind kind, const FoundFile& found,
                   const std::atomic<bool>* stop = nullptr);

}  // namespace orvalo
