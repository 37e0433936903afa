// The saver's read of the settings file: the options with their fall-backs, and
// the one-pass scan of both slot lists that keeps only existing files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QString>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"
#include "usave1/SaverSettings.h"

namespace orvalo {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// A slot as the test lists it: a file that exists, one that does not, or a value
// written as it stands ("Null", "null", ...). Slots not listed have no key.
struct Slot {
  enum Kind { Existing, Gone, Literal } kind;
  // A name inside the test's directory for Existing and Gone; for Literal, the exact text after
  // the equals sign.
  std::string text;
};
// Creates nothing yet: the file is written when WriteSettings reaches the slot.
Slot Existing(const std::string& name) {
  return {Slot::Existing, name};
}
// Relies on nothing having created the name before. The cases of one test share a directory, so a
// Gone name must not be an Existing one in an earlier case.
Slot Gone(const std::string& name) {
  return {Slot::Gone, name};
}
Slot Value(const std::string& text) {
  return {Slot::Literal, text};
}

// GoogleTest builds a new fixture for each test, so directory and state start fresh there. Cases
// looped over inside one test share both, which is why most loops reset state_ themselves.
class SaverSettingsTest : public testing::Test {
 protected:
  std::string PathOf(const Slot& slot) const {
    return slot.kind == Slot::Literal ? slot.text : dir_.File(slot.text);
  }

  // Writes the settings file: `options` as the Options section, then both lists;
  // slots past the end of a list hold "Null", and an empty optional has no key.
  void WriteSettings(const std::string& options, const std::vector<std::optional<Slot>>& pictures,
                     const std::vector<std::optional<Slot>>& sounds) {
    // `options` must be empty or end with a newline, or the next section header would land on its
    // last line.
    std::string text = "[Options]\n" + options;
    const auto section = [&](const char* name, const std::vector<std::optional<Slot>>& listed) {
      text += std::string("[") + name + "]\n";
      for (std::size_t i = 0; i < listed.size(); ++i) {
        if (!listed[i]) {
          // The slot number still moves on: {Null, no key} writes Name1, leaves out Name2 and goes
          // on with Name3.
          continue;
        }
        if (listed[i]->kind == Slot::Existing) {
          // One byte will do, since the read looks at whether the file exists and not at what it
          // holds.
          WriteFile(PathOf(*listed[i]), "x");
        }
        text += "Name" + std::to_string(i + 1) + "=" + PathOf(*listed[i]) + "\n";
      }
      // A slot without a key counts as a missing file, so a short list has to be filled up with
      // "Null" to slot 200 or the read would stop at its end.
      for (std::size_t i = listed.size(); i < 200; ++i) {
        text += "Name" + std::to_string(i + 1) + "=Null\n";
      }
    };
    section("JpegConfig", pictures);
    section("WavConfig", sounds);
    WriteFile(settings_, text);
  }

  // Fills state_ and returns the message about a missing picture, or nothing.
  std::optional<std::string> Read() { return ReadSaverSettings(state_, settings_); }

  // Has to stay above settings_, whose initialiser calls dir_.File: members are initialised in the
  // order they are declared.
  TempDir dir_;
  std::string settings_ = dir_.File("orvalo23.ini");
  SaverState state_;
};

struct ScanCase {
  const char* name;
  std::vector<std::optional<Slot>> pictures;
  std::vector<std::optional<Slot>> sounds;
  std::vector<std::string> expectedPictures;  // names, or literal values
  std::vector<std::string> expectedSounds;
  bool soundOn;
  // Set only for a missing picture. A missing sound turns sound off without a message.
  std::optional<Slot> missing;  // the slot the message names
};

TEST_F(SaverSettingsTest, ScanKeepsExistingFilesAndStopsAtTheFirstMissingOne) {
  // The order matters: "3.jpg" is Gone in one case and created by the next. At each slot the
  // picture is taken before the sound. With sound 2 missing, pictures 1 and 2 are therefore
  // already listed, the pass ends before picture 3, the sounds are emptied and sound goes off.
  // With picture 3 missing, the pictures are emptied instead, while "s.wav" from slot 1 stays and
  // sound stays on.
  const std::vector<ScanCase> cases = {
      {"every slot Null", {Value("Null"), Value("Null")}, {Value("Null")}, {}, {}, true, {}},
      {"gaps keep slot order",
       {Value("Null"), Existing("b.jpg"), Value("Null"), Existing("d.bmp")},
       {Existing("one.wav"), Value("Null"), Existing("three.mid")},
       {"b.jpg", "d.bmp"},
       {"one.wav", "three.mid"},
       true,
       {}},
      {"missing picture at slot 3",
       {Existing("1.jpg"), Existing("2.jpg"), Gone("3.jpg"), Existing("4.jpg")},
       {Existing("s.wav")},
       {},
       {"s.wav"},
       true,
       Gone("3.jpg")},
      {"missing sound at slot 2 ends both lists",
       {Existing("1.jpg"), Existing("2.jpg"), Existing("3.jpg"), Existing("4.jpg"),
        Existing("5.jpg")},
       {Existing("1.wav"), Gone("2.wav"), Existing("3.wav")},
       {"1.jpg", "2.jpg"},
       {},
       false,
       {}},
      {"a missing sound with no pictures listed",
       {Value("Null")},
       {Gone("gone.wav")},
       {},
       {},
       false,
       {}},
      {"lower-case null is a file name", {Value("null")}, {}, {}, {}, true, Value("null")},
      {"upper-case NULL is a file name", {Value("NULL")}, {}, {}, {}, true, Value("NULL")},
      {"a missing key is a missing file", {std::nullopt}, {}, {}, {}, true, Value("")},
      {"a missing sound key is a missing sound file",
       {Existing("1.jpg"), Existing("2.jpg")},
       {Value("Null"), std::nullopt},
       {"1.jpg", "2.jpg"},
       {},
       false,
       {}},
      {"a device is neither a file nor a folder",
       {Value("/dev/null")},
       {},
       {},
       {},
       true,
       Value("/dev/null")},
  };
  for (const ScanCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Read fills the state it is given, so counts and lists from the case before must not be left
    // in it.
    state_ = SaverState();
    WriteSettings("Sound=1\n", c.pictures, c.sounds);
    const std::optional<std::string> message = Read();

    // Checked before the entries, so the loop compares only entries the count covers.
    ASSERT_EQ(state_.PicCount, static_cast<int>(c.expectedPictures.size()));
    for (std::size_t i = 0; i < c.expectedPictures.size(); ++i) {
      // The lists are used from index 1, as the slots are numbered, while the expected names start
      // at 0.
      EXPECT_EQ(state_.PicList[i + 1], dir_.File(c.expectedPictures[i]));
    }
    ASSERT_EQ(state_.WavCount, static_cast<int>(c.expectedSounds.size()));
    for (std::size_t i = 0; i < c.expectedSounds.size(); ++i) {
      EXPECT_EQ(state_.WavList[i + 1], dir_.File(c.expectedSounds[i]));
    }
    EXPECT_EQ(state_.SoundOn, c.soundOn);
    if (c.missing) {
      // The wording is spelled out here in full, so a change to the text shows up. For a missing
      // key the path is empty, which leaves two spaces after "File".
      EXPECT_EQ(message, "File " + PathOf(*c.missing) +
                             " no longer exists on your system!  Please go into your screensaver "
                             "settings for \"Orvalo\", and remove this from your viewing list!");
    } else {
      EXPECT_EQ(message, std::nullopt);
    }
  }
}

TEST_F(SaverSettingsTest, AllTwoHundredSlotsOfBothListsAreRead) {
  std::vector<std::optional<Slot>> pictures;
  std::vector<std::optional<Slot>> sounds;
  for (int i = 1; i <= 200; ++i) {
    pictures.emplace_back(Existing("p" + std::to_string(i) + ".jpg"));
    sounds.emplace_back(Existing("s" + std::to_string(i) + ".wav"));
  }
  WriteSettings("", pictures, sounds);
  EXPECT_EQ(Read(), std::nullopt);
  EXPECT_EQ(state_.PicCount, 200);
  EXPECT_EQ(state_.WavCount, 200);
  // The last slot is checked by name as well: a scan that stopped at 199 or filled from index 0
  // would not put p200.jpg here.
  EXPECT_EQ(state_.PicList[200], dir_.File("p200.jpg"));
  EXPECT_EQ(state_.WavList[200], dir_.File("s200.wav"));
}

// A listed folder stays an entry of its own until the show's scan expands it; the
// files before the first folder are the list's first entries at once.
TEST_F(SaverSettingsTest, FoldersWaitForTheScanInSlotOrderAndAMissingFolderIsAMissingFile) {
  // Made here because the cases name folders through Value, for which WriteSettings creates
  // nothing.
  std::filesystem::create_directories(dir_.File("photos"));
  std::filesystem::create_directories(dir_.File("music"));
  struct Case {
    const char* name;
    std::vector<std::optional<Slot>> pictures;
    std::vector<std::optional<Slot>> sounds;
    std::vector<std::string> picturesNow;
    // Everything from the first folder on, later files included, so that slot order survives the
    // expansion; the flag is true for a folder.
    std::vector<ListEntry> picturesToScan;
    std::vector<std::string> soundsNow;
    std::vector<ListEntry> soundsToScan;
    bool soundOn;
    std::optional<Slot> missing;
  };
  // In the first case "a.jpg" is listed at once, but "b.bmp" comes after a folder and has to wait
  // with it. The sounds begin with a folder, so "s.wav" waits too and none is listed yet. The case
  // of a file with a trailing slash uses the "a.jpg" that the cases before it created: the file is
  // there, yet the slash makes the entry count as missing.
  const Case cases[] = {
      {"files, then a folder with its trailing slash, then a file and a folder without",
       {Existing("a.jpg"), Value("Null"), Value(dir_.File("photos") + "/"), Existing("b.bmp"),
        Value(dir_.File("photos"))},
       {Value(dir_.File("music/")), Existing("s.wav")},
       {"a.jpg"},
       {{dir_.File("photos") + "/", true},
        {dir_.File("b.bmp"), false},
        {dir_.File("photos"), true}},
       {},
       {{dir_.File("music/"), true}, {dir_.File("s.wav"), false}},
       true,
       {}},
      {"a folder that no longer exists",
       {Existing("a.jpg"), Value(dir_.File("photos")), Value(dir_.File("gone") + "/")},
       {},
       {},
       {},
       {},
       {},
       true,
       Value(dir_.File("gone") + "/")},
      {"a file named with a trailing slash is no folder",
       {Value(dir_.File("a.jpg") + "/")},
       {},
       {},
       {},
       {},
       {},
       true,
       Value(dir_.File("a.jpg") + "/")},
      {"a sound folder that no longer exists turns sound off",
       {Value(dir_.File("photos")), Existing("a.jpg")},
       {Value(dir_.File("music")), Value(dir_.File("no-music"))},
       {},
       {{dir_.File("photos"), true}, {dir_.File("a.jpg"), false}},
       {},
       {},
       false,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    state_ = SaverState();
    WriteSettings("Sound=1\n", c.pictures, c.sounds);
    const std::optional<std::string> message = Read();

    ASSERT_EQ(state_.PicCount, static_cast<int>(c.picturesNow.size()));
    for (std::size_t i = 0; i < c.picturesNow.size(); ++i) {
      EXPECT_EQ(state_.PicList[i + 1], dir_.File(c.picturesNow[i]));
    }
    EXPECT_EQ(state_.PicToScan, c.picturesToScan);
    // The flag goes with the list: it is set exactly when entries are waiting.
    EXPECT_EQ(state_.PicScanning, !c.picturesToScan.empty());
    // No case expects a sound to be listed at once, so the count is enough and no names are
    // compared.
    ASSERT_EQ(state_.WavCount, static_cast<int>(c.soundsNow.size()));
    EXPECT_EQ(state_.WavToScan, c.soundsToScan);
    EXPECT_EQ(state_.WavScanning, !c.soundsToScan.empty());
    EXPECT_EQ(state_.SoundOn, c.soundOn);
    if (c.missing) {
      ASSERT_TRUE(message.has_value());
      // The path is quoted as the slot gave it, trailing slash included.
      EXPECT_EQ(*message, MissingPictureText(PathOf(*c.missing)));
    } else {
      EXPECT_EQ(message, std::nullopt);
    }
  }
}

struct OptionsCase {
  const char* options;
  bool soundOn;
  bool inOrder;
  ColorSet colorSet;
  DisplayMode display;
  int delayMs;
  int width;
  int height;
};

TEST_F(SaverSettingsTest, OptionsReadWithTheirFallBacks) {
  // Time 1, 2 and 3 give 15, 30 and 45 seconds; other values, unreadable ones and a missing key
  // give 60. Color takes hexadecimal with "0x" or "$" in front, while "2x", -1 and 5 fall back to
  // BlackOnly. Sound and Seq go off with 0 and stay on with 2 or "yes". A missing Width or Height
  // reads as -1, but a stated -5 is passed on unchanged.
  const OptionsCase cases[] = {
      {"", true, true, ColorSet::BlackOnly, DisplayMode::CustomSize, 60000, -1, -1},
      {"Sound=0\nSeq=0\nColor=1\nPicdis=1\nTime=1\nWidth=300\nHeight=10\n", false, false,
       ColorSet::BlackGraySilverWhite, DisplayMode::StretchFull, 15000, 300, 10},
      {"Sound=2\nSeq=yes\nColor=0x2\nPicdis=2\nTime=2\n", true, true,
       ColorSet::NavyBlackPurpleMaroon, DisplayMode::DefaultSize, 30000, -1, -1},
      {"Color=$3\nPicdis=3\nTime=3\n", true, true, ColorSet::GreenAquaFuchsiaYellow,
       DisplayMode::PicInPic, 45000, -1, -1},
      {"Color=2x\nPicdis=4\nTime=7\n", true, true, ColorSet::BlackOnly, DisplayMode::Tiled, 60000,
       -1, -1},
      {"Color=-1\nPicdis=0\nTime=0\n", true, true, ColorSet::BlackOnly, DisplayMode::CustomSize,
       60000, -1, -1},
      {"Color=5\nPicdis=9\nTime=x\nWidth=-5\n", true, true, ColorSet::BlackOnly,
       DisplayMode::CustomSize, 60000, -5, -1},
  };
  for (const OptionsCase& c : cases) {
    SCOPED_TRACE(c.options);
    state_ = SaverState();
    // Both lists are all "Null", so no missing file can turn sound off and SoundOn shows the
    // option alone.
    WriteSettings(c.options, {}, {});
    Read();
    EXPECT_EQ(state_.SoundOn, c.soundOn);
    EXPECT_EQ(state_.InOrder, c.inOrder);
    EXPECT_EQ(state_.ColorSet, c.colorSet);
    EXPECT_EQ(state_.PicDisplay, c.display);
    EXPECT_EQ(state_.DelayMs, c.delayMs);
    EXPECT_EQ(state_.CustWidth, c.width);
    EXPECT_EQ(state_.CustHeight, c.height);
  }
}

TEST_F(SaverSettingsTest, EveryStartWritesStatusFirst) {
  WriteSettings("Status=0\nSound=0\n", {Value("Null")}, {Value("Null")});
  Read();
  // Read back after the call, because the change is made to the file itself and not only to
  // state_.
  const std::string text = ReadFile(settings_);
  EXPECT_NE(text.find("Status=1\n"), std::string::npos) << text;
  // The old line must be replaced, not left beside the new one.
  EXPECT_EQ(text.find("Status=0"), std::string::npos) << text;
}

// A listed sound that is there but no file turns sound off as a missing one does,
// with one line that says why; a missing one says nothing, as ever.
TEST_F(SaverSettingsTest, ASoundThatIsAPipeTurnsSoundOffWithOneLogLine) {
  ASSERT_EQ(mkfifo(dir_.File("pipe.wav").c_str(), 0600), 0);
  struct Case {
    const char* name;
    Slot sound;
    std::size_t lines;
  };
  const Case cases[] = {
      {"a pipe", Value(dir_.File("pipe.wav")), 1},
      {"a missing file", Gone("gone.wav"), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteSettings("Sound=1\n", {Existing("a.jpg")}, {c.sound});
    // Has to exist before Read, so that the line logged during the read is caught.
    const test::LogCapture log;
    Read();
    EXPECT_FALSE(state_.SoundOn);
    EXPECT_EQ(state_.WavCount, 0);
    const std::vector<std::string> lines = log.Of("orvalo.sound");
    // Ends the test on a wrong count, so lines[0] below is read only when there is a line.
    ASSERT_EQ(lines.size(), c.lines);
    if (c.lines > 0) {
      EXPECT_NE(lines[0].find(dir_.File("pipe.wav") + " is not a regular file"), std::string::npos)
          << lines[0];
    }
  }
}

}  // namespace
}  // namespace orvalo
