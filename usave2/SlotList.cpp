/*
 * Searches a list's slots, in the dialog's copy or in the settings file, and counts the pictures
 * its entries stand for. Both slot searches run upward from 1, so the lowest match wins.
 */
#include "usave2/SlotList.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>

#include "platform/files/FolderScan.h"
#include "platform/ini/IniFile.h"

namespace orvalo {

std::optional<int> LowestFreeSlot(const SlotCopy& copy) {
  for (int slot = 1; slot <= kSlotCount; ++slot) {
    if (copy[slot] == kNullSlot) {
      return slot;
    }
  }
  return std::nullopt;
}

int PicturesListed(const ListEntries& entries, int atMost) {
  int count = 0;
  for (int i = 0; i < entries.Count() && count < atMost; ++i) {
    const std::string& path = entries[i];
    struct stat info {};
    // stat follows symbolic links, so a link to a folder is scanned like the folder. An empty
    // folder adds nothing to the count.
    if (path.empty() || stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
      ++count;
      continue;
    }
    // The scan stops once the count is reached: a large folder is not read whole.
    std::atomic<bool> enough{false};
    ScanFolder(
        path, ListKind::Pictures,
        [&](std::string_view) {
          ++count;
          enough = count >= atMost;
        },
        &enough);
  }
  // Keeps the result within atMost should the scan report another picture after the flag is set.
  return std::min(count, atMost);
}

std::optional<int> FindSlotInFile(const TIniFile& ini, std::string_view section,
                                  std::string_view text) {
  const std::vector<std::string> values = ini.ReadStrings(section, SlotKeys(), kSlotReadDefault);
  for (int slot = 1; slot <= kSlotCount; ++slot) {
    if (values[static_cast<std::size_t>(slot - 1)] == text) {
      return slot;
    }
  }
  return std::nullopt;
}

}  // namespace orvalo
