// Adding and removing pictures and sound files in the settings dialog, driven
// through its buttons with scripted answers to its file dialogs and boxes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <algorithm>

#include "tests/dialog/DialogFixture.h"
#include "tests/support/ScopedEnv.h"
#include "usave2/FileFilters.h"

namespace orvalo {
namespace {

using test::DialogTest;
using test::ReadFile;
using test::ScopedEnv;
using test::SettingsText;
using test::TempDir;
using test::WriteFile;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Compared with the shown text character for character, so the two blanks after "stored." matter.
constexpr const char* kMaximumEntries =
    "You have reached the maximum number of entries stored.  Please delete one if you wish to "
    "add another.";
// The trailing blank is part of the expected text.
constexpr const char* kConfirmRemoval =
    "You are about to delete the highlighted item in the box above. Click OK to confirm. ";
// Expected after a confirmed removal whose search finds no slot in the file holding the selected
// entry.
constexpr const char* kNotFound =
    "An error occurred while looking for the string to delete. You may need to delete your file "
    "and run the screen saver settings again which will re-create the file. If this continues "
    "contact technical support.";

// Builds entries for slots 1 to `count`, since slots count from 1. Numbered(2, "/full/") gives {1:
// "/full/1", 2: "/full/2"}.
std::map<int, std::string> Numbered(int count, const std::string& prefix) {
  std::map<int, std::string> entries;
  for (int slot = 1; slot <= count; ++slot) {
    entries[slot] = prefix + std::to_string(slot);
  }
  return entries;
}

// The two sides are twins; each test runs over both.
struct Side {
  const char* name;
  const char* section;
  // Member pointers need no form, so the table below can be built before any dialog exists. Each
  // use resolves them against the current Form2.
  QPushButton* TForm2::*add;
  QPushButton* TForm2::*remove;
  TListBox* TForm2::*list;
  // Points at the global count of entries, which the tests check next to the list box and the
  // file.
  std::int16_t* items;
  // The copy in memory, indexed by slot number from 1. A free slot holds "Null".
  SlotCopy* copy;
  OpenDialogKind dialogKind;
  // A function rather than a string, so the filter text is made when a test compares it and not
  // while the table is initialised.
  QString (*filter)();
  const char* emptyMessage;
  // Tells WriteList which of the two lists in the settings text receives the entries.
  bool isSound;
};

// The order matters: the tests of the start folders and of the sound switch take pictures as index
// 0 and sounds as index 1.
const Side kSides[] = {
    {"pictures", kJpegConfig, &TForm2::Button2, &TForm2::Button3, &TForm2::ListBox1,
     &usave2::PicItems, &usave2::PicSlots, OpenDialogKind::PicturePreview, &PictureFilter,
     "There are no items in the list. Click ADD to add some pictures to the list.", false},
    {"sounds", kWavConfig, &TForm2::cmdwav, &TForm2::cmdwavd, &TForm2::ListBox2, &usave2::WavItems,
     &usave2::WavSlots, OpenDialogKind::Plain, &SoundFilter,
     "There are no items in the list. Click ADD to add some sound files to the list.", true},
};

// Add and Remove queue the scripted answer before they click, because the click itself runs
// through the file dialog or box and the tests check its result right afterwards. Requests pile up
// in `answers` over the passes of a test's loop, so tests that check how many there were clear
// them at the end of each pass.
class ListEditingTest : public DialogTest {
 protected:
  // A file whose `side` list holds `entries`; the other list is empty.
  void WriteList(const Side& side, const std::map<int, std::string>& entries,
                 bool fillNull = true) {
    // With `fillNull` the slots without an entry are written as "Null", which marks them free.
    // Without it their keys are left out of the file, which the dialog treats differently: see
    // AnEmptyEntryFreesTheFirstMissingKey.
    WriteFile(Path(), side.isSound ? SettingsText("Sound=1\n", {}, entries, fillNull)
                                   : SettingsText("Sound=1\n", entries, {}, fillNull));
  }
  void Add(const Side& side, const std::string& path) {
    answers.ExpectOpenFile(QString::fromStdString(path));
    Click(Form2->*side.add);
  }
  // `row` is the zero-based row in the list box, not the slot number; the two drift apart once a
  // slot has been freed or skipped. One answer is queued, for the confirmation, so tests that
  // expect a second box queue both answers and click for themselves.
  void Remove(const Side& side, int row, ModalResult answer = ModalResult::mrOk) {
    (Form2->*side.list)->SetItemIndex(row);
    answers.ExpectMessage(answer);
    Click(Form2->*side.remove);
  }
  std::vector<std::string> Listed(const Side& side) { return Entries(Form2->*side.list); }
};

// Checks the four places an entry shows up, which must stay in step: the file, the list box, the
// count and the copy in memory.
TEST_F(ListEditingTest, AnAddTakesTheLowestFreeSlotAndARemovalFreesIt) {
  for (const Side& side : kSides) {
    SCOPED_TRACE(side.name);
    WriteList(side, {{1, "/m/one"}, {2, "/m/two"}, {3, "/m/three"}});
    Open();
    Add(side, "/m/four");
    EXPECT_EQ(Slot(side.section, 4), "/m/four");
    EXPECT_THAT(Listed(side), ElementsAre("/m/one", "/m/two", "/m/three", "/m/four"));
    EXPECT_EQ((Form2->*side.list)->ItemIndex(), 0) << "the first entry, not the added one";
    EXPECT_EQ(*side.items, 4);
    ASSERT_EQ(answers.files.size(), 1u);
    EXPECT_EQ(answers.files[0].kind, side.dialogKind);
    EXPECT_EQ(answers.files[0].filter, side.filter());

    // Row 1 is "/m/two", which sits in slot 2.
    Remove(side, 1);
    ASSERT_EQ(answers.messages.size(), 1u);
    EXPECT_EQ(answers.messages[0].text.toStdString(), kConfirmRemoval);
    EXPECT_EQ(answers.messages[0].kind, MsgDlgType::mtWarning);
    EXPECT_EQ(answers.messages[0].buttons, MsgDlgBtn::mbOK | MsgDlgBtn::mbCancel);
    EXPECT_EQ(Slot(side.section, 2), "Null");
    EXPECT_EQ((*side.copy)[2], "Null");
    EXPECT_THAT(Listed(side), ElementsAre("/m/one", "/m/three", "/m/four"));
    EXPECT_EQ(*side.items, 3);
    EXPECT_EQ((Form2->*side.list)->ItemIndex(), 0);

    // The new entry goes into slot 2 but is appended to the list box, so the order on screen
    // differs from the slot order until the dialog is opened again.
    Add(side, "/m/five");
    EXPECT_EQ(Slot(side.section, 2), "/m/five") << "the freed slot is taken again";
    EXPECT_THAT(Listed(side), ElementsAre("/m/one", "/m/three", "/m/four", "/m/five"));
    // Opened again, the list comes in slot sequence.
    Open();
    EXPECT_THAT(Listed(side), ElementsAre("/m/one", "/m/five", "/m/three", "/m/four"));
    EXPECT_THAT(errors, IsEmpty());
    // The next side expects exactly one file request and one message, so this side's must go.
    answers.files.clear();
    answers.messages.clear();
  }
}

TEST_F(ListEditingTest, AnAddedPathReadsBackUnchanged) {
  // Characters that an ini-style file could mistake for syntax or trim away: an equals sign, a
  // semicolon, a hash, quotes, blanks at both ends, and letters outside ASCII.
  const QString paths[] = {
      QStringLiteral("/home/u/Holiday photos/\u00c9t\u00e9 2026/IMG 0001.JPG"),
      QStringLiteral("/home/u/a=b;c #1/\"quoted\" name.bmp"),
      QStringLiteral("  /home/u/leading and trailing blanks.wav  "),
      QStringLiteral("/home/u/\u65e5\u672c/\u97f3.mid"),
  };
  for (const Side& side : kSides) {
    SCOPED_TRACE(side.name);
    ::unlink(Path().c_str());
    Open();
    for (const QString& path : paths) {
      Add(side, path.toStdString());
    }
    // Opening again makes the list come from the file, so the comparison covers the way out and
    // back and not just what the list box was given.
    Open();
    std::vector<std::string> expected;
    for (const QString& path : paths) {
      expected.push_back(path.toStdString());
    }
    EXPECT_EQ(Listed(side), expected);
    // The removal search finds each as the file now holds it.
    for (std::size_t i = 0; i < expected.size(); ++i) {
      // Row 0 each time, as the list moves up by one after each removal.
      Remove(side, 0);
    }
    EXPECT_THAT(Listed(side), IsEmpty());
    EXPECT_THAT(errors, IsEmpty());
    answers.messages.clear();
  }
}

TEST_F(ListEditingTest, AFullListRefusesAnAddUntilAnEntryGoes) {
  for (const Side& side : kSides) {
    SCOPED_TRACE(side.name);
    WriteList(side, Numbered(kSlotCount, "/full/"));
    Open();
    const std::string before = ReadFile(Path());
    // Both answers are queued before the one click, which runs through the file dialog and then
    // the message.
    answers.ExpectOpenFile(QStringLiteral("/full/extra"));
    answers.ExpectMessage(ModalResult::mrOk);
    Click(Form2->*side.add);
    ASSERT_EQ(answers.messages.size(), 1u) << "the file dialog comes first, then the message";
    EXPECT_EQ(answers.files.size(), 1u);
    EXPECT_EQ(answers.messages[0].text.toStdString(), kMaximumEntries);
    EXPECT_EQ(answers.messages[0].kind, MsgDlgType::mtConfirmation);
    EXPECT_EQ(answers.messages[0].buttons, MsgDlgButtons(MsgDlgBtn::mbOK));
    EXPECT_EQ(ReadFile(Path()), before);
    EXPECT_EQ(*side.items, kSlotCount);

    // Row 0 of a full list is slot 1, so the next add must land in slot 1 while appearing as the
    // last row.
    Remove(side, 0);
    EXPECT_EQ(Slot(side.section, 1), "Null");
    Add(side, "/full/extra");
    EXPECT_EQ(Slot(side.section, 1), "/full/extra");
    EXPECT_EQ(*side.items, kSlotCount);
    EXPECT_EQ(Listed(side).back(), "/full/extra");
    answers.files.clear();
    answers.messages.clear();
  }
}

// Slots 1 and 3 are taken, so the four chosen entries go to 2, 4, 5 and 6, and the count rises
// from 2 to 6. The names are deliberately unsorted, which would reveal any sorting on the way.
TEST_F(ListEditingTest, SeveralEntriesChosenAtOnceTakeTheFreeSlotsInTheOrderChosen) {
  for (const Side& side : kSides) {
    SCOPED_TRACE(side.name);
    WriteList(side, {{1, "/m/one"}, {3, "/m/three"}});
    Open();
    answers.ExpectOpenFiles({"/m/c", "/m/a", "/m/photos/2023/", "/m/b"});
    Click(Form2->*side.add);
    EXPECT_EQ(Slot(side.section, 2), "/m/c");
    EXPECT_EQ(Slot(side.section, 4), "/m/a");
    EXPECT_EQ(Slot(side.section, 5), "/m/photos/2023/") << "a folder entry as it came";
    EXPECT_EQ(Slot(side.section, 6), "/m/b");
    EXPECT_EQ(Slot(side.section, 7), "Null");
    EXPECT_THAT(Listed(side),
                ElementsAre("/m/one", "/m/three", "/m/c", "/m/a", "/m/photos/2023/", "/m/b"));
    EXPECT_EQ(*side.items, 6);
    EXPECT_EQ((Form2->*side.list)->ItemIndex(), 0);
    EXPECT_THAT(answers.messages, IsEmpty());
  }
}

// How many times the file at `path` was replaced (a new file renamed over it)
// while this object was watching its folder.
class FileWrites {
 public:
  // Watches the folder and not the file, because a watch on the file would stay with the old inode
  // once a new file is renamed over it. For "/tmp/x/a.ini" the folder is "/tmp/x" and the name to
  // match is "a.ini", so `path` must contain a slash.
  explicit FileWrites(const std::string& path)
      : name_(path.substr(path.find_last_of('/') + 1)),
        fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    inotify_add_watch(fd_, path.substr(0, path.find_last_of('/')).c_str(), IN_MOVED_TO);
  }
  // Closing the descriptor also drops its watch.
  ~FileWrites() { ::close(fd_); }
  // A copy would close the same descriptor a second time.
  FileWrites(const FileWrites&) = delete;
  FileWrites& operator=(const FileWrites&) = delete;
  // Drains the events waiting at the moment and returns the total since construction, not since
  // the last call. The descriptor is non-blocking, so once nothing is left read() returns -1 and
  // the loop ends instead of hanging.
  int Count() {
    // The events are read in place through a cast pointer, so the buffer needs their alignment.
    alignas(inotify_event) char buffer[4096];
    for (ssize_t got; (got = ::read(fd_, buffer, sizeof buffer)) > 0;) {
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        // The kernel pads the name with null bytes, so it is compared as a C string and not by
        // `len`. Other files renamed into the folder are passed over here.
        if (event->len > 0 && name_ == event->name) {
          ++count_;
        }
        // Events vary in length: a fixed header followed by `len` bytes of padded name. With a
        // 16-byte header and a `len` of 16 the next event starts 32 bytes on.
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    return count_;
  }

 private:
  std::string name_;
  int fd_;
  int count_ = 0;
};

TEST_F(ListEditingTest, SeveralEntriesChosenAtOnceWriteTheFileOnce) {
  for (const Side& side : kSides) {
    SCOPED_TRACE(side.name);
    WriteList(side, {{2, "/m/two"}});
    Open();
    // Created after WriteList and Open, so that nothing they write is counted.
    FileWrites writes(Path());
    answers.ExpectOpenFiles({"/m/a", "/m/b", "/m/c"});
    Click(Form2->*side.add);
    // Slot 2 is taken, so the three entries go to slots 1, 3 and 4.
    EXPECT_EQ(Slot(side.section, 3), "/m/b");
    EXPECT_EQ(writes.Count(), 1);
  }
}

// A choice of several is all or nothing: one error for the whole choice, with the file, list box,
// count, copy and sound switch as they were.
TEST_F(ListEditingTest, AFailedWriteOfSeveralChosenAddsNone) {
  // A name with a line break cannot be stored; the entries before it go neither.
  const struct {
    const char* name;
    QStringList chosen;
    bool readOnly;
  } kCases[] = {
      {"a read-only file", {"/m/b", "/m/c"}, true},
      {"a name that cannot be stored", {"/m/b", "/m/x\ny", "/m/c"}, false},
  };
  for (const auto& each : kCases) {
    for (const Side& side : kSides) {
      SCOPED_TRACE(std::string(each.name) + ", " + side.name);
      WriteList(side, {{1, "/m/a"}});
      // Read before Open, so the comparison at the end also shows that opening the dialog left the
      // file alone.
      const std::string before = ReadFile(Path());
      Open();
      // A successful sound add enables this switch, so a change here would betray an add that
      // failed but was half carried out.
      const bool soundEnabledBefore = Form2->radsndon->isEnabled();
      // In the other case the file stays writable, so the failure comes from the name alone.
      if (each.readOnly) {
        ::chmod(Path().c_str(), 0444);
      }
      answers.ExpectOpenFiles(each.chosen);
      Click(Form2->*side.add);
      ::chmod(Path().c_str(), 0644);
      ASSERT_EQ(errors.size(), 1u);
      EXPECT_EQ(errors[0].text, "Unable to write to " + Path() + ".");
      EXPECT_THAT(Listed(side), ElementsAre("/m/a"));
      EXPECT_EQ(*side.items, 1);
      // Slot 2 is where "/m/b" would have gone, being the lowest free one.
      EXPECT_EQ((*side.copy)[2], "Null");
      EXPECT_EQ(ReadFile(Path()), before);
      EXPECT_EQ(Form2->radsndon->isEnabled(), soundEnabledBefore);
      errors.clear();
    }
  }
}

// Two slots are free for four entries: "/new/a" takes 120 and "/new/b" takes 199, while the last
// two are dropped. Unlike a failed write, running out of slots keeps what did fit.
TEST_F(ListEditingTest, AChoiceLargerThanTheFreeSlotsFillsThemThenShowsTheMaximumOnce) {
  for (const Side& side : kSides) {
    SCOPED_TRACE(side.name);
    std::map<int, std::string> entries = Numbered(kSlotCount, "/full/");
    entries[120] = "Null";
    entries[199] = "Null";
    WriteList(side, entries);
    Open();
    answers.ExpectOpenFiles({"/new/a", "/new/b", "/new/c", "/new/d"});
    answers.ExpectMessage(ModalResult::mrOk);
    Click(Form2->*side.add);
    EXPECT_EQ(Slot(side.section, 120), "/new/a");
    EXPECT_EQ(Slot(side.section, 199), "/new/b");
    ASSERT_EQ(answers.messages.size(), 1u) << "one message for the entries left out";
    EXPECT_EQ(answers.messages[0].text.toStdString(), kMaximumEntries);
    EXPECT_EQ(*side.items, kSlotCount);
    const std::vector<std::string> listed = Listed(side);
    EXPECT_EQ(std::count(listed.begin(), listed.end(), "/new/c"), 0);
    EXPECT_EQ(std::count(listed.begin(), listed.end(), "/new/d"), 0);
    EXPECT_EQ(ReadFile(Path()).find("/new/c"), std::string::npos);
    answers.messages.clear();
  }
}

TEST_F(ListEditingTest, TwinEntriesFillTwoSlotsAndARemovalFreesTheLowerOne) {
  for (const Side& side : kSides) {
    SCOPED_TRACE(side.name);
    WriteList(side, {{1, "/m/keep"}});
    Open();
    Add(side, "/m/twin");
    Add(side, "/m/twin");
    EXPECT_EQ(Slot(side.section, 2), "/m/twin");
    EXPECT_EQ(Slot(side.section, 3), "/m/twin");
    EXPECT_THAT(Listed(side), ElementsAre("/m/keep", "/m/twin", "/m/twin"));
    // Row 2 is the second twin, held in slot 3, but the removal searches by text and stops at the
    // first match, slot 2. The list box looks the same whichever twin goes.
    Remove(side, 2);
    EXPECT_EQ(Slot(side.section, 2), "Null");
    EXPECT_EQ(Slot(side.section, 3), "/m/twin");
    EXPECT_THAT(Listed(side), ElementsAre("/m/keep", "/m/twin"));
  }
}

// The box for an empty list replaces the confirmation, so one queued answer is enough.
TEST_F(ListEditingTest, ARemovalFromAnEmptyListOnlyInforms) {
  for (const Side& side : kSides) {
    SCOPED_TRACE(side.name);
    ::unlink(Path().c_str());
    Open();
    const std::string before = ReadFile(Path());
    answers.ExpectMessage(ModalResult::mrOk);
    Click(Form2->*side.remove);
    ASSERT_EQ(answers.messages.size(), 1u) << "no confirmation follows";
    EXPECT_EQ(answers.messages[0].text.toStdString(), side.emptyMessage);
    EXPECT_EQ(answers.messages[0].kind, MsgDlgType::mtInformation);
    EXPECT_EQ(answers.messages[0].buttons, MsgDlgButtons(MsgDlgBtn::mbOK));
    EXPECT_EQ(ReadFile(Path()), before);
    answers.messages.clear();
  }
}

TEST_F(ListEditingTest, CancellingChangesNothing) {
  for (const Side& side : kSides) {
    SCOPED_TRACE(side.name);
    WriteList(side, {{1, "/m/a"}, {2, "/m/b"}});
    Open();
    const std::string before = ReadFile(Path());
    Remove(side, 1, ModalResult::mrCancel);
    EXPECT_EQ(ReadFile(Path()), before);
    EXPECT_THAT(Listed(side), ElementsAre("/m/a", "/m/b"));
    EXPECT_EQ(*side.items, 2);

    // No value stands for a cancelled dialog, whereas an empty string stands for one confirmed
    // without a path. Both must leave the file and the count alone.
    answers.ExpectOpenFile(std::nullopt);
    Click(Form2->*side.add);
    answers.ExpectOpenFile(QString());  // confirmed, but no path
    Click(Form2->*side.add);
    EXPECT_EQ(ReadFile(Path()), before);
    EXPECT_EQ(*side.items, 2);
  }
}

// Each side remembers its own folder. The calls alternate between the sides so that a folder
// shared by both would show up in the recorded requests.
TEST_F(ListEditingTest, EachFileDialogOpensInItsUserFolderThenWhereItLastConfirmedAFile) {
  // A home whose user folders file names a Pictures and a Music folder of its own.
  const TempDir home;
  const ScopedEnv homeEnv("HOME", home.Path());
  const QString photos = QString::fromStdString(home.Path()) + QStringLiteral("/Fotos");
  const QString music = QString::fromStdString(home.Path()) + QStringLiteral("/Musik");
  ASSERT_TRUE(QDir().mkpath(photos));
  ASSERT_TRUE(QDir().mkpath(music));
  WriteFile(Folder() + "/user-dirs.dirs",
            "XDG_PICTURES_DIR=\"$HOME/Fotos\"\nXDG_MUSIC_DIR=\"$HOME/Musik\"\n");
  WriteFile(Path(), SettingsText("Sound=1\n", {}, {}));
  Open();
  const Side& pictures = kSides[0];
  const Side& sounds = kSides[1];
  Add(sounds, "/music/set one/song.wav");
  Add(pictures, "/photos/2026/lake.jpg");
  answers.ExpectOpenFile(std::nullopt);  // cancelled: the folder stays
  Click(Form2->*pictures.add);
  Add(sounds, "/music/set two/tune.mid");
  Add(pictures, "/photos/2026/hill.jpg");
  answers.ExpectOpenFile(QString());  // confirmed without a path: the folder stays
  Click(Form2->*sounds.add);
  Add(sounds, "/music/set two/last.wav");
  std::vector<QString> shownFirst;
  for (const OpenFileRequest& request : answers.files) {
    shownFirst.push_back(request.initialDir);
  }
  // One value for each dialog opened, in order. The third, pictures, already has the folder of
  // lake.jpg and is cancelled, so the fifth opens there again. The sixth, sounds, is confirmed
  // without a path, so the seventh repeats "/music/set two".
  EXPECT_THAT(shownFirst, ElementsAre(music, photos, "/photos/2026", "/music/set one",
                                      "/photos/2026", "/music/set two", "/music/set two"));
}

TEST_F(ListEditingTest, TheSoundSwitchFollowsTheSoundList) {
  const Side& sound = kSides[1];
  // The one sound sits in slot 5, so row 0 stands for slot 5 and removing it empties the list.
  WriteList(sound, {{5, "/s/only.wav"}});
  TForm2& form = Open();
  ASSERT_TRUE(form.radsndon->isChecked());
  ASSERT_TRUE(form.radsndon->isEnabled());

  Remove(sound, 0);
  EXPECT_EQ(Slot(kWavConfig, 5), "Null");
  // Removing the last sound both moves the check to OFF and disables the two buttons.
  EXPECT_TRUE(form.radsndof->isChecked());
  EXPECT_FALSE(form.radsndon->isEnabled());
  EXPECT_FALSE(form.radsndof->isEnabled());

  // A cancelled file dialog leaves the switch disabled.
  answers.ExpectOpenFile(std::nullopt);
  Click(form.cmdwav);
  EXPECT_FALSE(form.radsndon->isEnabled());

  Add(sound, "/s/new.mid");
  EXPECT_TRUE(form.radsndon->isEnabled());
  EXPECT_TRUE(form.radsndof->isEnabled());
  EXPECT_TRUE(form.radsndof->isChecked()) << "Sound OFF stays selected";

  // Even an add refused for want of a free slot enables the switch.
  WriteList(sound, Numbered(kSlotCount, "/s/"));
  Open();
  // Sounds are listed, so the switch would be enabled anyway. It is disabled by hand to make the
  // refused add's effect visible.
  Form2->radsndon->setEnabled(false);
  Form2->radsndof->setEnabled(false);
  answers.ExpectOpenFile(QStringLiteral("/s/more.wav"));
  answers.ExpectMessage(ModalResult::mrOk);
  Click(Form2->cmdwav);
  EXPECT_TRUE(Form2->radsndon->isEnabled());
  EXPECT_TRUE(Form2->radsndof->isEnabled());
}

TEST_F(ListEditingTest, ASettingsFileDeletedBehindTheDialog) {
  for (const Side& side : kSides) {
    SCOPED_TRACE(side.name);
    WriteList(side, {{1, "/m/a"}, {2, "/m/b"}});
    Open();
    ::unlink(Path().c_str());
    answers.ExpectMessage(ModalResult::mrOk);  // the confirmation
    answers.ExpectMessage(ModalResult::mrOk);  // the error, once
    // No row is set here; the click acts on the entry selected since the dialog opened.
    Click(Form2->*side.remove);
    ASSERT_EQ(answers.messages.size(), 2u);
    EXPECT_EQ(answers.messages[1].text.toStdString(), kNotFound);
    EXPECT_EQ(answers.messages[1].kind, MsgDlgType::mtError);
    EXPECT_EQ(answers.messages[1].buttons, MsgDlgButtons(MsgDlgBtn::mbOK));
    EXPECT_FALSE(SettingsFileExists(Path())) << "the search creates no file";
    EXPECT_THAT(Listed(side), ElementsAre("/m/a", "/m/b"));
    // A removal that finds nothing must not lower the count or free a slot in the copy.
    EXPECT_EQ(*side.items, 2);
    EXPECT_EQ((*side.copy)[1], "/m/a");

    // The add trusts the copy: slot 3 is its lowest "Null".
    Add(side, "/m/c");
    // The new file holds the added entry alone: the add writes its own key and does not restore
    // the entries the copy still has.
    EXPECT_EQ(ReadFile(Path()), std::string("[") + side.section + "]\nName3=/m/c\n");
    answers.messages.clear();
  }
}

TEST_F(ListEditingTest, TheRemovalSearchIsExactAndReadsTheFile) {
  for (const Side& side : kSides) {
    SCOPED_TRACE(side.name);
    WriteList(side, {{1, "/m/Photo.jpg"}, {2, "/m/b"}});
    Open();
    // Another program changes the letter case of slot 1 behind the dialog.
    WriteList(side, {{1, "/m/photo.jpg"}, {2, "/m/b"}});
    const std::string before = ReadFile(Path());
    answers.ExpectMessage(ModalResult::mrOk);
    answers.ExpectMessage(ModalResult::mrOk);
    // The selected first row still reads "/m/Photo.jpg" while the file now has "/m/photo.jpg". A
    // search ignoring case, or one in the copy, would wrongly find it.
    Click(Form2->*side.remove);
    ASSERT_EQ(answers.messages.size(), 2u);
    EXPECT_EQ(answers.messages[1].text.toStdString(), kNotFound);
    EXPECT_EQ(ReadFile(Path()), before);
    EXPECT_THAT(Listed(side), ElementsAre("/m/Photo.jpg", "/m/b"));
    EXPECT_EQ(*side.items, 2);

    // An entry moved to another slot behind the dialog is found where it is now.
    WriteList(side, {{7, "/m/Photo.jpg"}, {2, "/m/b"}});
    // Slot 7 is freed although the dialog loaded this entry from slot 1, because the slot number
    // comes from the search in the file.
    Remove(side, 0);
    EXPECT_EQ(Slot(side.section, 7), "Null");
    EXPECT_EQ((*side.copy)[7], "Null");
    EXPECT_THAT(Listed(side), ElementsAre("/m/b"));
    answers.messages.clear();
  }
}

TEST_F(ListEditingTest, AnEntryThatIsNoUtf8IsShownLossilyAndStillRemoved) {
  // Bytes that no text decoding keeps: the list shows replacement characters, and
  // the removal must still search for the bytes the file holds.
  const std::string latin1 = "/m/caf\xE9.jpg";
  // Three bytes, none of which can start a UTF-8 sequence, so each becomes its own replacement
  // character (EF BF BD) in the list box.
  const std::string broken = "/m/\xFF\xFE\x80.mid";
  for (const Side& side : kSides) {
    SCOPED_TRACE(side.name);
    WriteList(side, {{1, latin1}, {2, broken}, {3, "/m/plain"}});
    Open();
    EXPECT_THAT(Listed(side),
                ElementsAre("/m/caf\xEF\xBF\xBD.jpg", "/m/\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD.mid",
                            "/m/plain"));
    Add(side, "/m/added");
    // Row 1 is the broken name in slot 2. An entry was added just before, so the link between rows
    // and original bytes must survive an append as well as the removals that follow.
    Remove(side, 1);
    EXPECT_EQ(Slot(side.section, 2), "Null");
    EXPECT_EQ(Slot(side.section, 1), latin1);
    Remove(side, 0);
    EXPECT_EQ(Slot(side.section, 1), "Null");
    EXPECT_EQ((*side.copy)[1], "Null");
    EXPECT_THAT(Listed(side), ElementsAre("/m/plain", "/m/added"));
    // The rows left are "/m/plain" and "/m/added", so row 1 now stands for slot 4.
    Remove(side, 1);
    EXPECT_EQ(Slot(side.section, 4), "Null");
    EXPECT_EQ(*side.items, 1);
    // The shown text differs from the stored bytes, so a search for the shown text would end in
    // this box.
    for (const auto& message : answers.messages) {
      EXPECT_NE(message.text.toStdString(), kNotFound);
    }
    EXPECT_THAT(errors, IsEmpty());
    answers.messages.clear();
    answers.files.clear();
  }
}

TEST_F(ListEditingTest, AnEmptyEntryFreesTheFirstMissingKey) {
  for (const Side& side : kSides) {
    SCOPED_TRACE(side.name);
    WriteList(side, {{1, "/m/a"}, {3, "/m/c"}}, false);  // slots 2, 4..200 missing
    Open();
    // A missing key counts as an entry with empty text, unlike "Null". Two slots hold paths and
    // all others are missing, yet the list counts as full.
    EXPECT_EQ(*side.items, kSlotCount);
    EXPECT_EQ(Listed(side)[1], "");
    // Row 1 is the empty entry of slot 2. The search takes the first missing key, so slot 2
    // becomes "Null" and slot 4 stays missing.
    Remove(side, 1);
    EXPECT_EQ(Slot(side.section, 2), "Null");
    EXPECT_EQ(Slot(side.section, 4), "<missing>");
    EXPECT_EQ(*side.items, kSlotCount - 1);
    // The freed slot is the only "Null" in the copy: the next add takes it.
    Add(side, "/m/b");
    EXPECT_EQ(Slot(side.section, 2), "/m/b");
  }
}

// The file must be written before the list box, count, copy and switch change; otherwise a failed
// write would leave them ahead of the file.
TEST_F(ListEditingTest, AFailedWriteChangesNothingElse) {
  for (const Side& side : kSides) {
    SCOPED_TRACE(side.name);
    WriteList(side, {{1, "/m/a"}});
    Open();
    const bool soundOnBefore = Form2->radsndon->isChecked();
    const bool soundEnabledBefore = Form2->radsndon->isEnabled();
    ::chmod(Path().c_str(), 0444);
    Add(side, "/m/b");
    // The confirmation is answered with OK, so the removal gets as far as the write. With the add
    // before it that makes two errors.
    Remove(side, 0);
    ::chmod(Path().c_str(), 0644);
    ASSERT_EQ(errors.size(), 2u);
    for (const auto& error : errors) {
      EXPECT_EQ(error.text, "Unable to write to " + Path() + ".");
    }
    EXPECT_THAT(Listed(side), ElementsAre("/m/a"));
    EXPECT_EQ(*side.items, 1);
    EXPECT_EQ((*side.copy)[1], "/m/a");
    EXPECT_EQ((*side.copy)[2], "Null");
    EXPECT_EQ(Form2->radsndon->isChecked(), soundOnBefore);
    EXPECT_EQ(Form2->radsndon->isEnabled(), soundEnabledBefore);
    errors.clear();
  }
}

}  // namespace
}  // namespace orvalo
