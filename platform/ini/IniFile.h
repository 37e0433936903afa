#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ini/IniText.h"

namespace orvalo {

// The profile functions over one INI file. The object holds nothing but the
// file name and caches nothing: every call reads or writes the file at once. The
// name is an absolute path; any other names no file (there is no folder to put it
// in): every read gives its default and every write fails, and nothing is read or
// written relative to the working folder.
//
// Syntax. A line whose first non-blank character is "[" and which holds a "]"
// opens the section named by the text between the "[" and the last "]"; a line
// inside a section that holds "=" and does not start with ";" or "#" sets the key
// before the first "=" to the text after it. Any other line is kept as it stands.
// Blanks (spaces, tabs) around section and key names are ignored and names match
// with ASCII letters in either case; the first of duplicate sections or keys wins.
// Files may end their lines with LF or CR LF (and may start with a UTF-8 byte
// order mark): a line ends at LF, and one CR before it is part of the line end. A
// file that holds CRs but no LF at all ends its lines with CR alone (old Mac
// files). A write changes only the value it sets, or adds a line ending as the
// file's lines end (LF in a file with no line end yet); every other byte stays as
// it was. Text is bytes: nothing is re-encoded.
//
// Size. A file above 4 MiB is no settings file: it is not read (one line in the
// log, the first time in the run), every read gives its default and every write
// fails, leaving it alone. A write that would take the file past 4 MiB fails
// too, leaving the file as it was.
//
// Values. A reader ignores blanks around a value and then removes one pair of
// matching quotes (" or ') around it, so a hand-edited `Color = 2 ` reads 2. The
// writer puts a value in double quotes only when it would not read back otherwise
// (blanks or a CR at an end, or matching quotes), so ReadString gives back exactly
// what WriteString stored, whatever its length.
//
// Writes. Each write reads the file, changes it and replaces it atomically: a new
// file in the same folder, flushed to disk, then renamed over the old one (through
// a symbolic link to its target, keeping the file's mode and owner; only links
// owned by this user or by root are followed). Writers in different processes are
// serialised by flock() on "<file>.lock" beside the file, so a read-modify-write
// never loses another process's write; under that lock a write also removes the
// temporaries that killed writers left. Where the folder cannot take a new file
// but the file itself may be written, the file is rewritten in place instead, its
// new length reserved first, so that a full disk leaves it unchanged (only a crash
// mid-write can leave it cut short). A missing folder is created (mode 0700) only
// where its parent is a folder of this user's (EnsureLeafDirectory), and a missing
// file is created with mode 0600. A symbolic link is written through only to an
// existing regular file of this user's: nothing is made where a link points. A new key goes after
// the last key of its section, a new section at the end of the file.
//
// A write fails with orvalo::Exception "Unable to write to <FileName()>", leaving
// the file unchanged, when the file or its folder cannot be written (for root too:
// a file or folder without any write permission bit counts as read-only), when the
// path is not a regular file or leads through another user's link or through a
// link to anything but an existing regular file of this user's, or when a section, key or value
// could not be read back as written: an LF in any of them, a CR in a section or key (or in a value,
// in a file whose lines end at CR), a key holding "=", or a key starting with "[", ";" or "#".
class TIniFile {
 public:
  explicit TIniFile(std::string fileName);

  const std::string& FileName() const { return fileName_; }
  // False for a name that is not an absolute path.
  bool NamesAFile() const;

  // The key's value exactly as WriteString stored it; `def` less its trailing
  // blanks when the file, the section or the key does not exist.
  std::string ReadString(std::string_view section, std::string_view key,
                         std::string_view def) const;
  void WriteString(std::string_view section, std::string_view key, std::string_view value);
  // The values of `keys` in `section`, each exactly as ReadString would give it,
  // from one read of the file: the slot lists read 200 keys at a time.
  std::vector<std::string> ReadStrings(std::string_view section, std::span<const std::string> keys,
                                       std::string_view def) const;

  // The value read with ReadString (empty default). Converts when, after optional
  // leading blanks, it is an optional "+" or "-" and decimal digits within the
  // 32-bit signed range, or "$" (or a leading "0x"/"0X" standing for it) and
  // hexadecimal digits of either case. Hexadecimal text gives the 32-bit pattern:
  // "$FFFFFFFF" is -1 and "$80000000" the smallest value, so that a file written
  // with negative values in that form reads them back; a value above $FFFFFFFF
  // does not convert. Anything else, a missing key included, gives `def`.
  std::int32_t ReadInteger(std::string_view section, std::string_view key, std::int32_t def) const;
  // The decimal text of `value`: "-" first when negative, no leading zeros.
  void WriteInteger(std::string_view section, std::string_view key, std::int32_t value);

  // ReadInteger with 1 or 0 as the default; true when the result is not 0.
  bool ReadBool(std::string_view section, std::string_view key, bool def) const;
  // "1" for true, "0" for false.
  void WriteBool(std::string_view section, std::string_view key, bool value);

  // Applies the writes in order, as WriteString would one after another, but as
  // one replacement of the file: either all of them land or, with the exception
  // that the first WriteString would have raised, none.
  void WriteStrings(std::span<const IniWrite> writes);

 private:
  std::string fileName_;
};

// Removes the lock file "<file>.lock" that writes of `fileName` left beside it, at
// the end of a run, when no writer holds it: an empty file of this user's. A
// writer that had opened it before the removal takes the lock again on the file
// made afresh, so writers stay serialised while runs come and go.
void RemoveIniLockFile(const std::string& fileName);

}  // namespace orvalo
