// The settings dialog's opening, its OK button and its size bars, driven through
// the real widgets offscreen.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <filesystem>
#include <functional>

#include "Udownld/BitButton.h"
#include "Udownld/TFrmdownld.h"
#include "Usave5/Tfrmdisc.h"
#include "platform/app/Screen.h"
#include "tests/dialog/DialogFixture.h"
#include "tests/dialog/ModalAnswer.h"

namespace orvalo {
namespace {

using test::DialogTest;
using test::ReadFile;
using test::SettingsText;
using test::WriteFile;
using ::testing::IsEmpty;

// Compared in full with the box's text, so a change to the dialog's wording, spacing or
// punctuation has to be made here as well.
constexpr const char* kOnePictureNote =
    "Note: This screensaver will display your pictures at random. If you only enter one "
    "picture, the screen will never change as there will be only one picture to choose from.";

// The options that OK writes, as "Key=value" in the sequence the dialog writes them.
std::string WrittenOptions(const std::string& path) {
  // Reads the file afresh from disk, so the result shows what was saved and not what the form
  // holds. An absent key comes back as "<missing>", which keeps it apart from a key that is
  // present but empty.
  const TIniFile ini(path);
  std::string text;
  for (const char* key : {kSound, kSeq, kColor, kPicdis, kTime, kHeight, kWidth}) {
    text += std::string(text.empty() ? "" : " ") + key + "=" +
            ini.ReadString(kOptions, key, "<missing>");
  }
  return text;
}

// Each case takes one settings file through a whole round: open, compare every control with the
// table, press OK, read the options back. Opening and saving are checked on the same form because
// OK writes what the form shows, so a value corrected on opening reaches the file corrected.
TEST_F(DialogTest, OpensShowingTheFileAndOkWritesWhatItShows) {
  const ScreenSize screen = fixedScreen->PrimaryScreenSize();
  // Taller than the screen whatever its size, so the bar must stop at its maximum while the label
  // keeps the file's number. OK then writes the label's number: with a screen 1080 high, the bar
  // stands at 1080 and the file still gets Height=5280.
  const std::string tall = std::to_string(screen.heightPx + 4200);
  const std::map<int, std::string> onePicture{{7, "/home/u/Pictures/a.jpg"}};
  // The map sorts by slot, so a.jpg in slot 1 is listed before b.jpg in slot 3, and the empty slot
  // between them leaves no gap in the list. The sounds below do the same with slot 2 and the last
  // slot, 200.
  const std::map<int, std::string> twoPictures{{3, "/p/b.jpg"}, {1, "/p/a.jpg"}};
  std::map<int, std::string> sounds{{200, "/s/last.mid"}, {2, "/s/z.wav"}};

  struct Case {
    const char* name;
    std::optional<std::string> file;  // nullopt: no settings file yet
    std::vector<std::string> checked;
    std::string width, height;  // the size labels
    int barW, barH;             // the bars' positions
    std::vector<std::string> pictures, sounds;
    bool soundSwitchEnabled;
    bool note;            // OK shows the one-picture note
    std::string written;  // the options after OK
  };
  // The radio buttons expected to be checked, one per group. The vectors are compared whole, so
  // the sequence of the names counts as much as the names.
  const std::vector<std::string> defaults{"radsndof", "radpicti", "radtime2", "Radseq", "Radcol4"};
  // The rows fix what happens to odd input. A size of 24, 0, -1 or none at all shows as 25. Picdis
  // 9 selects Radpictcust and is saved as 5. An absent Sound, Seq, Color or Time is shown as 1, 1,
  // 4 and 4. Sound=1 without a listed sound keeps radsndon checked, though the switch is disabled.
  // A slot key that is missing, unlike one holding "Null", gives an empty entry, hence 200 entries
  // per list in the last row.
  const Case cases[] = {
      {"first start with no file",
       std::nullopt,
       defaults,
       "25",
       "25",
       25,
       25,
       {},
       {},
       false,
       false,
       "Sound=0 Seq=1 Color=4 Picdis=4 Time=2 Height=25 Width=25"},
      {"the dialog's default set has no Seq",
       SettingsText("Sound=0\nStatus=0\nRepeat=0\nTime=2\nColor=4\nPicdis=4\nHeight=25\nWidth=25\n",
                    {}, {}),
       defaults,
       "25",
       "25",
       25,
       25,
       {},
       {},
       false,
       false,
       "Sound=0 Seq=1 Color=4 Picdis=4 Time=2 Height=25 Width=25"},
      {"a height beyond the screen, widths below 25",
       SettingsText("Sound=0\nSeq=0\nColor=1\nPicdis=5\nTime=1\nHeight=" + tall + "\nWidth=24\n",
                    twoPictures, {}),
       {"radsndof", "Radpictcust", "radtime1", "Radran", "radcol1"},
       "25",
       tall,
       25,
       screen.heightPx,
       {"/p/a.jpg", "/p/b.jpg"},
       {},
       false,
       false,
       "Sound=0 Seq=0 Color=1 Picdis=5 Time=1 Height=" + tall + " Width=25"},
      {"width 0 and height -1",
       SettingsText("Seq=1\nColor=2\nPicdis=1\nTime=3\nHeight=-1\nWidth=0\n", {}, sounds),
       {"radsndon", "radpicst", "radtime3", "Radseq", "radcol2"},
       "25",
       "25",
       25,
       25,
       {},
       {"/s/z.wav", "/s/last.mid"},
       true,
       false,
       "Sound=1 Seq=1 Color=2 Picdis=1 Time=3 Height=25 Width=25"},
      {"Picdis 9 and no other option",
       SettingsText("Picdis=9\nHeight=300\nWidth=400\n", onePicture, {}),
       {"radsndon", "Radpictcust", "Radtime4", "Radseq", "Radcol4"},
       "400",
       "300",
       400,
       300,
       {"/home/u/Pictures/a.jpg"},
       {},
       false,
       true,
       "Sound=1 Seq=1 Color=4 Picdis=5 Time=4 Height=300 Width=400"},
      {"Sound 1 with no sound listed",
       SettingsText("Sound=1\nSeq=0\nPicdis=3\nColor=3\n", {}, {}),
       {"radsndon", "radpicin", "Radtime4", "Radran", "radcol3"},
       "25",
       "25",
       25,
       25,
       {},
       {},
       false,
       false,
       "Sound=1 Seq=0 Color=3 Picdis=3 Time=4 Height=25 Width=25"},
      {"a file of Options only: every slot key is missing",
       std::string("[Options]\nPicdis=2\n"),
       {"radsndon", "radpicde", "Radtime4", "Radseq", "Radcol4"},
       "25",
       "25",
       25,
       25,
       std::vector<std::string>(200, ""),
       std::vector<std::string>(200, ""),
       true,
       false,
       "Sound=1 Seq=1 Color=4 Picdis=2 Time=4 Height=25 Width=25"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ::unlink(Path().c_str());
    // The previous case's file is already removed at this point, so a case without a file really
    // is a first start and does not inherit the options saved by the case before it.
    if (c.file) {
      WriteFile(Path(), *c.file);
    }
    TForm2& form = Open();
    EXPECT_EQ(Checked(form), c.checked);
    EXPECT_EQ(form.Lblwidth->Caption().toStdString(), c.width);
    EXPECT_EQ(form.Lblheight->Caption().toStdString(), c.height);
    EXPECT_EQ(form.ScrollBarW->Position(), c.barW);
    EXPECT_EQ(form.ScrollBarH->Position(), c.barH);
    EXPECT_EQ(form.ScrollBarW->Max(), screen.widthPx);
    EXPECT_EQ(form.ScrollBarH->Max(), screen.heightPx);
    EXPECT_EQ(Entries(form.ListBox1), c.pictures);
    EXPECT_EQ(Entries(form.ListBox2), c.sounds);
    // The counts kept outside the form have to agree with the list boxes, whose first entry is
    // selected on opening, or -1 when there is none.
    EXPECT_EQ(usave2::PicItems, static_cast<int>(c.pictures.size()));
    EXPECT_EQ(usave2::WavItems, static_cast<int>(c.sounds.size()));
    EXPECT_EQ(form.ListBox1->ItemIndex(), c.pictures.empty() ? -1 : 0);
    EXPECT_EQ(form.ListBox2->ItemIndex(), c.sounds.empty() ? -1 : 0);
    EXPECT_EQ(form.radsndon->isEnabled(), c.soundSwitchEnabled);
    EXPECT_EQ(form.radsndof->isEnabled(), c.soundSwitchEnabled);
    EXPECT_THAT(errors, IsEmpty());

    // Queued before the click, because the box is answered while the click is still being handled.
    // In the cases without a note the script stays empty, so a box that appears anyway fails the
    // test.
    if (c.note) {
      answers.ExpectMessage(ModalResult::mrOk);
    }
    Click(form.cmdclose);
    EXPECT_EQ(WrittenOptions(Path()), c.written);
    EXPECT_FALSE(form.isVisible()) << "OK closes the dialog";
    // Has to stop the test on a mismatch, since the checks below index messages[0]. It also
    // catches a note that was expected and never shown.
    ASSERT_EQ(answers.messages.size(), c.note ? 1u : 0u);
    if (c.note) {
      EXPECT_EQ(answers.messages[0].text.toStdString(), kOnePictureNote);
      EXPECT_EQ(answers.messages[0].kind, MsgDlgType::mtConfirmation);
      EXPECT_EQ(answers.messages[0].buttons, MsgDlgButtons(MsgDlgBtn::mbOK));
    }
    // The recorded messages pile up over the cases, and the size check above counts those of one
    // case only.
    answers.messages.clear();
  }
}

// The note depends on how many pictures the entries lead to, not on how many entries are listed:
// one folder of three pictures gets no note, while an empty folder plus one file does.
TEST_F(DialogTest, TheOnePictureNoteCountsThePicturesAFolderHolds) {
  const std::string root = Folder() + "/lib";
  // The set covers an upper-case extension, a text file that must not count and a picture one
  // folder further down. Every file holds just "x", so a picture can be told only by its name.
  for (const char* made : {"one/a.JPG", "one/notes.txt", "many/a.jpg", "many/b.png",
                           "many/deep/c.gif", "none/notes.txt", "single.jpg", "other.png"}) {
    const std::string path = root + "/" + made;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    WriteFile(path, "x");
  }
  struct Case {
    const char* name;
    std::vector<std::string> listed;  // below root; a trailing "/" names a folder
    bool note;
  };
  // Worked through: "one/" counts 1 as notes.txt is left out, "many/" counts 3 with deep/c.gif,
  // "none/" plus single.jpg counts 0 + 1, and "none/" alone counts 0, which is not one either. A
  // listed file counts as 1 even when it is gone from the disk.
  const Case cases[] = {
      {"a folder holding one picture", {"one/"}, true},
      {"a folder holding three pictures", {"many/"}, false},
      {"a folder with no picture, and one file", {"none/", "single.jpg"}, true},
      {"a folder with no picture alone", {"none/"}, false},
      {"one file", {"single.jpg"}, true},
      {"a file that no longer exists", {"gone.jpg"}, true},
      {"two files", {"single.jpg", "other.png"}, false},
      {"a folder of one picture and a file", {"one/", "single.jpg"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::map<int, std::string> pictures;
    for (const std::string& entry : c.listed) {
      // The size is read before the subscript inserts the new element, so the entries take slots
      // 1, 2 and so on without a gap.
      pictures[static_cast<int>(pictures.size()) + 1] = root + "/" + entry;
    }
    WriteFile(Path(), SettingsText("Sound=0\n", pictures, {}));
    TForm2& form = Open();
    if (c.note) {
      answers.ExpectMessage(ModalResult::mrOk);
    }
    Click(form.cmdclose);
    EXPECT_FALSE(form.isVisible());
    ASSERT_EQ(answers.messages.size(), c.note ? 1u : 0u);
    if (c.note) {
      EXPECT_EQ(answers.messages[0].text.toStdString(), kOnePictureNote);
    }
    answers.messages.clear();
  }
}

TEST_F(DialogTest, FirstStartCreatesTheFileWithTheDialogsSet) {
  Open();
  const std::string text = ReadFile(Path());
  // With a start position of 0, rfind can match only at the very beginning, so this demands that
  // the file starts with exactly this text, key sequence included.
  EXPECT_EQ(text.rfind("[Options]\nSound=0\nStatus=0\nRepeat=0\nTime=2\nColor=4\nPicdis=4\n"
                       "Height=25\nWidth=25\n[JpegConfig]\nName1=Null\n",
                       0),
            0u)
      << text;
  // The created file carries no Seq, yet the dialog shows Radseq for it, and the key first appears
  // when OK writes the options.
  EXPECT_EQ(Option(kSeq), "<missing>");
  EXPECT_EQ(Slot(kJpegConfig, 200), "Null");
  EXPECT_EQ(Slot(kWavConfig, 200), "Null");
  for (int slot : {1, 100, 200}) {
    EXPECT_EQ(usave2::PicSlots[slot], "Null");
    EXPECT_EQ(usave2::WavSlots[slot], "Null");
  }
  // With the slot copy all "Null", the first add takes slot 1.
  answers.ExpectOpenFile(QStringLiteral("/home/u/a.jpg"));
  Click(Form2->Button2);
  EXPECT_EQ(Slot(kJpegConfig, 1), "/home/u/a.jpg");
}

TEST_F(DialogTest, ACreationThatCannotWriteLeavesTheDialogEmpty) {
  ::chmod(Folder().c_str(), 0555);
  // The folder is read-only just while the dialog opens. Its mode is put back before the first
  // ASSERT, which could leave the test early and with it a folder that cannot be cleaned up. The
  // mode bits do not hold back root, so the test needs an ordinary user.
  TForm2& form = Open();
  ::chmod(Folder().c_str(), 0755);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].title, "Orvalo Screensaver");
  EXPECT_EQ(errors[0].text, "Unable to write to " + Path() + ".");
  EXPECT_TRUE(form.isVisible()) << "the window is still created and shown";
  EXPECT_THAT(Checked(form), IsEmpty());
  EXPECT_EQ(form.Lblwidth->Caption(), QString());
  EXPECT_EQ(form.Lblheight->Caption(), QString());
  EXPECT_EQ(form.ListBox1->count(), 0);
  EXPECT_EQ(form.ListBox2->count(), 0);
  EXPECT_EQ(form.palette().color(QPalette::Window), QColor(95, 115, 175));
}

TEST_F(DialogTest, OkOnAReadOnlyFileShowsTheErrorAndStaysOpen) {
  const std::string before = SettingsText(
      "Sound=1\nSeq=1\nColor=2\nPicdis=3\nTime=1\nHeight=30\nWidth=40\n", {{1, "/p/only.jpg"}}, {});
  WriteFile(Path(), before);
  TForm2& form = Open();
  // Makes the form differ from the file, so that the unchanged text checked after the failed OK
  // means that nothing was written, and the Time=3 after the second OK means that the choice
  // survived the failure.
  form.radtime3->setChecked(true);
  // Connected after OK's handler: it runs only if the handler's error stopped
  // inside the handler and the button's signal went on.
  int laterReceivers = 0;
  QObject::connect(form.cmdclose, &QPushButton::clicked, [&] { ++laterReceivers; });
  ::chmod(Path().c_str(), 0444);
  Click(form.cmdclose);
  ::chmod(Path().c_str(), 0644);
  EXPECT_EQ(laterReceivers, 1);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].title, "Orvalo Screensaver");
  EXPECT_EQ(errors[0].text, "Unable to write to " + Path() + ".");
  EXPECT_TRUE(form.isVisible());
  // The file lists one picture, so a successful OK would bring the note. None is scripted yet, as
  // the write comes first and its failure must end the handler before the note.
  EXPECT_THAT(answers.messages, IsEmpty()) << "no note after a failed write";
  EXPECT_EQ(ReadFile(Path()), before);

  // Once the file can be written again, OK saves and closes.
  answers.ExpectMessage(ModalResult::mrOk);
  Click(form.cmdclose);
  EXPECT_EQ(WrittenOptions(Path()), "Sound=1 Seq=1 Color=2 Picdis=3 Time=3 Height=30 Width=40");
  EXPECT_FALSE(form.isVisible());
}

// Adding a picture writes its slot to the file at once, while the radio buttons reach the file
// only through OK. Closing in any other way therefore keeps the first and loses the second.
TEST_F(DialogTest, ClosingOtherThanByOkKeepsTheListChangesAndDropsTheOptions) {
  struct Case {
    const char* name;
    std::function<void(TForm2&)> close;
  };
  // Escape where the focus is: it reaches the window from any control.
  const auto escapeFrom = [](QWidget* (*control)(TForm2&)) {
    // The control is looked up only when the case runs, as each case opens the form anew. The key
    // goes to the control and not to the window, so a control that swallowed Escape would make the
    // case fail.
    return [control](TForm2& form) {
      control(form)->setFocus();
      QTest::keyClick(control(form), Qt::Key_Escape);
    };
  };
  const Case cases[] = {
      // The window system's close control, where one is offered.
      {"close control", [](TForm2& form) { EXPECT_TRUE(form.close()); }},
      {"Escape on OK", escapeFrom([](TForm2& f) -> QWidget* { return f.cmdclose; })},
      {"Escape on the picture list", escapeFrom([](TForm2& f) -> QWidget* { return f.ListBox1; })},
      {"Escape on a scroll bar", escapeFrom([](TForm2& f) -> QWidget* { return f.ScrollBarW; })},
      {"Escape on a radio button", escapeFrom([](TForm2& f) -> QWidget* { return f.radtime3; })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Height and Width are left out on purpose: OK would write both, so finding them still missing
    // afterwards shows that the options were not saved.
    WriteFile(Path(), SettingsText("Sound=1\nSeq=1\nColor=2\nPicdis=3\nTime=1\n", {}, {}));
    TForm2& form = Open();
    answers.ExpectOpenFile(QStringLiteral("/p/kept.jpg"));
    Click(form.Button2);
    form.radtime3->setChecked(true);
    form.Radran->setChecked(true);
    c.close(form);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(Slot(kJpegConfig, 1), "/p/kept.jpg");
    EXPECT_EQ(WrittenOptions(Path()),
              "Sound=1 Seq=1 Color=2 Picdis=3 Time=1 Height=<missing> "
              "Width=<missing>");
    EXPECT_TRUE(answers.messages.empty()) << "no note, as OK would give for one picture";
  }
}

TEST_F(DialogTest, TheSizeLabelsFollowTheBarsOnlyWhenTheUserScrolls) {
  const ScreenSize screen = fixedScreen->PrimaryScreenSize();
  WriteFile(Path(), SettingsText("Height=5000\nWidth=30\n", {}, {}));
  TForm2& form = Open();
  // The rest relies on the bar standing at its end with a label that disagrees with it, which
  // takes a screen less than 5000 high.
  ASSERT_EQ(form.ScrollBarH->Position(), screen.heightPx);
  EXPECT_EQ(form.Lblheight->Caption(), QStringLiteral("5000"));

  // A key press on the bar at its end moves nothing, yet the action's end shows
  // the bar's position.
  form.ScrollBarH->setFocus();
  QTest::keyClick(form.ScrollBarH, Qt::Key_Right);
  EXPECT_EQ(form.Lblheight->Caption(), QString::number(screen.heightPx));
  QTest::keyClick(form.ScrollBarH, Qt::Key_Left);
  EXPECT_EQ(form.ScrollBarH->Position(), screen.heightPx - 1) << "one pixel per step";
  EXPECT_EQ(form.Lblheight->Caption(), QString::number(screen.heightPx - 1));

  // A click on the right arrow of the width bar.
  const QRect bar = form.ScrollBarW->rect();
  // Two pixels inside the right edge lies on the arrow and not on the track, so the bar moves by a
  // single step, from 30 to 31.
  QTest::mouseClick(form.ScrollBarW, Qt::LeftButton, {}, QPoint(bar.right() - 2, bar.center().y()));
  EXPECT_EQ(form.ScrollBarW->Position(), 31);
  EXPECT_EQ(form.Lblwidth->Caption(), QStringLiteral("31"));
  // The label takes its text's size.
  EXPECT_EQ(form.Lblwidth->size(), form.Lblwidth->sizeHint());

  Click(form.cmdclose);
  EXPECT_EQ(Option(kHeight), std::to_string(screen.heightPx - 1));
  EXPECT_EQ(Option(kWidth), "31");
}

TEST_F(DialogTest, AboutAndMoreSoftwareShowTheirWindowsModallyAndComeBack) {
  TForm2& form = Open();
  Application()->CreateForm(Frmdownld);
  Application()->CreateForm(frmdisc);
  struct Case {
    const char* name;
    QPushButton* button;
    QWidget* window;
    QWidget* close;
  };
  const Case cases[] = {
      {"About", form.cmdhelp, frmdisc, frmdisc->Button1},
      {"More Software", form.cmdmore, Frmdownld, Frmdownld->BitBtn1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget* shown = nullptr;
    // Has to be set up before the click, because the click does not return until the modal window
    // is closed. The callback closes it from within and notes which window was modal, to be
    // compared once the click is over.
    test::WhenModal([&](QWidget* modal) {
      shown = modal;
      QTest::mouseClick(c.close, Qt::LeftButton);
    });
    Click(c.button);
    EXPECT_EQ(shown, c.window);
    EXPECT_FALSE(c.window->isVisible());
    EXPECT_TRUE(form.isVisible()) << "back to the dialog";
  }
  // The references clear themselves as the windows go, and the buttons then find
  // nothing to show instead of a window that is no more.
  delete frmdisc.data();
  // The table's raw window pointers are invalid from here on, so what follows goes through the
  // form and the self-clearing references only.
  delete Frmdownld.data();
  EXPECT_TRUE(frmdisc.isNull());
  EXPECT_TRUE(Frmdownld.isNull());
  Click(form.cmdhelp);
  Click(form.cmdmore);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_TRUE(form.isVisible());
}

}  // namespace
}  // namespace orvalo
