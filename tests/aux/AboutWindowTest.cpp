/*
 * Checks the about window in two ways: its geometry, texts and font fit are read from the widgets,
 * while its closing, focus and modality are exercised during a real modal showing. The fixture
 * holds the window and runs a test's lambda inside the blocking showing, so what the lambda sees
 * has to be stored in locals and checked once the showing has ended. Those locals start at values
 * that fail where the lambda is expected to change them.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>

#include "Usave5/Tfrmdisc.h"
#include "tests/aux/ModalRun.h"
#include "tests/support/FocusMarks.h"

namespace orvalo {
namespace {

class AboutWindowTest : public testing::Test {
 protected:
  // Shows the window modally and runs `during` while it is up; afterwards the
  // window is closed through "Return" if it is still shown.
  void WhileShown(const std::function<void()>& during) {
    // ShowModal blocks, so `during` is run by a zero timer from within its event loop. The last
    // lambda is also what the five-second safety timer uses to end a showing that hangs.
    test::RunModal(
        window, [this] { return window.ShowModal(); }, during, [this] { window.Button1Click(); });
  }

  Tfrmdisc window;
};

TEST_F(AboutWindowTest, IsAFixedGreyBorderlessWindowCentredOnTheScreen) {
  WhileShown([&] {
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(window.size(), QSize(514, 336));
    EXPECT_EQ(window.minimumSize(), window.maximumSize()) << "the user could resize it";
    // The full screen geometry counts, not the area left free by panels. On a 1280 by 1024 screen
    // the corner is at (383, 344); at 400 by 300 both differences are negative and become 0.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // Clamped to the screen's top left corner where the screen is smaller (scaled by 2).
    EXPECT_EQ(window.frameGeometry().topLeft(), QPoint(std::max(0, (screen.width() - 514) / 2),
                                                       std::max(0, (screen.height() - 336) / 2)));
    EXPECT_EQ(window.palette().color(QPalette::Window), QColor(128, 128, 128));
    EXPECT_EQ(window.windowTitle(), "Orvalo");
  });
}

TEST_F(AboutWindowTest, ControlsSitAtTheirDesignedPlaces) {
  struct Case {
    const char* name;
    QWidget* parent;
    QRect geometry;
  };
  // Places are relative to the parent: Label1 at (24, 24) inside GroupBox1 at (8, 16) lies at (32,
  // 40) in the window.
  const Case cases[] = {
      {"GroupBox1", &window, {8, 16, 489, 273}},
      {"Label1", window.GroupBox1, {24, 24, 281, 33}},
      {"GroupBox2", window.GroupBox1, {28, 80, 437, 153}},
      {"Label2", window.GroupBox2, {12, 16, 405, 49}},
      {"Label3", window.GroupBox2, {12, 64, 413, 57}},
      {"Label4", window.GroupBox2, {12, 104, 405, 41}},
      {"Button1", &window, {412, 300, 75, 25}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* widget = window.findChild<QWidget*>(QString::fromLatin1(c.name));
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->parentWidget(), c.parent);
    EXPECT_EQ(widget->geometry(), c.geometry);
  }
  EXPECT_EQ(window.GroupBox2->title(), "Disclaimer");
  EXPECT_EQ(window.Button1->text(), "Return");
  // A default or autoDefault button in a QDialog is pressed by Enter even without the focus, which
  // would close the window in the no-focus cases further down.
  EXPECT_FALSE(window.Button1->isDefault());
  EXPECT_FALSE(window.Button1->autoDefault());
}

TEST_F(AboutWindowTest, TextsCarryTheVersionAndTwoBlanksAfterEachFullStop) {
  EXPECT_TRUE(window.Label1->text().contains("Version 2.4"));
  for (QLabel* label : {window.Label1, window.Label2, window.Label3, window.Label4}) {
    SCOPED_TRACE(label->objectName().toStdString());
    EXPECT_FALSE(label->text().trimmed().isEmpty());
    const QString text = label->text();
    // Three characters from each full stop must be the stop and two blanks: "a. b" yields ". b"
    // and fails. The stop in "2.4" is passed over, as no blank follows it.
    for (qsizetype at = text.indexOf(". "); at >= 0; at = text.indexOf(". ", at + 1)) {
      EXPECT_TRUE(text.mid(at, 3) == ".  ") << "one blank after a full stop at " << at;
    }
  }
  // The first paragraph's sentence runs on from Label2 into Label3.
  EXPECT_FALSE(window.Label2->text().trimmed().endsWith('.'));
  EXPECT_TRUE(window.Label3->text().at(0).isLower());
}

// Each label wraps on its own: a text that needs more lines than its box holds
// is cut off, and Label3's last line must end above Label4, which overlaps its box.
TEST_F(AboutWindowTest, EachDisclaimerLabelFitsItsBoxAtTheFaceInUse) {
  struct Case {
    QLabel* label;
    int availableHeightPx;
  };
  const Case cases[] = {
      {window.Label1, 33},
      {window.Label2, 49},
      {window.Label3, 104 - 64},
      {window.Label4, 41},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label->objectName().toStdString());
    const QFontMetrics metrics(c.label->font());
    // The 10000 pixel height leaves the wrapped text room to show its full need. Width is checked
    // too, because word wrap cannot break a single word wider than the label.
    const QRect needed = metrics.boundingRect(QRect(0, 0, c.label->width(), 10000),
                                              Qt::TextWordWrap | Qt::AlignLeft, c.label->text());
    EXPECT_LE(needed.height(), c.availableHeightPx);
    EXPECT_LE(needed.width(), c.label->width());
  }
}

TEST_F(AboutWindowTest, OnlyReturnClosesTheWindow) {
  enum class Focus { OnReturn, Nowhere };
  struct Case {
    const char* name;
    Qt::Key key;
    Focus focus;
    bool closes;
  };
  const Case cases[] = {
      {"Escape with the focus on Return", Qt::Key_Escape, Focus::OnReturn, false},
      {"Escape with no focus", Qt::Key_Escape, Focus::Nowhere, false},
      {"Enter on Return", Qt::Key_Enter, Focus::OnReturn, true},
      {"Return key on Return", Qt::Key_Return, Focus::OnReturn, true},
      {"Space on Return", Qt::Key_Space, Focus::OnReturn, true},
      {"Return key with no focus", Qt::Key_Return, Focus::Nowhere, false},
      {"Enter with no focus", Qt::Key_Enter, Focus::Nowhere, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool closed = false;
    WhileShown([&] {
      EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
      if (c.focus == Focus::OnReturn) {
        // The same window is shown for every case, so the focus must return to the button even
        // after a case that cleared it.
        EXPECT_TRUE(window.Button1->hasFocus());
      } else {
        window.Button1->clearFocus();
      }
      QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &window;
      QTest::keyClick(target, c.key);
      QApplication::processEvents();
      // Read while the showing still runs, since WhileShown closes the window afterwards in either
      // case.
      closed = !window.isVisible();
    });
    EXPECT_EQ(closed, c.closes);
  }
}

TEST_F(AboutWindowTest, ReturnShowsItsFocusPlainlyOnTheGreyWindow) {
  int marks = -1;
  WhileShown([&] {
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    marks = test::FocusMarks(window.Button1, &window);
  });
  EXPECT_GE(marks, 20);
}

TEST_F(AboutWindowTest, WindowSystemCloseRequestIsRefused) {
  bool stillShown = false;
  WhileShown([&] {
    EXPECT_FALSE(window.close());
    QApplication::processEvents();
    stillShown = window.isVisible();
  });
  EXPECT_TRUE(stillShown);
}

TEST_F(AboutWindowTest, ClickingReturnEndsTheModalShowingAndHidesTheWindow) {
  bool sawModal = false;
  WhileShown([&] {
    // Sampled before the click, because a hidden window is no longer the active modal widget.
    sawModal = QApplication::activeModalWidget() == &window;
    QTest::mouseClick(window.Button1, Qt::LeftButton);
  });
  EXPECT_TRUE(sawModal);
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(window.result(), QDialog::Accepted);
}

}  // namespace
}  // namespace orvalo
