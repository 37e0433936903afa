// The slide show started without a host covers every screen but the primary one,
// in the window's colour, ends on input over any of them and lets them go with it.
// Runs under an offscreen layout of two or of three screens.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "platform/app/Application.h"
#include "platform/app/Handlers.h"
#include "platform/app/Screen.h"
#include "tests/support/Fakes.h"
#include "tests/support/SaverTestEnvironment.h"
#include "tests/support/TempDir.h"
#include "usave1/CoverWindow.h"
#include "usave1/TForm1.h"

namespace orvalo {
namespace {

using test::WriteFile;

class CoverWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    // Without the layout every case below would pass on one screen, covering nothing.
    ASSERT_GE(QGuiApplication::screens().size(), 2) << "the offscreen layout was not loaded";
  }
  void TearDown() override {
    form_.reset();
    QCoreApplication::processEvents();
  }

  // Creates and shows the saver window as the application does, over the real
  // primary screen, with `pictures` listed (empty files, shown as the fallback).
  TForm1& Start(int pictures, const std::string& options = "Sound=0\n") {
    std::map<int, std::string> listed;
    for (int i = 1; i <= pictures; ++i) {
      listed.emplace(i, env_.Folder().File("p" + std::to_string(i) + ".bmp"));
      WriteFile(listed[i], "");
    }
    WriteFile(env_.SettingsFile(), test::SettingsText(options, listed, {}));
    SaverServices services = world_.Services();
    services.screen = std::make_shared<QtScreen>();
    form_ = std::make_unique<TForm1>(services);
    RunGuarded(form_.get(), [&] { form_->FormCreate(); });
    form_->CreationDone();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
    return *form_;
  }

  std::vector<CoverWindow*> Covers() {
    std::vector<CoverWindow*> covers;
    for (const auto& window : form_->Covers()->Windows()) {
      covers.push_back(window.get());
    }
    return covers;
  }

  // The screens that share no pixel with the primary one: those a cover goes on.
  static QList<QScreen*> BesideThePrimary() {
    const QRect primary = QGuiApplication::primaryScreen()->geometry();
    QList<QScreen*> beside;
    for (QScreen* screen : QGuiApplication::screens()) {
      if (!screen->geometry().intersects(primary)) {
        beside.push_back(screen);
      }
    }
    return beside;
  }

  // The colour seen in the middle of `screen`, as drawn.
  static QColor SeenOn(QScreen* screen) {
    const QImage shot = screen->grabWindow(0).toImage();
    return shot.pixelColor(shot.width() / 2, shot.height() / 2);
  }

  test::SaverTestEnvironment env_;
  test::FakeSaverWorld world_;
  std::unique_ptr<TForm1> form_;
};

TEST_F(CoverWindowTest, EveryScreenButThePrimaryIsCoveredInTheWindowColour) {
  TForm1& form = Start(0);
  QScreen* primary = QGuiApplication::primaryScreen();
  EXPECT_EQ(form.geometry(), primary->geometry());

  const QList<QScreen*> beside = BesideThePrimary();
  ASSERT_FALSE(beside.isEmpty());
  const std::vector<CoverWindow*> covers = Covers();
  ASSERT_EQ(covers.size(), static_cast<std::size_t>(beside.size()));
  for (QScreen* screen : QGuiApplication::screens()) {
    SCOPED_TRACE(screen->name().toStdString());
    const auto cover = std::find_if(covers.begin(), covers.end(), [&](CoverWindow* window) {
      return window->CoveredScreen() == screen;
    });
    if (!beside.contains(screen)) {
      // The primary, and a screen mirroring it: a cover there would hide the show.
      EXPECT_EQ(cover, covers.end());
      continue;
    }
    ASSERT_NE(cover, covers.end());
    CoverWindow& window = **cover;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(window.geometry(), screen->geometry());
    EXPECT_EQ(window.screen(), screen);
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // Nothing to show: the window is white, and so is every other screen.
    EXPECT_EQ(SeenOn(screen), QColor(255, 255, 255));
  }
  EXPECT_TRUE(test::PointerHidden());
}

TEST_F(CoverWindowTest, TheCoversFollowTheWindowColour) {
  // Colour set 1 in DefaultSize: black for ticks 1 to 4, grey from tick 5.
  TForm1& form = Start(1, "Sound=0\nColor=1\nPicdis=2\n");
  for (CoverWindow* cover : Covers()) {
    EXPECT_EQ(SeenOn(cover->CoveredScreen()), QColor(0, 0, 0));
  }
  for (int tick = 1; tick <= 5; ++tick) {
    form.Timer1Timer();
  }
  QCoreApplication::processEvents();
  for (CoverWindow* cover : Covers()) {
    SCOPED_TRACE(cover->CoveredScreen()->name().toStdString());
    EXPECT_EQ(SeenOn(cover->CoveredScreen()), QColor(128, 128, 128));
  }
}

// Input on a cover, and whether it ends the run.
struct InputCase {
  const char* name;
  void (*send)(QWidget* window);
  bool ends;
};

const InputCase kInputCases[] = {
    {"a letter key", [](QWidget* w) { QTest::keyClick(w, Qt::Key_A); }, true},
    {"Tab", [](QWidget* w) { QTest::keyClick(w, Qt::Key_Tab); }, true},
    {"the left button", [](QWidget* w) { QTest::mousePress(w, Qt::LeftButton); }, true},
    {"the middle button", [](QWidget* w) { QTest::mousePress(w, Qt::MiddleButton); }, true},
    {"a pointer move", [](QWidget* w) { QTest::mouseMove(w, QPoint(20, 30)); }, false},
};

TEST_F(CoverWindowTest, InputOnAnyCoverEndsTheRunAsOnTheWindow) {
  for (const InputCase& input : kInputCases) {
    // Each cover in turn, the last one too: each has its own screen.
    const std::size_t coverCount = static_cast<std::size_t>(BesideThePrimary().size());
    for (std::size_t index = 0; index < coverCount; ++index) {
      SCOPED_TRACE(std::string(input.name) + " on cover " + std::to_string(index));
      TForm1& form = Start(2);
      ASSERT_EQ(Covers().size(), coverCount);
      QPointer<CoverWindow> cover = Covers()[index];
      ASSERT_TRUE(QTest::qWaitForWindowExposed(cover.data()));
      input.send(cover);
      EXPECT_EQ(form.isVisible(), !input.ends);
      EXPECT_EQ(form.Timer1().isActive(), !input.ends);
      if (input.ends) {
        // Hidden at once with the window, gone once the loop has run.
        for (const auto& window : form.Covers()->Windows()) {
          EXPECT_FALSE(window->isVisible());
        }
        EXPECT_TRUE(form.Covers()->Windows().empty());
        ASSERT_FALSE(cover.isNull());
        EXPECT_FALSE(cover->isVisible());
        QCoreApplication::processEvents();
        EXPECT_TRUE(cover.isNull());
      } else {
        EXPECT_TRUE(cover->isVisible());
      }
      form_.reset();
      QCoreApplication::processEvents();
    }
  }
}

TEST_F(CoverWindowTest, AKeyOnTheWindowClosesTheCovers) {
  TForm1& form = Start(2);
  std::vector<QPointer<CoverWindow>> covers;
  for (CoverWindow* cover : Covers()) {
    covers.emplace_back(cover);
  }
  QTest::keyClick(&form, Qt::Key_Space);
  EXPECT_FALSE(form.isVisible());
  QCoreApplication::processEvents();
  for (const QPointer<CoverWindow>& cover : covers) {
    EXPECT_TRUE(cover.isNull());
  }
}

TEST_F(CoverWindowTest, ScreensThatGoAreLetGoAndScreensThatComeAreCovered) {
  Start(2);
  ScreenCovers& covers = *form_->Covers();
  // Only screens apart from each other, so that each needs a cover but the show's.
  QList<QScreen*> screens = BesideThePrimary();
  screens.push_front(QGuiApplication::primaryScreen());
  QScreen* primary = QGuiApplication::primaryScreen();
  QScreen* last = screens.back();
  QPointer<CoverWindow> kept = Covers().front();
  QScreen* keptScreen = kept->CoveredScreen();
  ASSERT_NE(last, primary);

  screens.removeAll(last);
  covers.Sync(screens, primary);
  ASSERT_EQ(Covers().size(), static_cast<std::size_t>(screens.size() - 1));
  for (CoverWindow* cover : Covers()) {
    EXPECT_NE(cover->CoveredScreen(), last);
  }

  screens.push_back(last);
  covers.Sync(screens, primary);
  ASSERT_EQ(Covers().size(), static_cast<std::size_t>(screens.size() - 1));
  const std::vector<CoverWindow*> afterReturn = Covers();
  EXPECT_NE(std::find_if(afterReturn.begin(), afterReturn.end(),
                         [&](CoverWindow* w) { return w->CoveredScreen() == last; }),
            afterReturn.end());
  // A screen that stayed keeps its window.
  if (keptScreen != last) {
    EXPECT_FALSE(kept.isNull());
  }

  // When the show moves to another screen, that one is let go and the primary covered.
  covers.Sync(screens, last);
  std::vector<QScreen*> covered;
  for (CoverWindow* cover : Covers()) {
    covered.push_back(cover->CoveredScreen());
  }
  EXPECT_EQ(std::count(covered.begin(), covered.end(), last), 0);
  EXPECT_EQ(std::count(covered.begin(), covered.end(), primary), 1);
  EXPECT_EQ(covered.size(), static_cast<std::size_t>(screens.size() - 1));
}

// Arrangements of screens as monitors come and go: the show goes over the
// primary, and a cover over every screen that shares no pixel with it. The first
// rows are the primary monitor unplugged and plugged in again.
TEST(ScreenPlanTest, TheShowFillsThePrimaryAndEveryOtherScreenIsCovered) {
  const QRect m1(0, 0, 1280, 1024);
  const QRect m2(1280, 0, 1024, 768);
  const QRect below(1280, 768, 1024, 256);
  const struct {
    const char* name;
    std::vector<QRect> screens;
    int primary;
    QRect show;
    std::vector<bool> covered;
  } cases[] = {
      {"two monitors, M1 primary", {m1, m2}, 0, m1, {false, true}},
      {"M1 unplugged: M2 is the primary", {m2}, 0, m2, {false}},
      {"M1 back as the primary, listed after M2", {m2, m1}, 1, m1, {true, false}},
      {"M2 made the primary", {m1, m2}, 1, m2, {true, false}},
      {"a third monitor below M2", {m1, m2, below}, 0, m1, {false, true, true}},
      {"M1 mirrored by a projector", {m1, m1, m2}, 1, m1, {false, false, true}},
      {"one screen over the whole desktop", {m1, m2, m1.united(m2)}, 0, m1, {false, true, false}},
      {"no primary: nothing to spare", {m1, m2}, -1, QRect(), {true, true}},
      {"a primary index past the list", {m1}, 3, QRect(), {true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ScreenPlan plan = PlanScreens(c.screens, c.primary);
    EXPECT_EQ(plan.show, c.show);
    EXPECT_EQ(plan.covered, c.covered);
  }
}

}  // namespace
}  // namespace orvalo
