#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace orvalo {

// One key's new value, for TIniFile::WriteStrings.
struct IniWrite {
  std::string_view section;
  std::string_view key;
  std::string_view value;
};

// The text of an INI file: finding sections and keys, decoding and quoting values
// and applying one write, all on strings. TIniFile (IniFile.h) states the syntax;
// these functions are that syntax, with no file system behind them.

// The value of the first key named `key` in the first section named `section`,
// decoded as a reader sees it; nullopt when the section or the key is missing.
std::optional<std::string_view> FindIniValue(std::string_view text, std::string_view section,
                                             std::string_view key);

// The decoded value of every key of the first section named `section`, by
// IniKeyName; the first of duplicate keys wins. The views point into `text`.
std::unordered_map<std::string, std::string_view> IniSectionValues(std::string_view text,
                                                                   std::string_view section);
// A key's name as IniSectionValues files it: blanks around it dropped, ASCII
// letters in lower case.
std::string IniKeyName(std::string_view key);

// What a reader gives for a missing key: `def` less its trailing blanks.
std::string_view IniDefault(std::string_view def);

// True when `write` can be stored in some file so that it reads back as given
// without changing any other key.
bool CanStoreIniWrite(const IniWrite& write);
// True when `write` can be stored so in `text`: also, in a file whose lines end at
// CR, its value holds no CR.
bool CanStoreIniWrite(std::string_view text, const IniWrite& write);

// Sets one key in `text`; `write` must pass CanStoreIniWrite for `text`. Only the
// bytes of the key's value change, or one new line (two with a new section header,
// ended as the file ends its lines) goes in:
// after the last key of the section, or at the end of the file. Every other byte
// stays, line ends included, so a group of writes applied to a text gives what
// applying them one at a time to the stored file gives.
void ApplyIniWrite(std::string& text, const IniWrite& write);

// The integer that a value stands for, as TIniFile::ReadInteger converts it;
// nullopt when it is no integer.
std::optional<std::int32_t> ParseIniInteger(std::string_view value);

}  // namespace orvalo
