// The INI profile functions over real files: value conversions, round trips of
// awkward values, the syntax of hand-edited files, where writes put their lines,
// and the faults of the file system.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QString>
#include <climits>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/fs/Exception.h"
#include "platform/ini/IniFile.h"
#include "tests/settings/IniTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

namespace orvalo {
namespace {

using test::ModeOf;
using test::NamesIn;
using test::ReadFile;
using test::TempDir;
using test::WriteError;
using test::WriteFile;

// GoogleTest builds a new fixture for each test, so each starts in its own folder with no settings
// file. Members are initialised in the order they are declared: path_ needs dir_, and ini_ needs
// path_, so the three must stay in this order.
class IniFileTest : public testing::Test {
 protected:
  TempDir dir_;
  std::string path_ = dir_.File("orvalo23.ini");
  // Made before the file exists. The tests then write, replace and delete the file behind its back
  // and expect the next call to see the change, so nothing read earlier may be answered from
  // memory.
  TIniFile ini_{path_};
};

// ---------------------------------------------------------------------------
// ReadInteger and ReadBool

struct IntegerCase {
  const char* stored;  // the text after "=", as a hand-edited file holds it
  std::int32_t expected;
};

// No row stores this number, so a result of -77 can only be the fallback and never a converted
// value.
constexpr std::int32_t kDefault = -77;

// Decimal text must fit the signed range, while hexadecimal text is taken as a 32-bit pattern. So
// 2147483648 gives the default, but $80000000, the same number, gives INT32_MIN.
TEST_F(IniFileTest, ReadIntegerConvertsOnlyWholeNumbersWithin32Bits) {
  // What counts for hexadecimal is the value, not the number of digits: $000000001 has nine digits
  // and gives 1, while $100000000 needs 33 bits and gives the default. A sign is accepted only in
  // front of decimal digits, so neither -$5 nor $-5 converts.
  const IntegerCase cases[] = {
      {"2", 2},
      {"0x2", 2},
      {"0X2", 2},
      {"$2", 2},
      {"$ff", 255},
      {"$FF", 255},
      {"0xfF", 255},
      {"007", 7},
      {" 7", 7},             // blanks around an unquoted value are not part of it
      {"\" 7\"", 7},         // a leading blank inside the value is allowed
      {"\"7 \"", kDefault},  // a trailing one is not
      {"+5", 5},
      {"-5", -5},
      {"-0", 0},
      {"2147483647", INT32_MAX},
      {"-2147483648", INT32_MIN},
      {"2147483648", kDefault},
      {"-2147483649", kDefault},
      {"99999999999999999999", kDefault},
      {"$7FFFFFFF", INT32_MAX},
      {"$FFFFFFFF", -1},  // the 32-bit pattern
      {"$80000000", INT32_MIN},
      {"$000000001", 1},
      {"$100000000", kDefault},
      {"0x1FFFFFFFF", kDefault},
      {"", kDefault},
      {"2x", kDefault},
      {"0x", kDefault},  // too short to be a prefix: "0" followed by "x"
      {"0X", kDefault},
      {"$", kDefault},
      {"+", kDefault},
      {"-", kDefault},
      {"+-5", kDefault},
      {"--5", kDefault},
      {"-$5", kDefault},
      {"$-5", kDefault},
      {"$+5", kDefault},
      {"0x-5", kDefault},
      {"0x0x5", kDefault},
      {"$ 5", kDefault},
      {"\" 0x2\"", kDefault},  // the prefix counts only at the very start
      {"\" $2\"", 2},
      {"1 2", kDefault},
      {"1.0", kDefault},
      {"yes", kDefault},
      {"$G", kDefault},
  };
  for (const IntegerCase& c : cases) {
    SCOPED_TRACE(std::string("stored: ") + c.stored);
    // Replaces the whole file, so no row can read what the row before it stored.
    WriteFile(path_, std::string("[Options]\nColor=") + c.stored + "\n");
    EXPECT_EQ(ini_.ReadInteger("Options", "Color", kDefault), c.expected);
  }
}

TEST_F(IniFileTest, ReadIntegerGivesTheDefaultForMissingFileSectionOrKey) {
  // Nothing has been written yet, so this read meets a missing file. The next two meet a file
  // without the section, then a section without the key.
  EXPECT_EQ(ini_.ReadInteger("Options", "Color", kDefault), kDefault);
  WriteFile(path_, "[Other]\nColor=3\n");
  // Color exists here, but under [Other]. A search that ignored sections would return 3.
  EXPECT_EQ(ini_.ReadInteger("Options", "Color", kDefault), kDefault);
  WriteFile(path_, "[Options]\nTime=3\n");
  EXPECT_EQ(ini_.ReadInteger("Options", "Color", kDefault), kDefault);
}

TEST_F(IniFileTest, WriteIntegerStoresPlainDecimalText) {
  const std::pair<std::int32_t, const char*> cases[] = {
      {0, "0"}, {25, "25"}, {-1, "-1"}, {INT32_MAX, "2147483647"}, {INT32_MIN, "-2147483648"}};
  for (const auto& [value, text] : cases) {
    SCOPED_TRACE(text);
    // The first pass creates the file and its section, and later passes replace the value.
    // Comparing the whole file afterwards also shows that no second Height line was added.
    ini_.WriteInteger("Options", "Height", value);
    EXPECT_EQ(ReadFile(path_), std::string("[Options]\nHeight=") + text + "\n");
    EXPECT_EQ(ini_.ReadInteger("Options", "Height", kDefault), value);
  }
}

struct BoolCase {
  // An empty string is a different case from nullopt: it stores the line "Sound=" with nothing
  // after the sign, while nullopt leaves the section without the key.
  std::optional<const char*> stored;  // nullopt: no such key
  bool def;
  bool expected;
};

TEST_F(IniFileTest, ReadBoolIsTrueForEveryIntegerButZero) {
  // Text that is no integer, an empty value and a missing key each appear with both defaults. With
  // one default alone, a reader that gave a fixed answer could pass.
  const BoolCase cases[] = {
      {"0", true, false},           {"1", false, true},
      {"2", false, true},           {"-1", false, true},
      {"$0", true, false},          {"0x0", true, false},
      {"-0", true, false},          {"yes", true, true},
      {"yes", false, false},        {"", true, true},
      {"", false, false},           {std::nullopt, true, true},
      {std::nullopt, false, false},
  };
  for (const BoolCase& c : cases) {
    SCOPED_TRACE(std::string("stored: ") + c.stored.value_or("(missing)") +
                 " default: " + (c.def ? "true" : "false"));
    WriteFile(path_, c.stored ? std::string("[Options]\nSound=") + *c.stored + "\n"
                              : std::string("[Options]\n"));
    EXPECT_EQ(ini_.ReadBool("Options", "Sound", c.def), c.expected);
  }
}

TEST_F(IniFileTest, WriteBoolStoresOneOrZero) {
  // Creates the file and the section. The next write finds [Options] there and puts Seq after
  // Sound, which fixes the order of the lines compared below.
  ini_.WriteBool("Options", "Sound", true);
  ini_.WriteBool("Options", "Seq", false);
  EXPECT_EQ(ReadFile(path_), "[Options]\nSound=1\nSeq=0\n");
}

// ---------------------------------------------------------------------------
// Values written and read back

struct RoundTripCase {
  std::string value;
  // Rows that leave this empty still check that the value reads back, just not how it is spelled
  // in the file.
  std::string storedLine;  // how the writer stores it; empty: not checked
};

// Reading strips blanks at both ends and then one pair of matching quotes, so the writer must add
// a pair when either would eat part of the value. "quoted" with its own quotes is stored as
// ""quoted"" and loses only the outer pair. A lone quote or a mismatched pair is no pair to the
// reader and is stored bare.
TEST_F(IniFileTest, EveryValueReadsBackAsWrittenAndIsQuotedOnlyWhenNeeded) {
  const RoundTripCase cases[] = {
      {"Null", "k=Null"},
      {"/home/ann/My Pictures/a b.jpg", "k=/home/ann/My Pictures/a b.jpg"},
      {"", "k="},
      {" ", "k=\" \""},
      {"  leading", "k=\"  leading\""},
      {"trailing  ", "k=\"trailing  \""},
      {"\ttabs\t", "k=\"\ttabs\t\""},
      {"\"quoted\"", "k=\"\"quoted\"\""},
      {"'single'", "k=\"'single'\""},
      {"\"", "k=\""},
      {"'", "k='"},
      {"\"\"", "k=\"\"\"\""},
      {"/a\r", "k=\"/a\r\""},
      {"a\rb", "k=a\rb"},
      {"\r", "k=\"\r\""},
      {"\"mixed'", "k=\"mixed'"},
      {"a\"", "k=a\""},
      {"\"  \"", ""},
      {"a=b=c", "k=a=b=c"},
      {";not a comment", "k=;not a comment"},
      {"#not a comment", "k=#not a comment"},
      {"[x]", "k=[x]"},
      {"x]", "k=x]"},
      {"C:\\Windows\\media\\tada.wav", "k=C:\\Windows\\media\\tada.wav"},
      {"/home/zo\xC3\xAB/Bilder/\xE6\x97\xA5\xE6\x9C\xAC.jpg", ""},
      {"\xFF\xFE raw bytes \x80", ""},
      {"/" + std::string(5000, 'p') + ".jpg", ""},
  };
  for (const RoundTripCase& c : cases) {
    // Cut to 60 bytes so that the value of more than 5000 characters does not flood a failure
    // message.
    SCOPED_TRACE("value: [" + c.value.substr(0, 60) + "]");
    // The key sits between two others, so a replacement that runs too far in either direction
    // damages Name1 or Name2. The old value is there to be replaced, not added to.
    WriteFile(path_, "[JpegConfig]\nName1=Null\nk=old\nName2=keep\n");
    ini_.WriteString("JpegConfig", "k", c.value);
    EXPECT_EQ(ini_.ReadString("JpegConfig", "k", "missing"), c.value);
    EXPECT_EQ(ini_.ReadString("JpegConfig", "Name1", "missing"), "Null");
    EXPECT_EQ(ini_.ReadString("JpegConfig", "Name2", "missing"), "keep");
    if (!c.storedLine.empty()) {
      EXPECT_EQ(ReadFile(path_), "[JpegConfig]\nName1=Null\n" + c.storedLine + "\nName2=keep\n");
    }
  }
}

TEST_F(IniFileTest, ManyAwkwardValuesLiveTogetherInOneFile) {
  // Leading and trailing blanks, a trailing quote or "=", lengths up to 1800 characters.
  std::vector<std::string> values(50);
  // Each divisor switches one feature on its own. For i = 0 the value is "=" and a blank. For i =
  // 15 it is a blank, 555 times 'p', "=" and a blank. For i = 1 it is a blank, 37 times 'b' and a
  // double quote.
  for (std::size_t i = 0; i < values.size(); ++i) {
    values[i]
        .append(i % 2 ? " " : "")
        .append(i * 37, static_cast<char>('a' + i % 26))
        .append(i % 3 ? "\"" : "=")
        .append(i % 5 ? "" : " ");
  }
  for (std::size_t i = 0; i < values.size(); ++i) {
    // Alternating sections make most writes insert into the middle of the file, not at its end.
    // The values are read only after the last write, so damage done to an earlier value by a later
    // write is seen.
    ini_.WriteString(i % 2 ? "WavConfig" : "JpegConfig", "Name" + std::to_string(i), values[i]);
  }
  for (std::size_t i = 0; i < values.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(ini_.ReadString(i % 2 ? "WavConfig" : "JpegConfig", "Name" + std::to_string(i), ""),
              values[i]);
  }
}

// Carriage returns: the one before a line's LF ends the line, any before it are
// part of the value. A write of another key must not eat one of them.
TEST_F(IniFileTest, CarriageReturnsEndingAValueSurviveEveryOtherWrite) {
  struct Case {
    const char* name;
    std::optional<std::string> file;  // nullopt: the value is written first
    std::string value;
  };
  // In the first row three CRs stand before the LF: the last belongs to the line end and two to
  // the value. The third row has no LF after its last line, yet one CR is still taken as part of
  // the line end. In the written rows the writer has to protect every CR, the last one too.
  const Case cases[] = {
      {"LF file", "[S]\nk=v\r\r\r\nz=0\n", "v\r\r"},
      {"CR LF file", "[S]\r\nk=v\r\r\r\nz=0\r\n", "v\r\r"},
      {"last line without LF", "[S]\nz=0\nk=v\r\r\r", "v\r\r"},
      {"written value", std::nullopt, "v\r\r\r"},
      {"written lone CR", std::nullopt, "\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The rows with no file of their own need a clean start, or k would be written into the
    // previous row's file. Removing a file that is not there is no error.
    std::filesystem::remove(path_);
    if (c.file) {
      WriteFile(path_, *c.file);
    } else {
      ini_.WriteString("S", "k", c.value);
    }
    // Several rounds, because a loss of one CR for each rewrite would add up. Each round changes
    // z, or adds it the first time, and then adds a new key under [T], so both replacing and
    // inserting are tried next to k.
    for (int round = 0; round < 3; ++round) {
      ini_.WriteInteger("S", "z", round);
      ini_.WriteInteger("T", "n" + std::to_string(round), round);
      EXPECT_EQ(ini_.ReadString("S", "k", "missing"), c.value) << "round " << round;
      EXPECT_EQ(ini_.ReadInteger("S", "z", -1), round);
    }
  }
}

// Old Mac editors end lines with CR alone: a file with CRs and no LF at all.
TEST_F(IniFileTest, AFileWithCrLineEndsIsReadAndWrittenWithCrLineEnds) {
  // Covers the awkward spots for CR line ends: a blank after a value, an empty line, a comment,
  // and a last line with no CR at all.
  const std::string before =
      "[Options]\rColor=2\rSound = 1 \r\r; note\r[JpegConfig]\rName1=/p/a b.jpg\rName2=Null";
  WriteFile(path_, before);
  EXPECT_EQ(ini_.ReadInteger("Options", "Color", -1), 2);
  EXPECT_TRUE(ini_.ReadBool("Options", "Sound", false));
  const std::string names[] = {"Name1", "Name2", "Name3"};
  // Results come back in the order of the keys asked for, and the default stands in only for the
  // key that is missing.
  EXPECT_EQ(ini_.ReadStrings("JpegConfig", names, "gone"),
            (std::vector<std::string>{"/p/a b.jpg", "Null", "gone"}));

  // A changed value, a new key in a section and a new section, each ended by CR.
  ini_.WriteInteger("Options", "Color", 3);
  // Status has to land right after the last key of [Options], before the empty line and the
  // comment. The line "Sound = 1 " keeps its trailing blank, since only a line whose value is
  // written is changed.
  ini_.WriteBool("Options", "Status", true);
  // Name2=Null was the last line and had no line end, so a CR must be added after it first, or
  // Name3 would become part of its value.
  ini_.WriteString("JpegConfig", "Name3", "/p/c.jpg");
  ini_.WriteString("WavConfig", "Name1", "/s/a.wav");
  EXPECT_EQ(ReadFile(path_),
            "[Options]\rColor=3\rSound = 1 \rStatus=1\r\r; note\r[JpegConfig]\r"
            "Name1=/p/a b.jpg\rName2=Null\rName3=/p/c.jpg\r[WavConfig]\rName1=/s/a.wav\r");
  EXPECT_EQ(ini_.ReadString("WavConfig", "Name1", ""), "/s/a.wav");

  // A CR in a value would end its line there: refused, the file left alone.
  const std::string written = ReadFile(path_);
  // Stored as it is, this text would read back as Color=1 followed by a separate line Height=9.
  EXPECT_EQ(WriteError([&] { ini_.WriteString("Options", "Color", "1\rHeight=9"); }),
            "Unable to write to " + path_);
  EXPECT_EQ(ReadFile(path_), written);

  // One LF makes the lines end at LF again, where a value may hold CRs.
  WriteFile(path_, "[S]\nk=v\r\r\n");
  // The same kind of value that was refused above is accepted now, and without quotes, because the
  // CR stands inside the value and not at its end.
  ini_.WriteString("S", "z", "a\rb");
  EXPECT_EQ(ReadFile(path_), "[S]\nk=v\r\r\nz=a\rb\n");
  EXPECT_EQ(ini_.ReadString("S", "k", ""), "v\r");
}

// Compares one WriteStrings call with the same writes made through WriteString, both from the same
// starting text. The text mixes a byte order mark, CR LF and LF lines, comments, and a last line
// that ends in CR alone.
TEST_F(IniFileTest, AGroupWriteGivesTheSameBytesAsItsWritesOneByOne) {
  const std::string before =
      "\xEF\xBB\xBF; top\r\n[S]\r\nk=v\r\r\nz = 1 \r\n\r\n[T]\nx=1\r\n; end\n[U]\ny=\r";
  // The order matters: the second write creates [V] and the last one has to find it and replace
  // the value. The names "s", "K" and "u" must match S, k and U despite their case, and the value
  // of one blank needs quotes.
  const IniWrite writes[] = {{"S", "z", "2"},    {"V", "v", "new"}, {"T", "y", "3"},
                             {"s", "K", "w"},    {"T", "x", " "},   {"u", "y", "last"},
                             {"V", "v", "again"}};
  WriteFile(path_, before);
  ini_.WriteStrings(writes);
  const std::string group = ReadFile(path_);
  // Puts the starting text back, so that the single writes do not run on top of the group's
  // result.
  WriteFile(path_, before);
  for (const IniWrite& write : writes) {
    ini_.WriteString(write.section, write.key, write.value);
  }
  EXPECT_EQ(ReadFile(path_), group);
  // Equal bytes alone would also pass if both ways were wrong in the same manner, so two of the
  // values are checked by themselves.
  EXPECT_EQ(ini_.ReadString("U", "y", "missing"), "last");
  EXPECT_EQ(ini_.ReadString("S", "k", "missing"), "w");
}

// ---------------------------------------------------------------------------
// Reading hand-edited files

struct ReadCase {
  const char* name;
  std::string file;
  const char* expected;  // ReadString("Options", "Color", "missing")
};

TEST_F(IniFileTest, ReadsHandEditedFiles) {
  // The first match decides, for sections as for keys: a Color in a second [OPTIONS] is not found
  // even when the first one lacks it. A line such as "[broken" has no closing bracket and starts
  // no section, so the key after it still belongs to [Options]. A value begins after the first
  // equals sign, which turns "Color==2=" into "=2=".
  const ReadCase cases[] = {
      {"plain", "[Options]\nColor=2\n", "2"},
      {"blanks around the value", "[Options]\nColor = 2 \n", "2"},
      {"names in other case and blanks", "[ options ]\n  COLOR\t=\t2\n", "2"},
      {"double quotes", "[Options]\nColor=\"2\"\n", "2"},
      {"single quotes", "[Options]\nColor= '2' \n", "2"},
      {"unmatched quotes stay", "[Options]\nColor=\"2'\n", "\"2'"},
      {"only one pair removed", "[Options]\nColor=\"\"2\"\"\n", "\"2\""},
      {"empty value", "[Options]\nColor=\n", ""},
      {"CR LF line ends", "[Options]\r\nSound=1\r\nColor=2\r\n", "2"},
      {"CR LF with blanks", "[Options] \r\nColor = 2 \r\n", "2"},
      {"no line end at the end", "[Options]\nColor=2", "2"},
      {"byte order mark", "\xEF\xBB\xBF[Options]\nColor=2\n", "2"},
      {"first of duplicate keys", "[Options]\nColor=1\ncolor=2\n", "1"},
      {"first of duplicate sections", "[Options]\nSound=1\n[OPTIONS]\nColor=2\n", "missing"},
      {"key in another section", "[Other]\nColor=3\n[Options]\nSound=1\n", "missing"},
      {"key before any section", "Color=3\n[Options]\n", "missing"},
      {"semicolon comment", "[Options]\n;Color=3\n", "missing"},
      {"hash comment", "[Options]\n  # Color=3\n", "missing"},
      {"foreign lines between", "[Options]\nsome text\n\n[broken\nColor=4\n", "4"},
      {"text after the bracket", "[Options] trailing\nColor=5\n", "5"},
      {"value holding equals signs", "[Options]\nColor==2=\n", "=2="},
      {"empty file", "", "missing"},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(path_, c.file);
    EXPECT_EQ(ini_.ReadString("Options", "Color", "missing"), c.expected);
    // A group read of several keys gives each what its own read would.
    const std::string keys[] = {"Color", " COLOR ", "Sound", "Nowhere"};
    const std::vector<std::string> group = ini_.ReadStrings("Options", keys, "missing");
    // Stops the test if the count is wrong, because the loop below indexes group by the positions
    // of keys.
    ASSERT_EQ(group.size(), std::size(keys));
    for (std::size_t i = 0; i < std::size(keys); ++i) {
      EXPECT_EQ(group[i], ini_.ReadString("Options", keys[i], "missing")) << keys[i];
    }
  }
}

// The default is trimmed at its end only: "  lead" keeps its blanks while "abc  \t" becomes "abc".
// The steps below go through every way of missing a key, as each has to give the same trimmed
// default.
TEST_F(IniFileTest, TheDefaultLosesOnlyItsTrailingBlanks) {
  const std::pair<const char*, const char*> cases[] = {
      {" ", ""}, {"", ""}, {"abc  \t", "abc"}, {"  lead", "  lead"}, {"a b ", "a b"}};
  for (const auto& [def, expected] : cases) {
    SCOPED_TRACE(std::string("default: [") + def + "]");
    std::filesystem::remove(path_);
    EXPECT_EQ(ini_.ReadString("JpegConfig", "Name1", def), expected) << "missing file";
    WriteFile(path_, "[Options]\nSound=1\n");
    EXPECT_EQ(ini_.ReadString("JpegConfig", "Name1", def), expected) << "missing section";
    WriteFile(path_, "[JpegConfig]\nName2=x\n");
    EXPECT_EQ(ini_.ReadString("JpegConfig", "Name1", def), expected) << "missing key";
    // Reads the file of the last step, where Name2 exists and Name1 does not, so one call has to
    // return a default and a stored value side by side.
    const std::string keys[] = {"Name1", "Name2"};
    EXPECT_EQ(ini_.ReadStrings("JpegConfig", keys, def), (std::vector<std::string>{expected, "x"}))
        << "group read";
  }
}

// ---------------------------------------------------------------------------
// Where writes go

struct LayoutCase {
  const char* name;
  std::optional<std::string> before;  // nullopt: no file
  const char* section;
  const char* key;
  const char* value;
  std::string after;
};

TEST_F(IniFileTest, WritesChangeOnlyTheirLineAndKeepEverythingElse) {
  // A new key goes right after the section's last key, or after its header if it has none, so
  // blank lines and comments that lead to the next section stay there. A replaced value keeps its
  // line up to the value and its line end, but loses the blanks after it: "  COLOR = 2 " becomes "
  // COLOR = 4". A line added to a file with LFs ends in LF alone, even among CR LF lines.
  const LayoutCase cases[] = {
      {"new file", std::nullopt, "S", "k", "v", "[S]\nk=v\n"},
      {"new section at the end", "[A]\na=1\n", "B", "b", "2", "[A]\na=1\n[B]\nb=2\n"},
      {"new section after a last line without LF", "[A]\na=1", "B", "b", "2",
       "[A]\na=1\n[B]\nb=2\n"},
      {"new key after the section's last key", "[A]\na=1\n\n[B]\nb=1\n", "A", "c", "3",
       "[A]\na=1\nc=3\n\n[B]\nb=1\n"},
      {"new key in a section without keys", "[A]\n[B]\nb=1\n", "A", "a", "1",
       "[A]\na=1\n[B]\nb=1\n"},
      {"new key before a trailing comment", "[A]\na=1\n; about B\n[B]\n", "A", "b", "2",
       "[A]\na=1\nb=2\n; about B\n[B]\n"},
      {"section matched in other case", "[OPTIONS]\n", "Options", "Sound", "1",
       "[OPTIONS]\nSound=1\n"},
      {"value replaced, key spelling and blanks kept",
       "; top\n[options]\n  COLOR = 2 \n; note\ngarbage line\n", "Options", "Color", "4",
       "; top\n[options]\n  COLOR = 4\n; note\ngarbage line\n"},
      {"CR LF line ends kept", "[A]\r\na=1\r\n; c\r\nb=2\r\n", "A", "a", "5",
       "[A]\r\na=5\r\n; c\r\nb=2\r\n"},
      {"new key in a CR LF file", "[A]\r\na=1\r\n[B]\r\n", "A", "c", "3",
       "[A]\r\na=1\r\nc=3\n[B]\r\n"},
      {"new key after a last line without LF", "[A]\na=1", "A", "c", "3", "[A]\na=1\nc=3\n"},
      {"new key after a last header without LF", "[B]\nb=1\n[A]", "A", "a", "1",
       "[B]\nb=1\n[A]\na=1\n"},
      {"first of duplicate sections", "[A]\na=1\n[B]\n[a]\nx=1\n", "A", "x", "2",
       "[A]\na=1\nx=2\n[B]\n[a]\nx=1\n"},
      {"first of duplicate keys", "[A]\nk=1\nK=2\n", "A", "k", "3", "[A]\nk=3\nK=2\n"},
      {"byte order mark kept", "\xEF\xBB\xBF[A]\na=1\n", "A", "a", "2", "\xEF\xBB\xBF[A]\na=2\n"},
      {"key before any section untouched", "k=0\n[A]\n", "A", "k", "1", "k=0\n[A]\nk=1\n"},
      {"comment of the same name untouched", "[A]\n;k=0\n", "A", "k", "1", "[A]\nk=1\n;k=0\n"},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Needed for the row that expects a new file, and so that no row depends on the one before it.
    std::filesystem::remove(path_);
    if (c.before) {
      WriteFile(path_, *c.before);
    }
    ini_.WriteString(c.section, c.key, c.value);
    EXPECT_EQ(ReadFile(path_), c.after);
    // Checks that reader and writer choose the same line, above all when a section or key occurs
    // twice.
    EXPECT_EQ(ini_.ReadString(c.section, c.key, "missing"), c.value);
  }
}

TEST_F(IniFileTest, WriteStringsAppliesItsWritesInOrder) {
  WriteFile(path_, "[A]\na=1\n");
  // Later writes see the effect of earlier ones. The first creates [B], the second adds c after a,
  // the third turns b=1 into b=3, and the last finds a=1 under names in other case and makes it
  // a=4.
  const IniWrite writes[] = {{"B", "b", "1"}, {"A", "c", "2"}, {"B", "b", "3"}, {"a", "A", "4"}};
  ini_.WriteStrings(writes);
  EXPECT_EQ(ReadFile(path_), "[A]\na=4\nc=2\n[B]\nb=3\n");
}

// ---------------------------------------------------------------------------
// Faults

class IniFileFaultTest : public IniFileTest {
 protected:
  std::string Expected() const { return "Unable to write to " + path_; }
};

TEST_F(IniFileFaultTest, AReadOnlyFileIsRefusedAndLeftAlone) {
  // Root passes access() on any file: the refusal must come from the mode bits.
  WriteFile(path_, "[Options]\nStatus=0\n");
  chmod(path_.c_str(), 0444);
  EXPECT_EQ(WriteError([&] { ini_.WriteBool("Options", "Status", true); }), Expected());
  EXPECT_EQ(ReadFile(path_), "[Options]\nStatus=0\n");
  // A writer that replaced the file, or changed its mode to get past the refusal, would show up
  // here.
  EXPECT_EQ(ModeOf(path_), 0444u);
  EXPECT_EQ(ini_.ReadInteger("Options", "Status", -1), 0);
}

// A write with nothing to change must leave the file as it is, but must not report success on a
// file that could not have been written.
TEST_F(IniFileFaultTest, AWriteThatChangesNoByteLeavesTheFileAloneButStillNeedsAWritableFile) {
  const std::string text = "[Options]\nStatus=1\nSeq=1\n";
  struct Case {
    const char* name;
    const char* key;
    const char* value;
    mode_t mode;
    bool fails;
    bool untouched;
  };
  const Case cases[] = {
      {"the value it holds", "Status", "1", 0644, false, true},
      {"a new value", "Status", "0", 0644, false, false},
      {"a new key", "Sound", "0", 0644, false, false},
      {"the value it holds, read-only", "Status", "1", 0444, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(path_);
    WriteFile(path_, text);
    ASSERT_EQ(chmod(path_.c_str(), c.mode), 0);
    // An hour ago, so that a rewrite cannot keep the same time.
    const timespec old[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path_.c_str(), old, 0), 0);
    struct stat before {};
    ASSERT_EQ(stat(path_.c_str(), &before), 0);

    const std::string error = WriteError([&] { ini_.WriteString("Options", c.key, c.value); });
    EXPECT_EQ(error, c.fails ? Expected() : "");
    struct stat after {};
    ASSERT_EQ(stat(path_.c_str(), &after), 0);
    // Two signs are needed: a new inode number shows that another file took this one's place, and
    // a new modification time shows a rewrite in place.
    const bool untouched = after.st_ino == before.st_ino &&
                           after.st_mtim.tv_sec == before.st_mtim.tv_sec &&
                           after.st_mtim.tv_nsec == before.st_mtim.tv_nsec;
    EXPECT_EQ(untouched, c.untouched);
    // The row that fails writes to Status, which still holds its old "1".
    EXPECT_EQ(ini_.ReadString("Options", c.key, "-"), c.fails ? "1" : c.value);
    // Two names are allowed because a lock file may stand beside the settings file.
    EXPECT_TRUE(NamesIn(dir_.Path()).size() <= 2) << "no temporary is left";
  }
}

TEST_F(IniFileFaultTest, AFolderThatTakesNoFilesRefusesANewFile) {
  const std::string folder = dir_.File("locked");
  // Without write permission the folder can take neither the settings file nor a helper file, and
  // the empty listing at the end checks for both.
  ASSERT_EQ(mkdir(folder.c_str(), 0555), 0);
  const std::string path = folder + "/orvalo23.ini";
  TIniFile ini(path);
  EXPECT_EQ(WriteError([&] { ini.WriteString("S", "k", "v"); }), "Unable to write to " + path);
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_TRUE(NamesIn(folder).empty());
}

TEST_F(IniFileFaultTest, AFolderThatTakesNoFilesStillLetsAWritableFileBeRewritten) {
  const std::string folder = dir_.File("locked");
  // The folder starts out writable so that the file can be put in it, and is locked only
  // afterwards.
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  const std::string path = folder + "/orvalo23.ini";
  // The old value is longer on purpose. No second file can be made in this folder, so the text has
  // to be rewritten in place, and a rewrite that did not shorten the file would leave the old tail
  // behind.
  WriteFile(path, "[S]\nk=a long old value that is longer than the new one\nz=1\n");
  chmod(path.c_str(), 0640);
  chmod(folder.c_str(), 0555);
  TIniFile ini(path);
  ini.WriteString("S", "k", "new");
  // The first write makes the file shorter and this one makes it longer again, so both directions
  // are covered.
  ini.WriteString("S", "n", "added");
  EXPECT_EQ(ReadFile(path), "[S]\nk=new\nz=1\nn=added\n");
  EXPECT_EQ(ModeOf(path), 0640u);
  EXPECT_EQ(NamesIn(folder), std::vector<std::string>{"orvalo23.ini"});
}

TEST_F(IniFileFaultTest, SomethingElseInPlaceOfTheFileReadsAsMissingAndRefusesWrites) {
  // A FIFO is the harder case: a plain blocking open for reading waits until some process opens it
  // for writing, so code that opened it without care would hang here and not fail.
  const std::pair<const char*, std::function<void(const std::string&)>> cases[] = {
      {"directory", [](const std::string& p) { ASSERT_EQ(mkdir(p.c_str(), 0755), 0); }},
      {"FIFO", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); }},
  };
  for (const auto& [name, make] : cases) {
    SCOPED_TRACE(name);
    std::filesystem::remove_all(path_);
    make(path_);
    // The result is empty because the default of one blank loses its trailing blank, just as it
    // does for a missing file.
    EXPECT_EQ(ini_.ReadString("JpegConfig", "Name1", " "), "");
    EXPECT_EQ(ini_.ReadInteger("Options", "Color", -1), -1);
    EXPECT_EQ(WriteError([&] { ini_.WriteString("Options", "Status", "1"); }), Expected());
  }
}

// The earlier keys must not come back: a writer that kept the old contents in memory would restore
// Name1 and Color along with Name3.
TEST_F(IniFileFaultTest, AFileDeletedBetweenWritesComesBackWithTheNextKeyAlone) {
  ini_.WriteString("JpegConfig", "Name1", "/a.jpg");
  ini_.WriteString("Options", "Color", "2");
  ASSERT_EQ(unlink(path_.c_str()), 0);
  ini_.WriteString("WavConfig", "Name3", "/b.wav");
  EXPECT_EQ(ReadFile(path_), "[WavConfig]\nName3=/b.wav\n");
}

TEST_F(IniFileFaultTest, ASymbolicLinkIsFollowedAndStaysALink) {
  const std::string real = dir_.File("real");
  ASSERT_EQ(mkdir(real.c_str(), 0755), 0);
  const std::string target = real + "/settings.ini";
  WriteFile(target, "[Options]\nColor=1\n");
  // A relative link is resolved from the folder that holds the link, not from the working
  // directory of the process.
  const std::pair<const char*, std::string> links[] = {{"absolute", target},
                                                       {"relative", "real/settings.ini"}};
  for (const auto& [name, linkText] : links) {
    SCOPED_TRACE(name);
    std::filesystem::remove(path_);
    ASSERT_EQ(symlink(linkText.c_str(), path_.c_str()), 0);
    // The row's name serves as the value, so each pass really changes the target and cannot pass
    // on what the previous one left.
    ini_.WriteString("Options", "Color", name);
    // Renaming a new file onto path_ would replace the link itself with a regular file, so the
    // link has to be resolved before anything is replaced.
    EXPECT_TRUE(std::filesystem::is_symlink(path_));
    EXPECT_EQ(ReadFile(target), std::string("[Options]\nColor=") + name + "\n");
    EXPECT_EQ(ini_.ReadString("Options", "Color", ""), name);
  }
  // Nothing is left in the link's folder but the link.
  EXPECT_EQ(NamesIn(dir_.Path()), (std::vector<std::string>{"orvalo23.ini", "real"}));
}

// A link leads a write only to a regular file of this user's that exists: never
// to a file, a lock or a folder that the write would make where the link points.
TEST_F(IniFileFaultTest, ALinkToAnythingButAnExistingFileOfTheUsersIsRefused) {
  const std::string elsewhere = dir_.File("elsewhere");
  ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
  const std::pair<const char*, std::string> links[] = {
      {"dangling, into a folder there is", elsewhere + "/x.ini"},
      {"dangling, into a missing folder", dir_.File("X/x.ini")},
      {"to a folder", elsewhere},
      {"relative and dangling", "elsewhere/y.ini"},
  };
  for (const auto& [name, target] : links) {
    SCOPED_TRACE(name);
    std::filesystem::remove(path_);
    ASSERT_EQ(symlink(target.c_str(), path_.c_str()), 0);
    // Taken after the link is made, so any difference found later comes from the refused write
    // alone.
    const std::vector<std::string> before = test::TreeOf(dir_.Path());
    EXPECT_EQ(WriteError([&] { ini_.WriteString("S", "k", "v"); }), Expected());
    EXPECT_EQ(test::TreeOf(dir_.Path()), before);
  }
}

TEST_F(IniFileFaultTest, AWriteKeepsTheFilesPermissionsAndOwner) {
  WriteFile(path_, "[S]\nk=1\n");
  // The modes 0664 and 0606 include write bits that a common umask of 022 would clear, so a
  // replacement file gets them only if its mode is set explicitly.
  for (const mode_t mode : {0600u, 0640u, 0664u, 0606u}) {
    SCOPED_TRACE(mode);
    chmod(path_.c_str(), mode);
    // The mode doubles as a value that differs in each pass. A repeated value would change no
    // byte, the file would be left alone, and nothing would be tested.
    ini_.WriteString("S", "k", std::to_string(mode));
    EXPECT_EQ(ModeOf(path_), mode);
  }
  // Only root may give a file to another user, so this part is skipped for everyone else.
  if (geteuid() == 0) {
    // Root writing another user's file must not take it over.
    ASSERT_EQ(chown(path_.c_str(), 4321, 4322), 0);
    ini_.WriteString("S", "k", "owned");
    struct stat info {};
    ASSERT_EQ(stat(path_.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 4321u);
    EXPECT_EQ(info.st_gid, 4322u);
  }
}

TEST_F(IniFileFaultTest, ANewFileIsPrivateAndOnlyAMissingLeafFolderIsCreated) {
  const std::string path = dir_.File("a/orvalo23.ini");
  TIniFile ini(path);
  ini.WriteString("S", "k", "v");
  EXPECT_EQ(ReadFile(path), "[S]\nk=v\n");
  EXPECT_EQ(ModeOf(path), 0600u);
  // The mask keeps the bits of group and others, none of which may be set on the folder that was
  // created.
  EXPECT_EQ(ModeOf(dir_.File("a")) & 0077, 0u);
  // A folder whose parent is missing is not made, nor its parent.
  TIniFile deeper(dir_.File("b/c/orvalo23.ini"));
  // Two levels are missing here, b and c. Only the last one may be created, so the write fails,
  // and it must not leave b behind either.
  EXPECT_EQ(WriteError([&] { deeper.WriteString("S", "k", "v"); }),
            "Unable to write to " + deeper.FileName());
  EXPECT_FALSE(std::filesystem::exists(dir_.File("b")));
}

struct RefusedCase {
  const char* name;
  IniWrite write;
};

// A settings file is some kilobytes. One far larger (here sparse, its text at the
// start) is not read at all: reads give defaults, writes fail, the file stays, and
// the log says so once.
TEST_F(IniFileFaultTest, AFileTooLargeForSettingsIsNeitherReadNorWritten) {
  struct Case {
    const char* name;
    off_t size;
    bool readable;
  };
  // The limit itself is still allowed: 4194304 bytes are read and 4194305 are not.
  const Case cases[] = {
      {"4 MiB", off_t{4} << 20, true},
      {"4 MiB and a byte", (off_t{4} << 20) + 1, false},
      {"1 GiB", off_t{1} << 30, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir_.File(std::string(c.name) + ".ini");
    WriteFile(path, "[Options]\nColor=2\n[JpegConfig]\nName1=/a.jpg\n");
    // Extending a file this way fills it with zero bytes. The text ends in LF, so the zeros form a
    // line of their own and do not join the value of Name1.
    ASSERT_EQ(truncate(path.c_str(), c.size), 0);
    TIniFile ini(path);
    // A new capture for each row, in place before the first read, so that the messages counted
    // below belong to this row alone.
    test::LogCapture log;
    // Six reads in all through one object. A message for each of them would fail the count of one
    // below.
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(ini.ReadInteger("Options", "Color", -1), c.readable ? 2 : -1);
      const std::string keys[] = {"Name1"};
      EXPECT_EQ(ini.ReadStrings("JpegConfig", keys, "none"),
                std::vector<std::string>{c.readable ? "/a.jpg" : "none"});
    }
    if (c.readable) {
      EXPECT_TRUE(log.Of("orvalo.settings").empty());
      continue;
    }
    // The size is asserted first because the next check uses the first entry.
    ASSERT_EQ(log.Of("orvalo.settings").size(), 1u);
    EXPECT_NE(log.Of("orvalo.settings")[0].find(path + ": it is larger than 4 MiB"),
              std::string::npos);
    struct stat before {};
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    EXPECT_EQ(WriteError([&] { ini.WriteBool("Options", "Status", true); }),
              "Unable to write to " + path);
    struct stat after {};
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_size, c.size);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    // The file is mostly a hole, so a copy that wrote out its zeros would take up more blocks even
    // though the size stayed the same.
    EXPECT_EQ(after.st_blocks, before.st_blocks);
  }
}

TEST_F(IniFileFaultTest, WritesThatCouldNotBeReadBackAreRefusedWithTheFileUnchanged) {
  // Each row would read back as something else. The first would leave Name1=/a and a new line
  // Name2=/b, and a key "Color=1" would be split at its equals sign into the key Color and a value
  // starting with 1.
  const RefusedCase cases[] = {
      {"LF in the value", {"JpegConfig", "Name1", "/a\nName2=/b"}},
      {"CR LF in the value", {"JpegConfig", "Name1", "a\r\n[Options]"}},
      {"LF in the key", {"JpegConfig", "Name1\nName2", "x"}},
      {"CR in the section", {"Jpeg\rConfig", "Name1", "x"}},
      {"LF in the section", {"JpegConfig]\n[Options", "Color", "1"}},
      {"equals sign in the key", {"Options", "Color=1", "x"}},
      {"key opening a section", {"Options", "[JpegConfig]", "x"}},
      {"key starting a comment", {"Options", ";Color", "x"}},
      {"key starting a hash comment", {"Options", " #Color", "x"}},
  };
  const std::string before = "[Options]\nColor=4\n[JpegConfig]\nName1=Null\nName2=Null\n";
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(path_, before);
    EXPECT_EQ(WriteError([&] { ini_.WriteString(c.write.section, c.write.key, c.write.value); }),
              Expected());
    EXPECT_EQ(ReadFile(path_), before);
  }
  // A refused write in a group stops the whole group, the valid writes before it too.
  const IniWrite group[] = {{"Options", "Color", "2"}, {"JpegConfig", "Name1", "a\nb"}};
  EXPECT_EQ(WriteError([&] { ini_.WriteStrings(group); }), Expected());
  EXPECT_EQ(ReadFile(path_), before);
}

TEST_F(IniFileFaultTest, NoTemporaryFileIsLeftBehind) {
  ini_.WriteString("S", "k", "v");
  // The message is not looked at, since other tests check it. What matters is what a successful, a
  // refused and a read-only write leave in the folder.
  WriteError([&] { ini_.WriteString("S", "k", "a\nb"); });
  chmod(path_.c_str(), 0444);
  WriteError([&] { ini_.WriteString("S", "k", "w"); });
  EXPECT_EQ(NamesIn(dir_.Path()), (std::vector<std::string>{"orvalo23.ini", "orvalo23.ini.lock"}));
}

}  // namespace
}  // namespace orvalo
