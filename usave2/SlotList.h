#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "settings/Settings.h"

namespace orvalo {

class TIniFile;

// The dialog's copy of one list's 200 slot values, numbered 1 to 200: for each
// slot the value the dialog last read from or wrote to the file.
class SlotCopy {
 public:
  // `slot` is 1 to 200.
  std::string& operator[](int slot) { return values_.at(static_cast<std::size_t>(slot - 1)); }
  const std::string& operator[](int slot) const {
    return values_.at(static_cast<std::size_t>(slot - 1));
  }
  void Fill(const std::string& value) { values_.fill(value); }

 private:
  std::array<std::string, kSlotCount> values_;
};

// The lowest slot whose copied value is exactly "Null"; nullopt when every slot is
// taken. The file is not consulted.
std::optional<int> LowestFreeSlot(const SlotCopy& copy);

// The lowest slot of `section` whose value in the file equals `text` exactly, case
// and all; a missing key reads as empty text. Reads the file itself, not the copy,
// so an entry changed behind the dialog is not found.
std::optional<int> FindSlotInFile(const TIniFile& ini, std::string_view section,
                                  std::string_view text);

}  // namespace orvalo
