#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

// The stored bytes of each entry of one list box, in the list's order. A list box
// shows text, decoded from the bytes for display only (lossily where they are no
// UTF-8); whatever the dialog does with an entry, a removal above all, it does
// with these bytes. Every change to the list box is made here too.
class ListEntries {
 public:
  void Clear() { entries_.clear(); }
  // Appends at the end, as the list box does.
  void Add(std::string bytes) { entries_.push_back(std::move(bytes)); }
  // `index` is 0-based, as the list box's.
  void Delete(int index) { entries_.erase(entries_.begin() + index); }
  const std::string& operator[](int index) const {
    return entries_.at(static_cast<std::size_t>(index));
  }
  int Count() const { return static_cast<int>(entries_.size()); }

 private:
  std::vector<std::string> entries_;
};

// How many pictures the listed entries stand for, counted up to `atMost`: a
// folder as the pictures below it (as the slide show finds them), anything else
// as one, whether or not it exists.
int PicturesListed(const ListEntries& entries, int atMost);

// The lowest slot whose copied value is exactly "Null"; nullopt when every slot is
// taken. The file is not consulted.
std::optional<int> LowestFreeSlot(const SlotCopy& copy);

// The lowest slot of `section` whose value in the file equals `text` exactly, case
// and all; a missing key reads as empty text. Reads the file itself, not the copy,
// so an entry changed behind the dialog is not found.
std::optional<int> FindSlotInFile(const TIniFile& ini, std::string_view section,
                                  std::string_view text);

}  // namespace orvalo
