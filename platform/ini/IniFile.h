#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orvalo {

// The profile functions over one INI file. The object holds nothing but the
// file name and caches nothing: every call reads or writes the file at once.
// Section and key names match case-insensitively. A failed write throws
// orvalo::Exception "Unable to write to <path>" and leaves the file unchanged.
class TIniFile {
 public:
  explicit TIniFile(std::string fileName);

  const std::string& FileName() const { return fileName_; }

  // The key's value exactly as WriteString stored it; `def` less its trailing
  // blanks when the file, the section or the key does not exist.
  std::string ReadString(std::string_view section, std::string_view key,
                         std::string_view def) const;
  void WriteString(std::string_view section, std::string_view key, std::string_view value);

  // Decimal, "+"/"-" signed, or "$"/"0x" hexadecimal within 32 bits; else `def`.
  std::int32_t ReadInteger(std::string_view section, std::string_view key,
                           std::int32_t def) const;
  void WriteInteger(std::string_view section, std::string_view key, std::int32_t value);

  // ReadInteger with 1 or 0 as the default; true when the result is not 0.
  bool ReadBool(std::string_view section, std::string_view key, bool def) const;
  void WriteBool(std::string_view section, std::string_view key, bool value);

 private:
  std::string fileName_;
};

}  // namespace orvalo
