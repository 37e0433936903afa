// The settings file's location, value codes with their fall-backs, and the two
// default sets with which the roles create a missing file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/app/Paths.h"
#include "platform/app/SingleInstance.h"
#include "platform/fs/AtomicFile.h"
#include "platform/fs/Exception.h"
#include "platform/ini/IniFile.h"
#include "settings/Settings.h"
#include "tests/settings/IniTestSupport.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

namespace orvalo {
namespace {

using test::ReadFile;
using test::ScopedEnv;
using test::TempDir;
using test::WriteFile;

// One row pairs a single number with its meaning under each of the three options, so the same code
// is put through all three decoders. The delay is in milliseconds.
struct CodeCase {
  int code;
  ColorSet color;
  DisplayMode mode;
  int delayMs;
};

// The options have different numbers of codes: colour sets and delays end at 4, display modes at
// 5. So 4 and 5 differ for the mode alone (Tiled, then CustomSize), while colour and delay already
// stand at their last value. Valid delays are 15000 times the code; INT_MIN and INT_MAX check that
// a value far out of range takes the fall-back too and is not multiplied.
TEST(SettingsCodesTest, EveryValueThatIsNoCodeMeansTheLastCode) {
  const CodeCase cases[] = {
      {1, ColorSet::BlackGraySilverWhite, DisplayMode::StretchFull, 15000},
      {2, ColorSet::NavyBlackPurpleMaroon, DisplayMode::DefaultSize, 30000},
      {3, ColorSet::GreenAquaFuchsiaYellow, DisplayMode::PicInPic, 45000},
      {4, ColorSet::BlackOnly, DisplayMode::Tiled, 60000},
      {5, ColorSet::BlackOnly, DisplayMode::CustomSize, 60000},
      {6, ColorSet::BlackOnly, DisplayMode::CustomSize, 60000},
      {7, ColorSet::BlackOnly, DisplayMode::CustomSize, 60000},
      {0, ColorSet::BlackOnly, DisplayMode::CustomSize, 60000},
      {-1, ColorSet::BlackOnly, DisplayMode::CustomSize, 60000},
      {INT_MIN, ColorSet::BlackOnly, DisplayMode::CustomSize, 60000},
      {INT_MAX, ColorSet::BlackOnly, DisplayMode::CustomSize, 60000},
  };
  for (const CodeCase& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(ColorSetFromCode(c.code), c.color);
    EXPECT_EQ(DisplayModeFromCode(c.code), c.mode);
    EXPECT_EQ(DelayMsFromCode(c.code), c.delayMs);
  }
}

// What a reader makes of a stored option: ReadInteger with the readers' default,
// then the code's meaning.
struct StoredOptionCase {
  // An empty text still writes a line such as "Color=", whereas nullopt leaves the section without
  // the key. Both have to end in the same fall-back.
  std::optional<const char*> stored;  // nullopt: no such key
  ColorSet color;
  DisplayMode mode;
  int delayMs;
};

// Each row writes its text under all three keys and decodes what ReadInteger makes of it. "0x2"
// and "$2" are both read as hexadecimal 2 and the blanks around 3 are ignored, but "2x" is no
// number and gives the default, which decodes to the last code.
TEST(SettingsCodesTest, StoredOptionsMeanWhatTheReadersMakeOfThem) {
  const StoredOptionCase cases[] = {
      {"2", ColorSet::NavyBlackPurpleMaroon, DisplayMode::DefaultSize, 30000},
      {"0x2", ColorSet::NavyBlackPurpleMaroon, DisplayMode::DefaultSize, 30000},
      {"$2", ColorSet::NavyBlackPurpleMaroon, DisplayMode::DefaultSize, 30000},
      {" 3 ", ColorSet::GreenAquaFuchsiaYellow, DisplayMode::PicInPic, 45000},
      {"2x", ColorSet::BlackOnly, DisplayMode::CustomSize, 60000},
      {"0", ColorSet::BlackOnly, DisplayMode::CustomSize, 60000},
      {"-1", ColorSet::BlackOnly, DisplayMode::CustomSize, 60000},
      {"7", ColorSet::BlackOnly, DisplayMode::CustomSize, 60000},
      {"", ColorSet::BlackOnly, DisplayMode::CustomSize, 60000},
      {std::nullopt, ColorSet::BlackOnly, DisplayMode::CustomSize, 60000},
  };
  TempDir dir;
  // One reader object serves all rows although the file is rewritten under it, so the test also
  // relies on each read seeing the file's present content.
  TIniFile ini(dir.File("orvalo23.ini"));
  for (const StoredOptionCase& c : cases) {
    SCOPED_TRACE(c.stored.value_or("(missing)"));
    std::string file = "[Options]\n";
    if (c.stored) {
      for (const char* key : {kColor, kPicdis, kTime}) {
        file.append(key).append("=").append(*c.stored).append("\n");
      }
    }
    WriteFile(ini.FileName(), file);
    EXPECT_EQ(ColorSetFromCode(ini.ReadInteger(kOptions, kColor, kMissingInteger)), c.color);
    EXPECT_EQ(DisplayModeFromCode(ini.ReadInteger(kOptions, kPicdis, kMissingInteger)), c.mode);
    EXPECT_EQ(DelayMsFromCode(ini.ReadInteger(kOptions, kTime, kMissingInteger)), c.delayMs);
  }
}

// The number is appended without padding, which shows where it grows from one digit to two: 9
// gives "Name9" and 10 gives "Name10". 200 is the highest slot that the default sets write.
TEST(SettingsSlotsTest, SlotKeysAreNameAndTheNumber) {
  EXPECT_EQ(SlotKey(1), "Name1");
  EXPECT_EQ(SlotKey(9), "Name9");
  EXPECT_EQ(SlotKey(10), "Name10");
  EXPECT_EQ(SlotKey(200), "Name200");
}

// The marker is compared with its case, so "null" and "NULL" would be taken as ordinary slot
// texts. Slot 4 lacks only its key, while WavConfig lacks the whole section; both come back as the
// read default, which has to differ from the marker.
TEST(SettingsSlotsTest, OnlyTheExactNullIsAnEmptySlotAndAMissingSlotIsEmptyText) {
  TempDir dir;
  TIniFile ini(dir.File("orvalo23.ini"));
  WriteFile(ini.FileName(), "[JpegConfig]\nName1=Null\nName2=null\nName3=NULL\n[Options]\n");
  EXPECT_EQ(ini.ReadString(kJpegConfig, SlotKey(1), kSlotReadDefault), kNullSlot);
  EXPECT_NE(ini.ReadString(kJpegConfig, SlotKey(2), kSlotReadDefault), kNullSlot);
  EXPECT_NE(ini.ReadString(kJpegConfig, SlotKey(3), kSlotReadDefault), kNullSlot);
  EXPECT_EQ(ini.ReadString(kJpegConfig, SlotKey(4), kSlotReadDefault), "");
  EXPECT_EQ(ini.ReadString(kWavConfig, SlotKey(1), kSlotReadDefault), "");
}

TEST(SettingsPathTest, TheFileLivesInTheConfigurationFolder) {
  const char* saved = std::getenv("XDG_CONFIG_HOME");
  // The text is copied before setenv runs, because the pointer from getenv may no longer be valid
  // once the variable is changed.
  const std::string restore = saved != nullptr ? saved : "";
  // The two bytes C3 A9 are one UTF-8 letter outside ASCII; the path has to carry them through
  // unchanged.
  setenv("XDG_CONFIG_HOME", "/some/where/\xC3\xA9t\xC3\xA9", 1);
  EXPECT_EQ(SettingsPath(), "/some/where/\xC3\xA9t\xC3\xA9/orvalo23.ini");
  // A variable that was unset is removed again rather than set to empty text, so later tests in
  // this process find the environment as it was.
  if (saved != nullptr) {
    setenv("XDG_CONFIG_HOME", restore.c_str(), 1);
  } else {
    unsetenv("XDG_CONFIG_HOME");
  }
}

// Giving up root cannot be undone within a process, so a forked child becomes the homeless user
// and does the reads and writes. The parent stays root and afterwards inspects the folder and the
// child's exit status.
TEST(SettingsPathTest, WithNoHomeFolderEveryWriteFailsAndNothingIsWrittenAnywhere) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "a user without a password entry needs root to become";
  }
  // The working folder holds a settings file of its own, which must be neither
  // read nor written, and anyone may write there.
  TempDir dir;
  // With the folder open to everyone, a write that strayed into it would succeed and be noticed,
  // instead of being hidden by a permission error.
  ASSERT_EQ(chmod(dir.Path().c_str(), 0777), 0);
  const std::string planted = "[Options]\nColor=2\n";
  WriteFile(dir.File("orvalo23.ini"), planted);
  // Files that were already in /tmp say nothing about this run, so the checks there are made only
  // when neither existed beforehand.
  const bool tmpHadFiles = std::filesystem::exists("/tmp/orvalo23.ini") ||
                           std::filesystem::exists("/tmp/orvalo-saver.lock");

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A user with no password entry and no home in the environment.
    int failures = 0;
    // A gtest failure recorded in the child would stay in the child's copy of the memory. The
    // checks are therefore counted here and handed to the parent as the exit status, with the text
    // on stderr.
    const auto check = [&](bool ok, const char* what) {
      if (!ok) {
        std::fprintf(stderr, "failed: %s\n", what);
        ++failures;
      }
    };
    unsetenv("HOME");
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_RUNTIME_DIR");
    // The group has to change before the user, since a process that is no longer root may not
    // change its group. Status 100 marks a failed set-up and cannot be mistaken for a count, as
    // there are only six checks.
    if (chdir(dir.Path().c_str()) != 0 || setgid(54321) != 0 || setuid(54321) != 0) {
      _exit(100);
    }
    // The bare name would resolve to the planted file in the working folder. The next checks show
    // that it does not: the file counts as absent, and Color reads as the default -1, not as the
    // planted 2.
    check(SettingsPath() == "orvalo23.ini", "the path names the file alone");
    check(!SettingsFileExists(SettingsPath()), "no file exists");
    TIniFile ini(SettingsPath());
    check(ini.ReadInteger(kOptions, kColor, -1) == -1, "reads give the default");
    std::string error;
    try {
      WriteSaverDefaults(SettingsPath());
    } catch (const Exception& e) {
      error = e.what();
    }
    check(error == "Unable to write to orvalo23.ini", "the default set is refused");
    // Without clearing, the message of the first refusal would let the second check pass even if
    // WriteBool threw nothing.
    error.clear();
    try {
      ini.WriteBool(kOptions, kStatus, true);
    } catch (const Exception& e) {
      error = e.what();
    }
    check(error == "Unable to write to orvalo23.ini", "a single write is refused");
    SaverWindowMarker marker;
    check(!marker.Held() && !SaverWindowExists(), "no single-instance lock is taken");
    std::fflush(stderr);
    // _exit ends the child at once, without returning into the test runner or destroying its copy
    // of dir, whose folder the parent still has to look at.
    _exit(failures);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // A child killed by a signal has no exit status, so this must hold before the status is read.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadFile(dir.File("orvalo23.ini")), planted);
  // A single entry means that the planted file is alone: no lock file or temporary file was left
  // beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
  if (!tmpHadFiles) {
    EXPECT_FALSE(std::filesystem::exists("/tmp/orvalo23.ini"));
    EXPECT_FALSE(std::filesystem::exists("/tmp/orvalo-saver.lock"));
  }
}

// The same path is tried in turn as missing, as a folder and as a file. Links are judged by their
// target, so one link counts while its file is there and stops counting once the file is removed.
// Content plays no part: an empty file exists.
TEST(SettingsPathTest, OnlyARegularFileCountsAsExisting) {
  TempDir dir;
  const std::string file = dir.File("orvalo23.ini");
  EXPECT_FALSE(SettingsFileExists(file));
  ASSERT_EQ(mkdir(file.c_str(), 0700), 0);
  EXPECT_FALSE(SettingsFileExists(file)) << "a directory";
  ASSERT_EQ(rmdir(file.c_str()), 0);
  WriteFile(file, "");
  EXPECT_TRUE(SettingsFileExists(file)) << "an empty file";
  const std::string link = dir.File("link.ini");
  ASSERT_EQ(symlink(file.c_str(), link.c_str()), 0);
  EXPECT_TRUE(SettingsFileExists(link)) << "a link to a file";
  ASSERT_EQ(unlink(file.c_str()), 0);
  EXPECT_FALSE(SettingsFileExists(link)) << "a dangling link";
}

// The environment a run may meet: its settings and run-time folders are made only
// as the last step below a folder of this user's, never in place of a home folder
// or where a link points; a write that cannot go where it belongs fails with the
// usual message and leaves the tree as it was.
TEST(SettingsPathTest, FoldersAreMadeOnlyAsLeavesOfTheUsersOwnFolders) {
  struct Case {
    const char* name;
    const char* home;    // below the test's folder; nullptr: unset
    const char* config;  // $XDG_CONFIG_HOME as given ("@" stands for the test's folder)
    // Runs after the home folder is made and before the tree is recorded, so whatever it adds
    // counts as having been there already.
    std::function<void(const std::string& root)> prepare;
    const char* settings;                // the settings file, below the test's folder
    std::vector<std::string> madeFiles;  // what the write adds below the test's folder
    bool configFolder;                   // whether the configuration folder is there then
    bool needsRoot = false;
  };
  // A failed ASSERT_EQ leaves only the lambda, which must return void for it to compile; the case
  // itself carries on with the failure recorded.
  const auto link = [](const std::string& target, const std::string& at) {
    ASSERT_EQ(symlink(target.c_str(), at.c_str()), 0) << at;
  };
  const auto folder = [](const std::string& at) { ASSERT_EQ(mkdir(at.c_str(), 0700), 0) << at; };
  const auto nothing = [](const std::string&) {};
  const std::vector<std::string> none;
  // The lock file stays beside the settings file after a successful write, so it belongs to the
  // expected tree. The names take the form of TreeOf, with a slash after a folder.
  const std::vector<std::string> written = {"home/.config/", "home/.config/orvalo23.ini",
                                            "home/.config/orvalo23.ini.lock"};
  const Case cases[] = {
      {"an ordinary home", "home", nullptr, nothing, "home/.config/orvalo23.ini", written, true},
      {"a missing home", "nohome", nullptr, nothing, "nohome/.config/orvalo23.ini", none, false},
      {"another user's home", "home", nullptr,
       [](const std::string& root) { ASSERT_EQ(chown((root + "/home").c_str(), 4321, 4321), 0); },
       "home/.config/orvalo23.ini", none, false, true},
      {"a file for a home", "file", nullptr,
       [](const std::string& root) { WriteFile(root + "/file", "x"); }, "file/.config/orvalo23.ini",
       none, false},
      {"a configuration folder whose parent is missing", "home", "@/gone/config", nothing,
       "gone/config/orvalo23.ini", none, false},
      {"a missing configuration folder in the home",
       "home",
       "@/home/config",
       nothing,
       "home/config/orvalo23.ini",
       {"home/config/", "home/config/orvalo23.ini", "home/config/orvalo23.ini.lock"},
       true},
      {"a relative configuration folder", "home", "home/config", nothing,
       "home/.config/orvalo23.ini", written, true},
      {"a configuration folder that is a dangling link", "home", "@/config",
       [&](const std::string& root) { link(root + "/gone/config", root + "/config"); },
       "config/orvalo23.ini", none, false},
      {"a settings file that is a dangling link", "home", nullptr,
       [&](const std::string& root) {
         // The configuration folder exists here but the link leads into a folder X that does not,
         // so neither X nor the file may appear.
         folder(root + "/home/.config");
         link(root + "/X/x.ini", root + "/home/.config/orvalo23.ini");
       },
       "home/.config/orvalo23.ini", none, true},
      {"a settings file that is a dangling link into a folder there is", "home", nullptr,
       [&](const std::string& root) {
         // Here the link's target could be created, as its folder exists. The write is still
         // refused, and home/x.ini must not appear.
         folder(root + "/home/.config");
         link(root + "/home/x.ini", root + "/home/.config/orvalo23.ini");
       },
       "home/.config/orvalo23.ini", none, true},
      {"a settings file that links to a folder", "home", nullptr,
       [&](const std::string& root) {
         folder(root + "/home/.config");
         folder(root + "/home/elsewhere");
         link(root + "/home/elsewhere", root + "/home/.config/orvalo23.ini");
       },
       "home/.config/orvalo23.ini", none, true},
      {"a settings file that links to another user's file", "home", nullptr,
       [&](const std::string& root) {
         // This case runs as root, whom file permissions would not stop, so the refusal has to
         // come from a look at the file's owner.
         folder(root + "/home/.config");
         WriteFile(root + "/theirs.ini", "[Options]\n");
         ASSERT_EQ(chown((root + "/theirs.ini").c_str(), 4321, 4321), 0);
         link(root + "/theirs.ini", root + "/home/.config/orvalo23.ini");
       },
       "home/.config/orvalo23.ini", none, true, true},
  };
  for (const Case& c : cases) {
    if (c.needsRoot && geteuid() != 0) {
      continue;  // only root can give a file away
    }
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string& root = dir.Path();
    folder(root + "/home");
    c.prepare(root);
    // The snapshot is the base of the comparison: a refused write must give back exactly this
    // list, apart from the lock file of the marker taken below.
    const std::vector<std::string> before = test::TreeOf(root);
    // The optionals let each variable be set inside a branch and still stay in force until the end
    // of the iteration.
    std::optional<ScopedEnv> home;
    std::optional<ScopedEnv> config;
    std::optional<ScopedEnv> runtime;
    if (c.home != nullptr) {
      home.emplace("HOME", root + "/" + c.home);
    }
    if (c.config != nullptr) {
      const std::string given = c.config;
      // "@/gone/config" becomes an absolute path below the test's folder, while "home/config" is
      // passed on as it stands. The relative one is ignored, which is why its case expects the
      // file in home/.config.
      config.emplace("XDG_CONFIG_HOME", given.starts_with('@') ? root + given.substr(1) : given);
    } else {
      // The variable is overridden in this branch too, so that a value from the surrounding
      // environment cannot steer the path.
      config.emplace("XDG_CONFIG_HOME", "");
    }
    runtime.emplace("XDG_RUNTIME_DIR", "");
    const std::string path = root + "/" + c.settings;
    // The path is settled before the write, because every later expectation is built from it. It
    // is the same whether or not its folder exists or can be made.
    ASSERT_EQ(SettingsPath(), path);
    const std::string error = test::WriteError([&] { WriteSaverDefaults(path); });
    // The run-time folder of a run that found none: the configuration folder when
    // it is private, nothing made when there is none.
    const std::string qtRuntime = QtRuntimeDirectory();
    SaverWindowMarker marker;
    std::vector<std::string> expected = before;
    expected.insert(expected.end(), c.madeFiles.begin(), c.madeFiles.end());
    // The single-instance lock goes into the configuration folder, so it appears even where the
    // settings write was refused. With a dangling settings link, for example, the tree gains
    // home/.config/orvalo-saver.lock and nothing else.
    if (marker.Held()) {
      expected.push_back(FolderOf(c.settings) + "/orvalo-saver.lock");
    }
    // TreeOf returns a sorted list, while the expected names were appended at the end.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(test::TreeOf(root), expected);
    // An empty list of made files is also the sign that the write has to fail, so success and an
    // error message cannot both be accepted for one case.
    EXPECT_EQ(error, c.madeFiles.empty() ? "Unable to write to " + path : "");
    EXPECT_EQ(qtRuntime, c.configFolder ? FolderOf(path) : "");
    EXPECT_EQ(marker.Held(), c.configFolder);
  }
}

// Where the configuration folder may be entered by others, the run-time files go
// to a private folder made inside it, and nowhere else.
TEST(SettingsPathTest, AnOpenConfigurationFolderGetsAPrivateRuntimeLeaf) {
  TempDir dir;
  const std::string config = dir.File("config");
  ASSERT_EQ(mkdir(config.c_str(), 0755), 0);
  // The mode given to mkdir is reduced by the process's umask; chmod sets exactly 0755, so that
  // others may really enter the folder.
  ASSERT_EQ(chmod(config.c_str(), 0755), 0);
  const ScopedEnv configHome("XDG_CONFIG_HOME", config);
  const ScopedEnv runtime("XDG_RUNTIME_DIR", "");
  // The call makes the folder as well as naming it: nothing else in this test creates the leaf
  // that the tree shows next.
  EXPECT_EQ(QtRuntimeDirectory(), config + "/orvalo-runtime");
  EXPECT_EQ(test::TreeOf(dir.Path()),
            (std::vector<std::string>{"config/", "config/orvalo-runtime/"}));
  EXPECT_EQ(test::ModeOf(config + "/orvalo-runtime"), 0700u);
}

// ---------------------------------------------------------------------------
// Default sets

std::string SlotSection(const char* name) {
  std::string text = std::string("[") + name + "]\n";
  // The 200 is written out instead of using kSlotCount, so a change of that constant shows up as a
  // difference from this text.
  for (int n = 1; n <= 200; ++n) {
    text += "Name" + std::to_string(n) + "=Null\n";
  }
  return text;
}

// The files are compared byte for byte, so the order of the keys matters as much as their values.
// By the codes tested above, Color=4 is BlackOnly, Picdis=4 is Tiled and Time=2 is 30000 ms.
const std::string kSaverDefaults =
    "[Options]\nSound=0\nStatus=0\nSeq=1\nColor=4\nPicdis=4\nTime=2\nHeight=25\nWidth=25\n" +
    SlotSection("JpegConfig") + SlotSection("WavConfig");
// Besides having Repeat in place of Seq, this set puts Time before Color and Picdis, where the
// saver's set puts it after them.
const std::string kDialogDefaults =
    "[Options]\nSound=0\nStatus=0\nRepeat=0\nTime=2\nColor=4\nPicdis=4\nHeight=25\nWidth=25\n" +
    SlotSection("JpegConfig") + SlotSection("WavConfig");

// The sequence of single writes that a default set stands for.
void WriteOneByOne(const std::string& path, bool saver) {
  // New keys land in the file in the order of the calls, so these calls must follow the order of
  // the two texts above.
  TIniFile ini(path);
  ini.WriteBool(kOptions, kSound, false);
  ini.WriteBool(kOptions, kStatus, false);
  if (saver) {
    ini.WriteBool(kOptions, kSeq, true);
    ini.WriteInteger(kOptions, kColor, 4);
    ini.WriteInteger(kOptions, kPicdis, 4);
    ini.WriteInteger(kOptions, kTime, 2);
  } else {
    ini.WriteBool(kOptions, kRepeat, false);
    ini.WriteInteger(kOptions, kTime, 2);
    ini.WriteInteger(kOptions, kColor, 4);
    ini.WriteInteger(kOptions, kPicdis, 4);
  }
  ini.WriteInteger(kOptions, kHeight, 25);
  ini.WriteInteger(kOptions, kWidth, 25);
  for (int n = 1; n <= kSlotCount; ++n) {
    // Alternating between the sections still leaves each one in a single block, because a new key
    // joins its own section wherever the previous write went.
    ini.WriteString(kJpegConfig, SlotKey(n), kNullSlot);
    ini.WriteString(kWavConfig, SlotKey(n), kNullSlot);
  }
}

TEST(SettingsDefaultsTest, EachRoleCreatesExactlyItsOwnFile) {
  TempDir dir;
  const std::string saver = dir.File("saver/orvalo23.ini");
  const std::string dialog = dir.File("dialog/orvalo23.ini");
  WriteSaverDefaults(saver);
  WriteDialogDefaults(dialog);
  EXPECT_EQ(ReadFile(saver), kSaverDefaults);
  EXPECT_EQ(ReadFile(dialog), kDialogDefaults);

  // A file from the dialog has no Seq, which reads as in order.
  TIniFile fromDialog(dialog);
  EXPECT_EQ(fromDialog.ReadString(kOptions, kSeq, "missing"), "missing");
  // Seq is absent, so the true comes from kMissingFlag. Sound is stored as 0 and reads false with
  // the same default, which shows that a stored value wins over it.
  EXPECT_TRUE(fromDialog.ReadBool(kOptions, kSeq, kMissingFlag));
  EXPECT_FALSE(fromDialog.ReadBool(kOptions, kSound, kMissingFlag));
  TIniFile fromSaver(saver);
  EXPECT_EQ(fromSaver.ReadString(kOptions, kRepeat, "missing"), "missing");
  // The default is false here, so only the stored Seq=1 can give true.
  EXPECT_TRUE(fromSaver.ReadBool(kOptions, kSeq, false));
}

// The expected result is not spelled out but produced by WriteOneByOne on an identical copy. The
// existing file has a comment, a foreign key, values to be replaced and its sections in another
// order, so the grouped write must place and keep everything just as single writes do.
TEST(SettingsDefaultsTest, ADefaultSetGivesTheFileOfItsSingleWrites) {
  // Also onto a file that another process created in the meantime.
  const std::optional<std::string> starts[] = {
      std::nullopt, std::string("; mine\n[WavConfig]\nName7=/x.wav\nOther=1\n[Options]\nTime=3\n")};
  for (const auto& start : starts) {
    for (const bool saver : {true, false}) {
      SCOPED_TRACE(std::string(start ? "existing file, " : "no file, ") +
                   (saver ? "saver" : "dialog"));
      TempDir dir;
      const std::string single = dir.File("single.ini");
      const std::string group = dir.File("group.ini");
      if (start) {
        WriteFile(single, *start);
        WriteFile(group, *start);
      }
      WriteOneByOne(single, saver);
      saver ? WriteSaverDefaults(group) : WriteDialogDefaults(group);
      EXPECT_EQ(ReadFile(group), ReadFile(single));
    }
  }
}

TEST(SettingsDefaultsTest, TheDialogHearsOfEachSlotOnceItIsInTheFile) {
  TempDir dir;
  const std::string path = dir.File("orvalo23.ini");
  std::vector<int> slots;
  int notYetWritten = 0;
  WriteDialogDefaults(path, [&](int slot) {
    slots.push_back(slot);
    // A new reader is opened on the path inside the callback, so it is the file on disk that gets
    // checked. A slot reported too early would lack the marker in one of its two sections and be
    // counted.
    TIniFile ini(path);
    if (ini.ReadString(kJpegConfig, SlotKey(slot), "") != kNullSlot ||
        ini.ReadString(kWavConfig, SlotKey(slot), "") != kNullSlot) {
      ++notYetWritten;
    }
  });
  std::vector<int> expected;
  for (int n = 1; n <= kSlotCount; ++n) {
    expected.push_back(n);
  }
  // Comparing the whole list demands each slot from 1 to kSlotCount once and in rising order,
  // which a mere count of calls would not.
  EXPECT_EQ(slots, expected);
  EXPECT_EQ(notYetWritten, 0);
}

TEST(SettingsDefaultsTest, AFailedDefaultSetWritesNothingAndReportsThePath) {
  TempDir dir;
  const std::string folder = dir.File("locked");
  ASSERT_EQ(mkdir(folder.c_str(), 0555), 0);
  const std::string path = folder + "/orvalo23.ini";
  int calls = 0;
  for (const bool saver : {true, false}) {
    SCOPED_TRACE(saver ? "saver" : "dialog");
    try {
      // Only the dialog's writer takes a callback. It must not run at all on failure, since a slot
      // is reported only when it is in the file.
      saver ? WriteSaverDefaults(path) : WriteDialogDefaults(path, [&](int) { ++calls; });
      // Reached only if the writer returned normally; without it, a failure that went unreported
      // would pass the message check unseen.
      ADD_FAILURE() << "no exception";
    } catch (const Exception& error) {
      EXPECT_STREQ(error.what(), ("Unable to write to " + path).c_str());
    }
    EXPECT_FALSE(std::filesystem::exists(path));
  }
  EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace orvalo
