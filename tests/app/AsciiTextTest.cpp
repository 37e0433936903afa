// ASCII letter case and file extensions, which the role argument, the settings
// file, the picture readers' choice and the sound player's choice all rely on.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/fs/AsciiText.h"

namespace orvalo {
namespace {

TEST(AsciiTextTest, OnlyTheAsciiLettersChangeCase) {
  const struct {
    std::string_view text;
    std::string_view upper;
    std::string_view lower;
  } cases[] = {
      {"/c:abz{}", "/C:ABZ{}", "/c:abz{}"},
      {"MiXeD.JpG", "MIXED.JPG", "mixed.jpg"},
      // The neighbours of the letter ranges stay: "@" "[" "`" "{".
      {"@[`{", "@[`{", "@[`{"},
      // UTF-8 bytes stay as they are: "é", the long s, the dotted capital I.
      {"\xc3\xa9t\xc3\xa9", "\xc3\xa9T\xc3\xa9", "\xc3\xa9t\xc3\xa9"},
      {"/\xc5\xbf", "/\xc5\xbf", "/\xc5\xbf"},
      {"\xc4\xb0I", "\xc4\xb0I", "\xc4\xb0i"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    EXPECT_EQ(UpperCaseAscii(c.text), c.upper);
    EXPECT_EQ(LowerCaseAscii(c.text), c.lower);
    EXPECT_TRUE(EqualsIgnoringAsciiCase(c.upper, c.lower));
  }
}

TEST(AsciiTextTest, ComparingIgnoresTheAsciiCaseAlone) {
  const struct {
    std::string_view a;
    std::string_view b;
    bool equal;
  } cases[] = {
      {"JpegConfig", "JPEGCONFIG", true},
      {"Name1", "name1", true},
      {"Name1", "Name10", false},
      {"", "", true},
      {"\xc3\xa9", "\xc3\x89", false},  // "é" and "É" are not ASCII letters
      {"[", "{", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + std::string(c.b));
    EXPECT_EQ(EqualsIgnoringAsciiCase(c.a, c.b), c.equal);
  }
}

TEST(AsciiTextTest, TheExtensionIsTakenFromTheLastPartOnly) {
  constexpr auto kSlash = PathSeparators::Slash;
  constexpr auto kAll = PathSeparators::SlashBackslashColon;
  const struct {
    std::string_view path;
    std::string_view slashRule;
    std::string_view oldRule;
  } cases[] = {
      {"/home/me/photo.JPG", "JPG", "JPG"},
      {"/home/me/archive.tar.bmp", "bmp", "bmp"},
      {"/home/me/noextension", "", ""},
      {"/home/me/trailing.", "", ""},
      {"/home/me/.hidden", "hidden", "hidden"},
      {"/home/me.d/photo", "", ""},
      // A backslash or a colon is part of a Linux file name, but the rule for
      // choices made from the extension ends the folder part there.
      {"/home/me/a.bmp\\photo", "bmp\\photo", ""},
      {"/home/me/a.wav:1", "wav:1", ""},
      {"C:\\pics\\sunset.jpeg", "jpeg", "jpeg"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path));
    EXPECT_EQ(FileExtension(c.path, kSlash), c.slashRule);
    EXPECT_EQ(FileExtension(c.path, kAll), c.oldRule);
  }
}

}  // namespace
}  // namespace orvalo
