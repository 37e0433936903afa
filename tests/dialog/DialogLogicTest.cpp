// The settings dialog's logic that needs no window: the free-slot choice, the
// removal search over the file, the option codes, and the filter conversion.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <sstream>

#include "platform/dialogs/OpenDialog.h"
#include "platform/files/FolderScan.h"
#include "platform/fs/Exception.h"
#include "platform/ini/IniFile.h"
#include "platform/picture/PictureFormat.h"
#include "tests/support/TempDir.h"
#include "usave2/DialogOptions.h"
#include "usave2/FileFilters.h"
#include "usave2/SlotList.h"

namespace orvalo {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Starts each table case with the free marker in every slot, so a case only lists the slots it
// changes. The marker has to be written explicitly because an empty string counts as a taken slot,
// as the case with slots 1 and 2 blank shows.
SlotCopy AllNull() {
  SlotCopy copy;
  copy.Fill(kNullSlot);
  return copy;
}

TEST(LowestFreeSlot, TakesTheLowestExactNull) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, std::string>> filled;  // slots set to a value other than "Null"
    std::optional<int> expected;
  };
  // Slots are numbered from 1. The strict bound stops one short of kSlotCount, leaving the last
  // slot at the marker; the literal 200 expected for it also pins the value of kSlotCount, so
  // changing that constant fails this case.
  std::vector<std::pair<int, std::string>> allButLast;
  for (int slot = 1; slot < kSlotCount; ++slot) {
    allButLast.emplace_back(slot, "/p/" + std::to_string(slot) + ".jpg");
  }
  std::vector<std::pair<int, std::string>> all = allButLast;
  all.emplace_back(kSlotCount, "/p/last.jpg");
  const Case cases[] = {
      {"empty list", {}, 1},
      {"slots 1 to 3 filled", {{1, "/a.jpg"}, {2, "/b.jpg"}, {3, "/c.jpg"}}, 4},
      {"a gap at 2", {{1, "/a.jpg"}, {3, "/c.jpg"}}, 2},
      {"null in another case is an entry", {{1, "null"}, {2, "NULL"}, {3, "Null "}}, 4},
      {"an empty value is an entry", {{1, ""}, {2, " "}}, 3},
      {"only the last slot free", allButLast, 200},
      {"every slot taken", all, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh copy for each case keeps one case's entries from taking slots in the next.
    SlotCopy copy = AllNull();
    for (const auto& [slot, value] : c.filled) {
      copy[slot] = value;
    }
    EXPECT_EQ(LowestFreeSlot(copy), c.expected);
  }
}

// Gives each test its own folder and a settings path in it, but no file: a test that needs one
// writes it. dir_ must stay declared before path_, since members are initialised in declaration
// order and path_ is computed from dir_.
class SlotFile : public ::testing::Test {
 protected:
  TempDir dir_;
  std::string path_ = dir_.File("orvalo23.ini");
};

// The search compares whole values exactly and returns the lowest matching slot of the one section
// asked for. With a.jpg in slots 2 and 4 the answer is 2; b.jpg is slot 3 among the pictures but
// slot 1 among the sounds. Name1 to Name5 exist, so searching for an empty text stops at 6, where
// the missing key reads as empty.
TEST_F(SlotFile, FindsTheFirstSlotHoldingExactlyTheText) {
  WriteFile(path_,
            "[Options]\nSound=1\n"
            "[JpegConfig]\nName1=Null\nName2=/home/u/Pics/a.jpg\nName3=/home/u/Pics/b.jpg\n"
            "Name4=/home/u/Pics/a.jpg\nName5=null\n"
            "[WavConfig]\nName1=/home/u/Pics/b.jpg\n");
  const TIniFile ini(path_);
  struct Case {
    const char* name;
    const char* section;
    std::string text;
    std::optional<int> expected;
  };
  const Case cases[] = {
      {"an entry", kJpegConfig, "/home/u/Pics/b.jpg", 3},
      {"a twin entry frees the lower slot", kJpegConfig, "/home/u/Pics/a.jpg", 2},
      {"letter case differs", kJpegConfig, "/home/u/pics/a.jpg", std::nullopt},
      {"a lower-case null is an entry", kJpegConfig, "null", 5},
      {"the sections are separate lists", kWavConfig, "/home/u/Pics/b.jpg", 1},
      {"not in the section", kWavConfig, "/home/u/Pics/a.jpg", std::nullopt},
      {"an empty entry is the first missing key", kJpegConfig, "", 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FindSlotInFile(ini, c.section, c.text), c.expected);
  }
}

TEST_F(SlotFile, FindsNothingWhenTheFileIsGone) {
  const TIniFile ini(path_);
  EXPECT_EQ(FindSlotInFile(ini, kJpegConfig, "/home/u/Pics/a.jpg"), std::nullopt);
  EXPECT_FALSE(SettingsFileExists(path_)) << "the search must not create the file";
}

// Each key falls back on its own when it is missing, not an integer or out of range, leaving the
// others as read. "2x" is rejected whole, not read as 2, while 0x2 and $3 are accepted as
// hexadecimal. Sizes have a lower limit of 25 but no upper one: 24 becomes 25 and 5000 stays. The
// Status and Repeat lines do not affect the result.
TEST_F(SlotFile, ReadsTheOptionsWithTheReadersFallBacks) {
  struct Case {
    const char* name;
    std::string options;  // the lines of section Options
    DialogOptions expected;
  };
  // Height comes before width here, and both are plain ints, so swapped arguments would still
  // compile. The case with 300 and 400 is the one that tells the two apart.
  const auto make = [](bool sound, bool seq, ColorSet color, DisplayMode mode, int delay,
                       int height, int width) {
    DialogOptions o;
    o.soundOn = sound;
    o.inOrder = seq;
    o.colorSet = color;
    o.displayMode = mode;
    o.delayCode = delay;
    o.heightPx = height;
    o.widthPx = width;
    return o;
  };
  const Case cases[] = {
      {"every key missing", "",
       make(true, true, ColorSet::BlackOnly, DisplayMode::CustomSize, 4, 25, 25)},
      {"the dialog's default set (no Seq)",
       "Sound=0\nStatus=0\nRepeat=0\nTime=2\nColor=4\nPicdis=4\nHeight=25\nWidth=25\n",
       make(false, true, ColorSet::BlackOnly, DisplayMode::Tiled, 2, 25, 25)},
      {"all first codes", "Sound=1\nSeq=0\nColor=1\nPicdis=1\nTime=1\nHeight=300\nWidth=400\n",
       make(true, false, ColorSet::BlackGraySilverWhite, DisplayMode::StretchFull, 1, 300, 400)},
      {"codes out of range", "Color=0\nPicdis=9\nTime=7\n",
       make(true, true, ColorSet::BlackOnly, DisplayMode::CustomSize, 4, 25, 25)},
      {"negative codes", "Color=-1\nPicdis=-3\nTime=0\n",
       make(true, true, ColorSet::BlackOnly, DisplayMode::CustomSize, 4, 25, 25)},
      {"hexadecimal codes", "Color=0x2\nPicdis=$3\nTime=3\n",
       make(true, true, ColorSet::NavyBlackPurpleMaroon, DisplayMode::PicInPic, 3, 25, 25)},
      {"no integer", "Sound=yes\nSeq=yes\nColor=2x\nHeight=big\n",
       make(true, true, ColorSet::BlackOnly, DisplayMode::CustomSize, 4, 25, 25)},
      {"sizes below 25", "Height=10\nWidth=24\n",
       make(true, true, ColorSet::BlackOnly, DisplayMode::CustomSize, 4, 25, 25)},
      {"sizes 0 and -1", "Height=0\nWidth=-1\n",
       make(true, true, ColorSet::BlackOnly, DisplayMode::CustomSize, 4, 25, 25)},
      {"sizes 25 and beyond any screen", "Height=5000\nWidth=25\n",
       make(true, true, ColorSet::BlackOnly, DisplayMode::CustomSize, 4, 5000, 25)},
      {"flag 2 is true", "Sound=2\nSeq=2\n",
       make(true, true, ColorSet::BlackOnly, DisplayMode::CustomSize, 4, 25, 25)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(path_, "[Options]\n" + c.options);
    EXPECT_EQ(ReadDialogOptions(TIniFile(path_)), c.expected);
  }
}

// The Options lines of the file, in file order.
std::vector<std::string> OptionLines(const std::string& path) {
  // Works on the raw text instead of going through TIniFile, so that the order of the lines and
  // any key left out stay visible to the tests.
  std::istringstream in(ReadFile(path));
  std::vector<std::string> lines;
  std::string line;
  bool inOptions = false;
  while (std::getline(in, line)) {
    // Every header line sets the flag anew: "[Options]" turns collecting on and any other header
    // turns it off. Lines before the first header are skipped.
    if (!line.empty() && line[0] == '[') {
      inOptions = line == "[Options]";
    } else if (inOptions && !line.empty()) {
      lines.push_back(line);
    }
  }
  return lines;
}

TEST_F(SlotFile, WritesTheOptionsInSequenceWithTheirFallBacks) {
  DialogOptions chosen;
  chosen.soundOn = true;
  chosen.inOrder = false;
  chosen.colorSet = ColorSet::GreenAquaFuchsiaYellow;
  chosen.displayMode = DisplayMode::DefaultSize;
  chosen.delayCode = 3;
  chosen.heightPx = 5000;
  chosen.widthPx = 25;
  {
    // The inner block destroys the TIniFile before the file is read back, so the check sees what
    // is on disk once the writer is gone.
    TIniFile ini(path_);
    WriteDialogOptions(ini, chosen);
  }
  // The file did not exist before, so this order is the order of the writes. It also fixes the
  // codes: GreenAquaFuchsiaYellow is 3 and DefaultSize is 2.
  EXPECT_THAT(OptionLines(path_), ::testing::ElementsAre("Sound=1", "Seq=0", "Color=3", "Picdis=2",
                                                         "Time=3", "Height=5000", "Width=25"));

  // Nothing chosen (creation failed before choosing): Color and Time fall back to 4,
  // Picdis, having no fall-back, is left as the file has it.
  WriteFile(path_, "[Options]\nPicdis=1\n");
  {
    TIniFile ini(path_);
    WriteDialogOptions(ini, DialogOptions{});
  }
  // Picdis keeps its place as an existing line and the other keys follow it. A default
  // DialogOptions writes both flags as 0, whereas reading a file without those keys gives true, so
  // the two kinds of default are not interchangeable.
  EXPECT_THAT(OptionLines(path_), ::testing::ElementsAre("Picdis=1", "Sound=0", "Seq=0", "Color=4",
                                                         "Time=4", "Height=25", "Width=25"));
}

TEST_F(SlotFile, AReadOnlyFileFailsAtTheFirstOptionWrite) {
  const std::string before = "[Options]\nSound=1\n";
  WriteFile(path_, before);
  chmod(path_.c_str(), 0444);
  // Constructed outside the try block: opening a read-only file must succeed, and the error has to
  // come from the first write. The mode is changed only after the starting text is in place.
  TIniFile ini(path_);
  try {
    WriteDialogOptions(ini, DialogOptions{});
    // FAIL returns from the test, so it is reached only if no exception was thrown.
    FAIL() << "the write should fail";
  } catch (const Exception& error) {
    EXPECT_EQ(std::string(error.what()), "Unable to write to " + path_);
  }
  // The contents must be unchanged, which rules out a partly written set of options.
  EXPECT_EQ(ReadFile(path_), before);
}

// The old notation alternates description and pattern, separated by bars. The description is kept
// whole, so a pattern it already names appears twice in the result. Semicolons between patterns
// become spaces, and *.* becomes *, because as a glob *.* would miss names without a dot. A
// description with no pattern also gets *.
TEST(NameFilters, TurnTheOldFilterNotationIntoQtNameFilters) {
  struct Case {
    const char* filter;
    QStringList expected;
  };
  const Case cases[] = {
      {"jpeg (*.jpg)|*.jpg|bitmap (*.bmp)|*.bmp",
       {"jpeg (*.jpg) (*.jpg)", "bitmap (*.bmp) (*.bmp)"}},
      {"wav (*.wav);midi (*.mid)|*.wav;*.mid", {"wav (*.wav);midi (*.mid) (*.wav *.mid)"}},
      {"All|*.*", {"All (*.*)"}},
      {"no pattern", {"no pattern (*)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter);
    EXPECT_EQ(NameFiltersFromFilter(QString::fromLatin1(c.filter)), c.expected);
  }
}

// The patterns of each entry of a filter, as the file dialog gets them.
std::vector<QStringList> EntryPatterns(const QString& filter) {
  std::vector<QStringList> entries;
  const QStringList parts = filter.split(QLatin1Char('|'));
  // Patterns sit at the odd positions: "A|*.a;*.b|C|*.c" gives {*.a, *.b} and then {*.c}. A
  // trailing description without a pattern adds no entry.
  for (qsizetype i = 1; i < parts.size(); i += 2) {
    entries.push_back(parts[i].split(QLatin1Char(';')));
  }
  return entries;
}

QStringList Descriptions(const QString& filter) {
  QStringList texts;
  const QStringList parts = filter.split(QLatin1Char('|'));
  // Descriptions are the even positions of the same split, so index n here and in EntryPatterns
  // means the same entry.
  for (qsizetype i = 0; i < parts.size(); i += 2) {
    texts << parts[i];
  }
  return texts;
}

// The names mix upper and lower case because matching must ignore case, and a.jpgx checks that a
// pattern has to cover the whole name.
TEST(FileFilters, TheFirstEntryListsEveryKindThenTheDesignedTextsComeFirst) {
  struct Case {
    const char* name;
    QString filter;
    QStringList leading;  // the first entries' texts
    QStringList listedFirst;
    QStringList notListed;
  };
  const Case cases[] = {
      {"pictures",
       PictureFilter(),
       {"All pictures", "jpeg (*.jpg)", "bitmap (*.bmp)"},
       {"IMG_1.JPG", "a.jpeg", "b.bmp", "shot.PNG", "phone.HEIC", "c.heif", "web.webp", "new.avif",
        "anim.gif"},
       {"notes.txt", "song.wav", "a.jpgx"}},
      {"sounds",
       SoundFilter(),
       {"All sound files", "wav (*.wav);midi (*.mid)", "mp3 (*.mp3)"},
       {"song.WAV", "tune.mid", "tune.MIDI", "a.mp3", "b.flac", "c.ogg", "d.oga", "e.opus"},
       {"a.jpg", "notes.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QStringList texts = Descriptions(c.filter);
    // Compares only the leading entries, so further kinds may follow them without changing this
    // test.
    EXPECT_EQ(texts.mid(0, c.leading.size()), c.leading);
    const std::vector<QStringList> patterns = EntryPatterns(c.filter);
    ASSERT_FALSE(patterns.empty());
    for (const QString& name : c.listedFirst) {
      EXPECT_TRUE(QDir::match(patterns[0], name)) << name.toStdString();
    }
    for (const QString& name : c.notListed) {
      EXPECT_FALSE(QDir::match(patterns[0], name)) << name.toStdString();
    }
  }
}

// A kind added to the readers' or the player's list appears in the dialogs
// without more: in the first entry and in an entry of its own.
TEST(FileFilters, EveryKindReadOrPlayedHasItsEntryAndIsInTheFirst) {
  // Generic over the list of kinds, needing only that each has extensions usable as string views.
  // A failed ASSERT leaves just this lambda, so the sounds are still checked when the pictures
  // fail.
  const auto check = [](const QString& filter, const auto& kinds) {
    const std::vector<QStringList> patterns = EntryPatterns(filter);
    // Needed before patterns[0] and begin() + 1 are used below.
    ASSERT_GT(patterns.size(), 1u);
    for (const auto& kind : kinds) {
      for (std::string_view extension : kind.extensions) {
        const QString name =
            QStringLiteral("file.") + QString::fromLatin1(extension.data(), extension.size());
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(QDir::match(patterns[0], name));
        // Counting starts after the first entry, which lists every kind. The result must be
        // exactly 1: 0 would mean a kind without its own entry, 2 an extension offered under two
        // entries.
        const auto own = std::count_if(patterns.begin() + 1, patterns.end(),
                                       [&](const QStringList& p) { return QDir::match(p, name); });
        EXPECT_EQ(own, 1);
      }
    }
  };
  check(PictureFilter(), PictureKinds());
  check(SoundFilter(), SoundFileKinds());
}

}  // namespace
}  // namespace orvalo
