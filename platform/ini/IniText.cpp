#include "platform/ini/IniText.h"

#include <cctype>
#include <charconv>
#include <cstring>
#include <optional>
#include <utility>

#include "platform/fs/AsciiText.h"

namespace orvalo {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

constexpr bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) {
    text.remove_prefix(1);
  }
  while (!text.empty() && IsBlank(text.back())) {
    text.remove_suffix(1);
  }
  return text;
}

constexpr bool IsQuote(char c) {
  return c == '"' || c == '\'';
}

bool HasMatchingQuotes(std::string_view text) {
  return text.size() >= 2 && IsQuote(text.front()) && text.back() == text.front();
}

// What a reader makes of the text after "=": blanks around it ignored, then one
// pair of matching quotes removed.
std::string_view DecodeValue(std::string_view raw) {
  std::string_view value = TrimBlanks(raw);
  if (HasMatchingQuotes(value)) {
    value = value.substr(1, value.size() - 2);
  }
  return value;
}

// The text to store so that DecodeValue gives `value` back. A CR at the end would
// be taken for part of the line end.
bool NeedsQuotes(std::string_view value) {
  return !value.empty() && (IsBlank(value.front()) || IsBlank(value.back()) ||
                            value.back() == '\r' || HasMatchingQuotes(value));
}

// The byte that ends a line of `text`: CR in a file that holds CRs but no LF at
// all (as old Mac editors write), LF otherwise, where one CR before it belongs to
// the line end.
char LineEndOf(std::string_view text) {
  return text.find('\n') == std::string_view::npos && text.find('\r') != std::string_view::npos
             ? '\r'
             : '\n';
}

// One line of a file's text: from its first non-blank to its end (a CR before
// the line end excluded), and where the next line begins.
struct TextLine {
  std::size_t start = 0;
  std::size_t end = 0;
  std::size_t next = 0;
};

// The line that begins at `pos`, ended by `lineEnd` (LineEndOf) or the text's end.
TextLine LineAt(std::string_view text, std::size_t pos, char lineEnd) {
  const char* const data = text.data();
  const void* newline = std::memchr(data + pos, lineEnd, text.size() - pos);
  TextLine line;
  line.end = newline != nullptr ? static_cast<std::size_t>(static_cast<const char*>(newline) - data)
                                : text.size();
  line.next = newline != nullptr ? line.end + 1 : text.size();
  if (line.end > pos && data[line.end - 1] == '\r') {
    --line.end;
  }
  line.start = pos;
  while (line.start < line.end && IsBlank(data[line.start])) {
    ++line.start;
  }
  return line;
}

// The name of the section a line beginning with "[" opens: what lies between the
// "[" and the line's last "]", blanks around it trimmed. None when the line holds
// no "]": it is no section header.
std::optional<std::string_view> SectionHeaderName(std::string_view text, const TextLine& line) {
  const char* const data = text.data();
  const void* bracket = memrchr(data + line.start + 1, ']', line.end - line.start - 1);
  if (bracket == nullptr) {
    return std::nullopt;
  }
  const std::size_t nameEnd = static_cast<std::size_t>(static_cast<const char*>(bracket) - data);
  return TrimBlanks(text.substr(line.start + 1, nameEnd - line.start - 1));
}

// Where one key of one section stands in a file's text: the first section of
// that name and the first key of that name in it.
struct Location {
  bool sectionFound = false;
  // Just past the line end of the section's last key line, or of its header when
  // it has no keys: where a new key goes.
  std::size_t insertAt = 0;
  bool keyFound = false;
  // The key's raw value: from past "=" and the blanks after it to the line end
  // (a CR before the LF excluded).
  std::size_t valueBegin = 0;
  std::size_t valueEnd = 0;
};

// One pass over the lines of the first section named `section`: calls
// onKey(name, valueBegin, valueEnd) for each of its key lines, in file order,
// until it returns true. The Location tells whether the section was found, where a
// new key would go, and, when onKey stopped the walk, the raw value it stopped at.
template <class OnKey>
Location WalkSection(std::string_view text, std::string_view section, OnKey&& onKey) {
  section = TrimBlanks(section);
  Location found;
  bool inSection = false;
  const char* const data = text.data();
  std::size_t pos = text.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
  const char lineEnd = LineEndOf(text);
  while (pos < text.size()) {
    const TextLine line = LineAt(text, pos, lineEnd);
    pos = line.next;
    if (line.start == line.end) {
      continue;
    }
    const char first = data[line.start];
    if (first == '[') {
      const std::optional<std::string_view> name = SectionHeaderName(text, line);
      if (!name) {
        continue;  // not a section header: kept as it stands, inside the section
      }
      if (inSection) {
        break;  // the first section of the name wins; later ones do not count
      }
      if (EqualsIgnoringAsciiCase(*name, section)) {
        inSection = true;
        found.sectionFound = true;
        found.insertAt = line.next;
      }
      continue;
    }
    if (!inSection || first == ';' || first == '#') {
      continue;
    }
    const void* equals = std::memchr(data + line.start, '=', line.end - line.start);
    if (equals == nullptr) {
      continue;
    }
    const std::size_t equalsAt = static_cast<std::size_t>(static_cast<const char*>(equals) - data);
    found.insertAt = line.next;
    std::size_t valueBegin = equalsAt + 1;
    while (valueBegin < line.end && IsBlank(data[valueBegin])) {
      ++valueBegin;
    }
    if (onKey(TrimBlanks(text.substr(line.start, equalsAt - line.start)), valueBegin, line.end)) {
      found.keyFound = true;
      found.valueBegin = valueBegin;
      found.valueEnd = line.end;
      break;
    }
  }
  return found;
}

// The first key of that name in the first section of that name, or where it
// would go.
Location Locate(std::string_view text, std::string_view section, std::string_view key) {
  key = TrimBlanks(key);
  return WalkSection(text, section, [key](std::string_view name, std::size_t, std::size_t) {
    return EqualsIgnoringAsciiCase(name, key);
  });
}

bool HoldsLineBreak(std::string_view text) {
  return text.find_first_of("\r\n") != std::string_view::npos;
}

// A line end before `at` unless `at` starts a line: a last line without one is
// ended before anything goes after it.
void EndLineBefore(std::string& line, std::string_view text, std::size_t at, char lineEnd) {
  if (at > 0 && text[at - 1] != lineEnd) {
    line.push_back(lineEnd);
  }
}

}  // namespace

std::optional<std::string_view> FindIniValue(std::string_view text, std::string_view section,
                                             std::string_view key) {
  const Location at = Locate(text, section, key);
  if (!at.keyFound) {
    return std::nullopt;
  }
  return DecodeValue(text.substr(at.valueBegin, at.valueEnd - at.valueBegin));
}

std::string IniKeyName(std::string_view key) {
  return LowerCaseAscii(TrimBlanks(key));
}

std::unordered_map<std::string, std::string_view> IniSectionValues(std::string_view text,
                                                                   std::string_view section) {
  std::unordered_map<std::string, std::string_view> values;
  WalkSection(text, section, [&](std::string_view name, std::size_t begin, std::size_t end) {
    values.try_emplace(IniKeyName(name), DecodeValue(text.substr(begin, end - begin)));
    return false;
  });
  return values;
}

std::string_view IniDefault(std::string_view def) {
  while (!def.empty() && IsBlank(def.back())) {
    def.remove_suffix(1);
  }
  return def;
}

bool CanStoreIniWrite(std::string_view text, const IniWrite& write) {
  // In a file whose lines end at CR, a CR in a value would end its line.
  return CanStoreIniWrite(write) &&
         (LineEndOf(text) != '\r' || write.value.find('\r') == std::string_view::npos);
}

bool CanStoreIniWrite(const IniWrite& write) {
  // A value may hold CRs (quoting keeps a last one); only LF ends its line.
  if (HoldsLineBreak(write.section) || HoldsLineBreak(write.key) ||
      write.value.find('\n') != std::string_view::npos) {
    return false;
  }
  if (write.key.find('=') != std::string_view::npos) {
    return false;
  }
  const std::string_view key = TrimBlanks(write.key);
  return key.empty() || (key.front() != '[' && key.front() != ';' && key.front() != '#');
}

void ApplyIniWrite(std::string& text, const IniWrite& write) {
  const Location at = Locate(text, write.section, write.key);
  std::string value;
  if (NeedsQuotes(write.value)) {
    value.reserve(write.value.size() + 2);
    value.push_back('"');
    value.append(write.value);
    value.push_back('"');
  } else {
    value.assign(write.value);
  }
  if (at.keyFound) {
    text.replace(at.valueBegin, at.valueEnd - at.valueBegin, value);
    return;
  }
  const std::size_t insertAt = at.sectionFound ? at.insertAt : text.size();
  const char lineEnd = LineEndOf(text);
  std::string line;
  EndLineBefore(line, text, insertAt, lineEnd);
  if (!at.sectionFound) {
    line.append("[").append(write.section).append("]").push_back(lineEnd);
  }
  line.append(write.key).append("=").append(value).push_back(lineEnd);
  text.insert(insertAt, line);
}

std::optional<std::int32_t> ParseIniInteger(std::string_view text) {
  bool hex = false;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    hex = true;
  } else {
    while (!text.empty() && IsBlank(text.front())) {
      text.remove_prefix(1);
    }
    if (!text.empty() && text.front() == '$') {
      text.remove_prefix(1);
      hex = true;
    }
  }
  if (text.empty()) {
    return std::nullopt;
  }
  const char* const first = text.data();
  const char* const last = first + text.size();
  if (hex) {
    // from_chars would take a sign here; only digits may follow "$".
    if (!std::isxdigit(static_cast<unsigned char>(text.front()))) {
      return std::nullopt;
    }
    std::uint32_t pattern = 0;
    const auto [end, error] = std::from_chars(first, last, pattern, 16);
    return error == std::errc() && end == last ? std::optional(static_cast<std::int32_t>(pattern))
                                               : std::nullopt;
  }
  // from_chars takes "-" but not "+"; "+-5" must still fail.
  const char* digits = first;
  if (*digits == '+') {
    ++digits;
    if (digits == last || *digits == '-') {
      return std::nullopt;
    }
  }
  std::int32_t number = 0;
  const auto [end, error] = std::from_chars(digits, last, number, 10);
  return error == std::errc() && end == last ? std::optional(number) : std::nullopt;
}

}  // namespace orvalo
