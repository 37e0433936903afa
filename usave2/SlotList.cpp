/*
 * Searches the slots from 1 upward, so the lowest match wins.
 */
#include "usave2/SlotList.h"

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

std::optional<int> FindSlotInFile(const TIniFile& ini, std::string_view section,
                                  std::string_view text) {
  const std::vector<std::string> values = ini.ReadStrings(section, SlotKeys(), kSlotReadDefault);
  for (int slot = 1; slot <= kSlotCount; ++slot) {
    // Slots count from 1 but the values from 0: slot 1 is values[0]. The match is exact, letter
    // case included.
    if (values[static_cast<std::size_t>(slot - 1)] == text) {
      return slot;
    }
  }
  return std::nullopt;
}

}  // namespace orvalo
