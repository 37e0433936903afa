// The saver window's start-up and its two endings, driven offscreen.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QLabel>
#include <QTest>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/app/Application.h"
#include "platform/app/Handlers.h"
#include "tests/support/Fakes.h"
#include "tests/support/SaverTestEnvironment.h"
#include "tests/support/TempDir.h"
#include "usave1/SaverSettings.h"
#include "usave1/TForm1.h"

namespace orvalo {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Drives a real TForm1 offscreen, on a temporary settings folder and a fake set of services, and
// checks what creation, timer ticks, mouse and keys leave behind. A test first puts the settings
// in place, since creation reads them, then calls Create(), which runs FormCreate, shows the
// window and waits for its first frame. After that it calls the timer handler or sends input, and
// reads the form's state, the fake player's log or the collected errors. The fixture lives for one
// test, so tests that loop over cases share its folder, player world and error list between cases.
class SaverWindowTest : public testing::Test {
 protected:
  void TearDown() override { form_.reset(); }

  std::string Settings() const { return env_.SettingsFile(); }

  // Creates the window as the application does: creation errors reach the error box.
  TForm1& Create() {
    // The new window is built before the assignment destroys the one form_ held, so a loop that
    // must not have two alive at once resets form_ itself first.
    form_ = std::make_unique<TForm1>(world_.Services());
    // The lines below also run after a failed creation, so the failed-write tests still get a
    // shown window to send input to.
    RunGuarded(form_.get(), [&] { form_->FormCreate(); });
    form_->resize(1024, 768);
    form_->show();
    // EXPECT and not ASSERT, because gtest's ASSERT macros need a function that returns void;
    // after a timeout the test therefore carries on.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
    // Waiting runs the event loop, so the work that sets the flag can happen meanwhile.
    EXPECT_TRUE(QTest::qWaitFor([&] { return form_->FirstFrameDone(); }));
    return *form_;
  }

  QColor WindowColor() const { return form_->palette().color(QPalette::Window); }

  // A settings file listing `pictures` existing files and `sounds` existing sound
  // files in the first slots, every other slot "Null".
  void WriteListing(int pictures, int sounds, const std::string& options = "Sound=1\n") {
    // Creates empty files numbered from 1 and returns their paths: prefix "p", ".bmp" and a count
    // of 2 give p1.bmp and p2.bmp. A count of 0 gives an empty list, which leaves every slot
    // "Null".
    const auto files = [&](const char* prefix, const char* ext, int count) {
      std::vector<std::string> paths;
      for (int i = 1; i <= count; ++i) {
        paths.push_back(config_.File(prefix + std::to_string(i) + ext));
        WriteFile(paths.back(), "");
      }
      return paths;
    };
    WriteFile(Settings(),
              test::SettingsText(options, test::FirstSlots(files("p", ".bmp", pictures)),
                                 test::FirstSlots(files("s", ".wav", sounds))));
  }

  test::SaverTestEnvironment env_;
  // This reference and the next point into env_, so env_ has to stay declared above them.
  const TempDir& config_ = env_.Folder();
  std::vector<std::string>& errors_ = env_.errors;
  test::FakeSaverWorld world_;
  // Declared last so that the window is destroyed before the services and environment it was built
  // on, even without TearDown.
  std::unique_ptr<TForm1> form_;
};

TEST_F(SaverWindowTest, WithoutASettingsFileItCreatesOneAndShowsTheMessageOnWhite) {
  TForm1& form = Create();
  EXPECT_TRUE(errors_.empty());
  EXPECT_EQ(WindowColor(), QColor(255, 255, 255));
  EXPECT_TRUE(form.lblinfo().isVisible());
  EXPECT_EQ(form.lblinfo().text().toStdString(), kNoPicturesText);
  EXPECT_EQ(form.lblinfo().geometry(), QRect(60, 223, 469, 106));
  EXPECT_TRUE(form.lblinfo().font().bold());
  EXPECT_EQ(form.lblinfo().font().pixelSize(), 16);
  EXPECT_FALSE(form.Timer1().isActive());
  EXPECT_TRUE(test::PointerHidden());
  EXPECT_EQ(form.windowTitle(), QStringLiteral("tessivar"));

  const std::string text = ReadFile(Settings());
  EXPECT_NE(text.find("Status=1\n"), std::string::npos);
  EXPECT_NE(text.find("Seq=1\n"), std::string::npos);
  EXPECT_EQ(text.find("Repeat"), std::string::npos);

  // Both sampled points lie outside the label, which covers x 60 to 528 and y 223 to 328, so its
  // text cannot disturb the colour check.
  const QImage shot = form.grab().toImage();
  EXPECT_EQ(shot.pixelColor(900, 700), QColor(255, 255, 255));
  EXPECT_EQ(shot.pixelColor(5, 5), QColor(255, 255, 255));
}

TEST_F(SaverWindowTest, ItsGlobalReferenceClearsItselfWhenTheWindowGoes) {
  // The termination signals reach the window through the reference, also after
  // the window has gone.
  Application()->CreateForm(Form1, world_.Services());
  // Must be an ASSERT: with a null reference the deletion below would do nothing and the last
  // check would pass without proving anything.
  ASSERT_FALSE(Form1.isNull());
  delete Form1.data();
  EXPECT_TRUE(Form1.isNull());
}

TEST_F(SaverWindowTest, AMissingPictureNamesItOnWhiteAndStartsNothing) {
  // A path is shown as it stands: markup in it is not obeyed and the two blanks
  // after "system!" both stay.
  for (const char* path : {"/nowhere/gone.jpg", "/home/me/<b>Best of</b> 2023/x.jpg"}) {
    SCOPED_TRACE(path);
    WriteFile(Settings(),
              std::string("[JpegConfig]\nName1=") + path + "\n[WavConfig]\nName1=Null\n");
    TForm1& form = Create();
    const QLabel& label = form.lblinfo();
    EXPECT_EQ(label.text().toStdString(), MissingPictureText(path));
    EXPECT_EQ(label.textFormat(), Qt::PlainText);
    EXPECT_TRUE(label.isVisible());
    EXPECT_EQ(WindowColor(), QColor(255, 255, 255));
    EXPECT_FALSE(form.Timer1().isActive());

    // Left to detect its format, the label would take this path for markup.
    EXPECT_EQ(Qt::mightBeRichText(label.text()), std::string(path).find('<') != std::string::npos);
  }
}

TEST_F(SaverWindowTest, WithPicturesTheTimerTicksFirstAfterOneSecondThenAtTheDelay) {
  WriteListing(2, 0, "Time=3\n");
  TForm1& form = Create();
  EXPECT_EQ(WindowColor(), QColor(0, 0, 0));
  EXPECT_FALSE(form.lblinfo().isVisible());
  EXPECT_TRUE(form.Timer1().isActive());
  EXPECT_EQ(form.Timer1().interval(), 1000);
  EXPECT_EQ(form.State().TileStep, 1);

  // The handler is called directly, so the test need not wait. Time=3 gives 45000 ms: the first
  // call replaces the initial 1000 with it, and the second must leave it unchanged.
  form.Timer1Timer();
  EXPECT_FALSE(form.State().FirstTick);
  EXPECT_EQ(form.Timer1().interval(), 45000);
  EXPECT_EQ(form.State().ColorTick, 1);
  form.Timer1Timer();
  EXPECT_EQ(form.Timer1().interval(), 45000);
  EXPECT_EQ(form.State().ColorTick, 2);
}

TEST_F(SaverWindowTest, TheFirstSoundStartsAtCreationEvenWithoutPictures) {
  WriteListing(0, 2);
  Create();
  ASSERT_NE(world_.player, nullptr);
  // The whole log is compared, so opening s2.wav as well, or playing before opening, would fail.
  EXPECT_EQ(world_.player->log,
            (std::vector<std::string>{"open " + config_.File("s1.wav"), "play"}));
}

TEST_F(SaverWindowTest, TheMidiSoundFontIsLoadedAheadOfTheTicksOnlyWhenAMidiFileIsListed) {
  // The second case puts the MIDI file behind a wave file and spells its extension in capitals, so
  // neither looking only at the first sound nor a case-sensitive match would pass.
  const struct {
    const char* name;
    std::vector<std::string> sounds;
    const char* options;
    bool prepared;
  } cases[] = {
      {"wave files only", {"a.wav", "b.wav"}, "Sound=1\n", false},
      {"a MIDI file second", {"a.wav", "b.MID"}, "Sound=1\n", true},
      {"sound off", {"b.mid"}, "Sound=0\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> paths;
    for (const std::string& name : c.sounds) {
      paths.push_back(config_.File(name));
      WriteFile(paths.back(), "");
    }
    WriteFile(Settings(), test::SettingsText(c.options, {}, test::FirstSlots(paths)));
    Create();
    // Lets work still queued run before the count, so that an expected 0 does not merely mean "not
    // yet".
    QCoreApplication::processEvents();
    const auto& log = world_.player->log;
    EXPECT_EQ(std::count(log.begin(), log.end(), "prepare midi"), c.prepared ? 1 : 0);
    form_.reset();
  }
}

enum class Input { Move, Left, Right, Middle, Back, Release, LeftOnLabel, Key };

struct EndingCase {
  const char* name;
  Input input;
  bool ends;
};

void Send(TForm1& form, Input input) {
  // Positions are relative to the target: (10, 10) on a label at (60, 223) is (70, 233) in the
  // window. Only LeftOnLabel aims at the child widget, to show that the label does not swallow the
  // press.
  QWidget* target = input == Input::LeftOnLabel ? static_cast<QWidget*>(&form.lblinfo()) : &form;
  switch (input) {
    case Input::Move:
      // Two different points, so that the second event is a real change of position.
      QTest::mouseMove(&form, QPoint(300, 300));
      QTest::mouseMove(&form, QPoint(310, 320));
      break;
    case Input::Left:
    case Input::LeftOnLabel:
      QTest::mousePress(target, Qt::LeftButton, {}, QPoint(10, 10));
      break;
    case Input::Right:
      QTest::mousePress(target, Qt::RightButton, {}, QPoint(10, 10));
      break;
    case Input::Middle:
      QTest::mousePress(target, Qt::MiddleButton, {}, QPoint(10, 10));
      break;
    case Input::Back:
      QTest::mousePress(target, Qt::BackButton, {}, QPoint(10, 10));
      break;
    case Input::Release:
      QTest::mouseRelease(target, Qt::LeftButton, {}, QPoint(10, 10));
      break;
    case Input::Key:
      break;
  }
}

TEST_F(SaverWindowTest, MouseButtonsEndTheRunAndMovementDoesNot) {
  const EndingCase cases[] = {
      {"movement", Input::Move, false},
      {"left press", Input::Left, true},
      {"right press", Input::Right, true},
      {"middle press", Input::Middle, true},
      {"back button", Input::Back, false},
      {"release alone", Input::Release, false},
      {"press on the label", Input::LeftOnLabel, true},
  };
  for (const EndingCase& c : cases) {
    SCOPED_TRACE(c.name);
    // No pictures, so the label is showing and can be pressed; one sound, so there is something to
    // stop.
    WriteListing(0, 1);
    TForm1& form = Create();
    // Without a playing sound, the Stopped and Playing checks below would say nothing about the
    // input.
    ASSERT_EQ(form.MediaPlayer1().Mode(), PlayerMode::Playing);
    Send(form, c.input);
    EXPECT_EQ(form.isVisible(), !c.ends);
    EXPECT_EQ(form.State().Closing, c.ends);
    // The mouse ending stops a playing sound before the window closes.
    EXPECT_EQ(form.MediaPlayer1().Mode(), c.ends ? PlayerMode::Stopped : PlayerMode::Playing);
    form_.reset();
  }
}

TEST_F(SaverWindowTest, ASecondQueuedPressChangesNothing) {
  WriteListing(0, 1);
  TForm1& form = Create();
  QTest::mousePress(&form, Qt::LeftButton, {}, QPoint(10, 10));
  // This press reaches a window that is already closing; the single "stop" in the log shows that
  // it does not run the ending again.
  QTest::mousePress(&form, Qt::RightButton, {}, QPoint(20, 20));
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(std::count(world_.player->log.begin(), world_.player->log.end(), "stop"), 1);
}

TEST_F(SaverWindowTest, AnyKeyEndsTheRunWithoutStoppingTheSound) {
  // Includes Shift, a modifier pressed alone, and Tab, which Qt normally uses to move the focus.
  const Qt::Key keys[] = {Qt::Key_Space, Qt::Key_A,     Qt::Key_Escape, Qt::Key_Tab,
                          Qt::Key_F1,    Qt::Key_Shift, Qt::Key_Return};
  for (const Qt::Key key : keys) {
    // QTest::toString returns an array made with new[] that the caller must free, hence the char[]
    // form of unique_ptr.
    const std::unique_ptr<char[]> keyName(QTest::toString(key));
    SCOPED_TRACE(keyName.get());
    // The picture makes the timer run and the sound makes the player play, so both checks after
    // the key have something to observe.
    WriteListing(1, 1);
    TForm1& form = Create();
    QTest::keyClick(&form, key);
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(form.Timer1().isActive());
    // The sound ends with the player, when the window is destroyed.
    EXPECT_EQ(form.MediaPlayer1().Mode(), PlayerMode::Playing);
    form_.reset();
  }
}

TEST_F(SaverWindowTest, AFailedStatusWriteLeavesABlackWindowThatTheMouseEnds) {
  WriteListing(1, 0);
  ASSERT_EQ(chmod(Settings().c_str(), 0444), 0);
  TForm1& form = Create();
  EXPECT_EQ(errors_, (std::vector<std::string>{"Unable to write to " + Settings() + "."}));
  // Black and the hidden pointer show that creation had got past both when the write failed, while
  // the timer had not been started.
  EXPECT_EQ(WindowColor(), QColor(0, 0, 0));
  EXPECT_FALSE(form.lblinfo().isVisible());
  EXPECT_FALSE(form.Timer1().isActive());
  EXPECT_TRUE(test::PointerHidden());
  QTest::mousePress(&form, Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_FALSE(form.isVisible());
}

// The creation stops at the failed write, leaving the design colour and the
// pointer; yet the window ends on a mouse button as on a key.
TEST_F(SaverWindowTest, AFailedDefaultSetLeavesThePurpleWindowThatAKeyOrAButtonEnds) {
  // The settings folder cannot be made: a file stands where its parent should be.
  WriteFile(config_.File("blocked"), "");
  // Nothing can be created below a regular file, even by root, so this failure does not depend on
  // who runs the test.
  const std::string folder = config_.File("blocked/config");
  setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
  const std::pair<const char*, std::function<void(TForm1&)>> endings[] = {
      {"a button",
       [](TForm1& form) {
         QTest::mousePress(&form, Qt::LeftButton, {}, {10, 10});
       }},
      {"a key", [](TForm1& form) { QTest::keyClick(&form, Qt::Key_Space); }},
  };
  for (const auto& [name, end] : endings) {
    SCOPED_TRACE(name);
    // The list outlives each window, so without this the second case would find two messages and
    // not one.
    errors_.clear();
    TForm1& form = Create();
    EXPECT_EQ(errors_,
              (std::vector<std::string>{"Unable to write to " + folder + "/orvalo23.ini."}));
    // The purple and the visible pointer tell this early failure from the later one in the test
    // above, where the window is already black.
    EXPECT_EQ(WindowColor(), QColor(128, 0, 128));
    EXPECT_FALSE(test::PointerHidden());
    end(form);
    EXPECT_FALSE(form.isVisible());
  }
}

}  // namespace
}  // namespace orvalo
