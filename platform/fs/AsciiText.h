#pragma once

#include <string>
#include <string_view>

namespace orvalo {

// Letter case of the ASCII letters only: "a" to "z" and "A" to "Z" change, every
// other byte (those of UTF-8 text included) stays, whatever the locale. File
// extensions, the role argument and the settings file's names compare this way.
constexpr char UpperCaseAscii(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

constexpr char LowerCaseAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline std::string UpperCaseAscii(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    c = UpperCaseAscii(c);
  }
  return result;
}

inline std::string LowerCaseAscii(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    c = LowerCaseAscii(c);
  }
  return result;
}

constexpr bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (LowerCaseAscii(a[i]) != LowerCaseAscii(b[i])) {
      return false;
    }
  }
  return true;
}

// The characters that end the folder part of a path, for finding its extension.
enum class PathSeparators {
  // "/" alone: the file system's rule, for names handed to a library that opens them.
  Slash,
  // "/", "\" and ":": for the choices made from the extension (how a file is read
  // or played), on which the slide show and the settings dialog must agree: a
  // name such as "a.bmp\photo" has none.
  SlashBackslashColon,
};

// The text after the last "." of the path's last part, without the dot and in the
// path's own letter case; empty when that part has no dot.
constexpr std::string_view FileExtension(std::string_view path, PathSeparators separators) {
  const std::size_t dot = path.rfind('.');
  if (dot == std::string_view::npos) {
    return {};
  }
  const std::string_view stops = separators == PathSeparators::Slash ? "/" : "/\\:";
  if (path.find_first_of(stops, dot) != std::string_view::npos) {
    return {};
  }
  return path.substr(dot + 1);
}

}  // namespace orvalo
