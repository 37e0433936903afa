/*
 * Drives a real TFrmdownld through its life: built by the fixture, set going by FormCreate, shown
 * modally, closed and shown again. A typical test calls FormCreate first and then passes its steps
 * to WhileShown, which runs them inside the modal loop and ends the showing afterwards. Addresses
 * the window would open land in the fixture's list instead of a browser. Tests that ask whether a
 * step closed the window note its visibility inside those steps, because after WhileShown it is
 * closed either way. NextBlinkColor and BitButton are also tested on their own.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QPalette>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <string>
#include <vector>

#include "Udownld/BitButton.h"
#include "Udownld/Catalogue.h"
#include "Udownld/TFrmdownld.h"
#include "platform/app/Colors.h"
#include "platform/dialogs/ControlStyle.h"
#include "platform/dialogs/DialogServices.h"
#include "tests/aux/ModalRun.h"
#include "tests/support/FocusMarks.h"

namespace orvalo {
namespace {

// The two blink colours are written out as numbers, so the expectations do not move with the
// constants in Colors.h.
const QColor kMaroon(128, 0, 0);
const QColor kRed(255, 0, 0);

TEST(NextBlinkColorTest, MaroonTurnsRedAndEverythingElseMaroon) {
  struct Case {
    QColor from;
    QColor to;
  };
  const Case cases[] = {
      {kMaroon, kRed},
      {kRed, kMaroon},
      {QColor(0, 0, 0), kMaroon},
      {QColor(0, 0, 128), kMaroon},
      {QColor(129, 0, 0), kMaroon},  // only exactly maroon turns red
      {QColor(128, 0, 1), kMaroon},
      {QColor(255, 255, 255), kMaroon},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from.name().toStdString());
    EXPECT_EQ(NextBlinkColor(c.from), c.to);
  }
}

// Each test gets a fresh window that is built but not yet created: FormCreate is left to the test,
// because the blink test also looks at the state before it. The layout tests leave it out, since
// the controls have their places from construction on.
class MoreSoftwareWindowTest : public testing::Test {
 protected:
  // The window's services with the desktop's URL opener replaced by a recorder.
  DialogServices Services() {
    DialogServices services = SystemDialogServices();
    // Records the address and answers with openerResult as it stands at the time of the call, so a
    // test can still make the opener fail after the window has been built.
    services.openUrl = [this](const QString& url) {
      opened.push_back(url);
      return openerResult;
    };
    return services;
  }

  // Blocks until the showing has ended, so `during` may capture the test's locals by reference. If
  // the window is still up after `during`, a click on OK closes it; steps that close it themselves
  // are fine too.
  void WhileShown(const std::function<void()>& during) {
    test::RunModal(
        window, [this] { return window.ShowModal(); }, during, [this] { window.BitBtn1->click(); });
  }

  // Colours come in the order of DownloadButtons(), which the tests rely on when they index the
  // result: place 4 is Cmdsdis.
  std::vector<QColor> CaptionColors() const {
    std::vector<QColor> colors;
    for (BitButton* button : window.DownloadButtons()) {
      colors.push_back(button->palette().color(QPalette::ButtonText));
    }
    return colors;
  }

  std::vector<QString> opened;
  bool openerResult = true;
  // Must stay the last member: its opener writes to `opened` and reads `openerResult`, which
  // therefore have to be built before the window and destroyed after it.
  TFrmdownld window{Services()};
};

TEST_F(MoreSoftwareWindowTest, BlinkStartsAtCreationEvery2500Ms) {
  EXPECT_FALSE(window.Timer1->isActive()) << "the timer runs only once the window is created";
  window.FormCreate();
  EXPECT_TRUE(window.Timer1->isActive());
  EXPECT_EQ(window.Timer1->interval(), 2500);
  EXPECT_FALSE(window.Timer1->isSingleShot());
  EXPECT_EQ(window.palette().color(QPalette::Window), QColor(95, 115, 175));
}

TEST_F(MoreSoftwareWindowTest, CaptionsBlinkTogetherWhetherShownOrHidden) {
  window.FormCreate();
  EXPECT_EQ(CaptionColors(), std::vector<QColor>(7, kMaroon));
  // Hidden: ticks 1 to 3.
  for (int tick = 1; tick <= 3; ++tick) {
    SCOPED_TRACE(tick);
    // Calls the tick handler directly rather than waiting 2500 ms for each tick. Starting from
    // maroon, odd ticks give red and even ones maroon, so the window is hidden at red after tick
    // 3.
    window.Timer1Timer();
    EXPECT_EQ(CaptionColors(), std::vector<QColor>(7, tick % 2 == 1 ? kRed : kMaroon));
  }
  // Shown, the captions keep the phase the hidden window reached (red), and go on.
  WhileShown([&] {
    EXPECT_EQ(CaptionColors(), std::vector<QColor>(7, kRed));
    EXPECT_TRUE(window.Timer1->isActive());
    for (int tick = 4; tick <= 6; ++tick) {
      SCOPED_TRACE(tick);
      window.Timer1Timer();
      EXPECT_EQ(CaptionColors(), std::vector<QColor>(7, tick % 2 == 1 ? kRed : kMaroon));
    }
  });
  // Hidden again after OK: the timer still runs.
  EXPECT_FALSE(window.isVisible());
  EXPECT_TRUE(window.Timer1->isActive());
  // This is tick 7, so red again: the phase ran on from tick 6 through the closing without a
  // reset.
  window.Timer1Timer();
  EXPECT_EQ(CaptionColors(), std::vector<QColor>(7, kRed));
}

TEST_F(MoreSoftwareWindowTest, ACaptionSetToAnotherColourRejoinsAtMaroon) {
  window.FormCreate();
  // Changes a copy of the button's own palette, so that only the caption colour differs from the
  // other buttons.
  QPalette palette = window.Cmdsdis->palette();
  palette.setColor(QPalette::ButtonText, Qt::blue);
  window.Cmdsdis->setPalette(palette);
  window.Timer1Timer();
  std::vector<QColor> expected(7, kRed);
  // Blue is not maroon, so this tick takes it to maroon while the other six go from maroon to red.
  // From here on it blinks in the opposite phase.
  expected[4] = kMaroon;
  EXPECT_EQ(CaptionColors(), expected);
}

TEST_F(MoreSoftwareWindowTest, TheTimerItselfBlinksAHiddenWindow) {
  window.FormCreate();
  // Waits in the event loop for a real tick. The limit of 4000 ms leaves room for the first one at
  // 2500 ms but ends before a second at 5000 ms could turn the caption back.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return window.Cmdonec->palette().color(QPalette::ButtonText) == kRed; }, 4000));
  EXPECT_FALSE(window.isVisible());
}

TEST_F(MoreSoftwareWindowTest, EachButtonOpensItsOwnEntrysAddress) {
  window.FormCreate();
  struct Case {
    const char* name;
    BitButton* button;
    void (TFrmdownld::*handler)();
    // Index into Catalogue(); the buttons and the catalogue entries must keep the same order.
    int entry;
  };
  const Case cases[] = {
      {"cmddown1", window.cmddown1, &TFrmdownld::cmddown1Click, 0},
      {"cmddown2", window.cmddown2, &TFrmdownld::cmddown2Click, 1},
      {"cmddown3", window.cmddown3, &TFrmdownld::cmddown3Click, 2},
      {"Cmdwscr", window.Cmdwscr, &TFrmdownld::CmdwscrClick, 3},
      {"Cmdsdis", window.Cmdsdis, &TFrmdownld::CmdsdisClick, 4},
      {"Cmdpcgarb", window.Cmdpcgarb, &TFrmdownld::CmdpcgarbClick, 5},
      {"Cmdonec", window.Cmdonec, &TFrmdownld::cmdonecClick, 6},
  };
  WhileShown([&] {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      const QString expected = QString::fromLatin1(Catalogue()[c.entry].url);
      // Emptied before the click and again before the handler call, so that each has to open
      // exactly one address by itself.
      opened.clear();
      // The content is far taller than the window, so the button is first scrolled into view; the
      // events then let the scrolling take effect before the click.
      window.ScrollBox->ensureWidgetVisible(c.button);
      QApplication::processEvents();
      QTest::mouseClick(c.button, Qt::LeftButton);
      EXPECT_EQ(opened, std::vector<QString>{expected}) << "clicking the button";
      opened.clear();
      (window.*c.handler)();
      EXPECT_EQ(opened, std::vector<QString>{expected}) << "its handler";
      EXPECT_TRUE(window.isVisible());
    }
  });
}

TEST_F(MoreSoftwareWindowTest, AnAddressNoBrowserTakesChangesNothing) {
  window.FormCreate();
  // Set after the window was built, which works because the recorder looks at the flag on each
  // call.
  openerResult = false;
  WhileShown([&] {
    window.ScrollBox->ensureWidgetVisible(window.Cmdwscr);
    QTest::mouseClick(window.Cmdwscr, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_TRUE(window.isVisible());
    // A modal message box would have taken the place of the window as the active modal widget.
    EXPECT_EQ(QApplication::activeModalWidget(), &window) << "no message box";
  });
}

TEST_F(MoreSoftwareWindowTest, ShownAtItsDesignedFrameWithOnlyAVerticalScrollBar) {
  window.FormCreate();
  WhileShown([&] {
    // The designed top is above the screen, at -9, and must be kept rather than moved into view.
    EXPECT_EQ(window.frameGeometry(), QRect(94, -9, 458, 459));
    QScrollBar* vertical = window.ScrollBox->verticalScrollBar();
    EXPECT_FALSE(window.ScrollBox->horizontalScrollBar()->isVisible());
    EXPECT_TRUE(vertical->isVisible());
    EXPECT_EQ(window.Content->size(), QSize(419, 1300));

    // OK is near the end of the content: it starts at 1263 and is 26 high, so it ends 11 pixels
    // short of the full 1300. Scrolled right down, it has to lie wholly inside the viewport.
    vertical->setValue(vertical->maximum());
    QApplication::processEvents();
    const QRect ok(window.BitBtn1->mapTo(window.ScrollBox->viewport(), QPoint(0, 0)),
                   window.BitBtn1->size());
    EXPECT_TRUE(window.ScrollBox->viewport()->rect().contains(ok))
        << "OK at " << ok.y() << " in a viewport " << window.ScrollBox->viewport()->height()
        << " high";
  });
}

TEST_F(MoreSoftwareWindowTest, NarrowerThanTheContentTheHorizontalScrollBarShows) {
  window.FormCreate();
  WhileShown([&] {
    // 400 is less than the content's width of 419. The range of the bar is what the viewport
    // cannot show, and the viewport is measured rather than computed because the vertical bar
    // takes part of the width.
    window.resize(400, 459);
    QApplication::processEvents();
    EXPECT_TRUE(window.ScrollBox->horizontalScrollBar()->isVisible());
    EXPECT_EQ(window.ScrollBox->horizontalScrollBar()->maximum(),
              419 - window.ScrollBox->viewport()->width());
  });
}

TEST_F(MoreSoftwareWindowTest, OkIsTheDefaultButtonAndClosingActsAsOk) {
  window.FormCreate();
  struct Case {
    const char* name;
    std::function<void()> end;
  };
  const Case cases[] = {
      {"OK clicked", [&] { QTest::mouseClick(window.BitBtn1, Qt::LeftButton); }},
      {"close box", [&] { window.close(); }},
      {"Enter with the focus in no button",
       [&] {
         window.BitBtn1->setFocus();
         QTest::keyClick(window.BitBtn1, Qt::Key_Return);
       }},
  };
  EXPECT_TRUE(window.BitBtn1->isDefault());
  EXPECT_EQ(window.BitBtn1->text(), "OK");
  EXPECT_FALSE(window.BitBtn1->icon().isNull());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set inside the showing, before WhileShown clicks OK itself; otherwise a case that failed to
    // close the window would look as if it had.
    bool ended = false;
    WhileShown([&] {
      window.ScrollBox->ensureWidgetVisible(window.BitBtn1);
      QApplication::processEvents();
      c.end();
      QApplication::processEvents();
      ended = !window.isVisible();
    });
    EXPECT_TRUE(ended);
    // Closing must not set off a download button on the way.
    EXPECT_TRUE(opened.empty());
  }
}

TEST_F(MoreSoftwareWindowTest, EnterPressesOkAtFirstAndTheFocusedButtonOnceTabbedTo) {
  window.FormCreate();
  struct Case {
    const char* name;
    // With 0 the focus is still on the window itself, 1 reaches the first entry's button and 2 its
    // description box.
    int tabs;  // Tab presses after the showing begins
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    bool closes;
    std::vector<QString> opened;
  };
  const QString first = QString::fromLatin1(Catalogue()[0].url);
  const Case cases[] = {
      {"Return at once", 0, Qt::Key_Return, Qt::NoModifier, true, {}},
      {"keypad Enter at once", 0, Qt::Key_Enter, Qt::KeypadModifier, true, {}},
      {"Return on the first entry's button", 1, Qt::Key_Return, Qt::NoModifier, false, {first}},
      {"keypad Enter on it", 1, Qt::Key_Enter, Qt::KeypadModifier, false, {first}},
      // In a description box Enter starts a new line.
      {"Return in the first description", 2, Qt::Key_Return, Qt::NoModifier, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one window and one list, so addresses from the case before have to go.
    opened.clear();
    bool closed = false;
    std::string focused;
    WhileShown([&] {
      // Without an active window there is no focus widget to send the keys to.
      EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
      // Holds for every case, so each new showing must also drop the focus that an earlier one
      // left on a button or a description box.
      EXPECT_EQ(QApplication::focusWidget(), &window) << "no control has the focus at first";
      EXPECT_TRUE(window.BitBtn1->isDefault());
      for (int i = 0; i < c.tabs; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      }
      // Noted before the key is sent, since the key may close the window; it serves only the
      // failure message.
      focused = QApplication::focusWidget()->objectName().toStdString();
      QTest::keyClick(QApplication::focusWidget(), c.key, c.modifiers);
      QApplication::processEvents();
      closed = !window.isVisible();
    });
    EXPECT_EQ(closed, c.closes) << "focus was on " << focused;
    EXPECT_EQ(opened, c.opened);
  }
}

TEST_F(MoreSoftwareWindowTest, TheButtonsShowTheirFocusPlainly) {
  window.FormCreate();
  WhileShown([&] {
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    // The first and last download buttons and OK stand for the rest.
    for (BitButton* button : {window.cmddown1, window.Cmdonec, window.BitBtn1}) {
      SCOPED_TRACE(button->objectName().toStdString());
      window.ScrollBox->ensureWidgetVisible(button);
      EXPECT_GE(test::FocusMarks(button, &window), 20);
    }
  });
}

// Looks at painted pixels rather than at palette colours, because what counts is the caption as
// drawn: maroon on a black face, for one, is hard to read unless the button does something about
// it. Each of the three faces is tried with each of the three captions, nine pictures in all.
TEST(BitButtonTest, ItsBlinkingCaptionStandsOutOnAnyFace) {
  struct Case {
    const char* name;
    QColor face;
  };
  const Case cases[] = {
      {"light desktop", QColor(239, 239, 239)},
      {"dark desktop", QColor(53, 53, 53)},
      {"black face", QColor(0, 0, 0)},
  };
  for (const Case& c : cases) {
    // The blink's two colours, and a dark theme's own caption colour (OK's).
    for (const QColor& caption : {clMaroon, clRed, QColor(240, 240, 240)}) {
      SCOPED_TRACE(std::string(c.name) + " " + caption.name().toStdString());
      QWidget window;
      auto* button = new BitButton(QStringLiteral("Download Here"), &window);
      button->setGeometry(0, 0, 160, 25);
      QFont font = button->font();
      // A fixed pixel size keeps the caption's width apart from the desktop's font settings, so
      // that it fits the 160 pixels.
      font.setPixelSize(11);
      font.setBold(true);
      button->setFont(font);
      QPalette palette = button->palette();
      palette.setColor(QPalette::Button, c.face);
      palette.setColor(QPalette::ButtonText, caption);
      button->setPalette(palette);
      window.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
      const QImage shot = button->grab().toImage();
      // The face just right of the caption, and the caption's middle rows (clear
      // of the bevel's edges).
      const QRect text = button->CaptionRect();
      const int middle = button->height() / 2;
      // QRect::right() is the last column inside, so right + 2 leaves one column free next to the
      // caption. The sample must also stay clear of the button's edge: at a width of 160 it has to
      // be below 157.
      ASSERT_LT(text.right() + 2, button->width() - 3) << "the caption fits";
      const QColor face = shot.pixelColor(text.right() + 2, middle);
      // The best pixel decides, as the strokes' smoothed edges and the gaps between letters
      // contrast less. With a height of 25 the middle is row 12 and rows 9 to 15 are searched.
      double best = 1.0;
      for (int y = middle - 3; y <= middle + 3; ++y) {
        for (int x = text.left(); x <= text.right(); ++x) {
          best = std::max(best, ContrastRatio(shot.pixelColor(x, y), face));
        }
      }
      EXPECT_GE(best, 3.0) << "face " << face.name().toStdString();
    }
  }
}

TEST_F(MoreSoftwareWindowTest, EscapeDoesNotCloseIt) {
  window.FormCreate();
  bool stillShown = false;
  WhileShown([&] {
    QTest::keyClick(&window, Qt::Key_Escape);
    // Sent to a description box as well, because a key the box does not use travels up to the
    // dialog, and a QDialog closes on Escape unless told otherwise.
    QTest::keyClick(window.Memo3, Qt::Key_Escape);
    QApplication::processEvents();
    stillShown = window.isVisible();
  });
  EXPECT_TRUE(stillShown);
}

TEST_F(MoreSoftwareWindowTest, TypedTextStaysAcrossShowings) {
  window.FormCreate();
  WhileShown([&] {
    // Typing starts at the very end, so the note becomes a line of its own and the original text
    // before it stays whole.
    window.Memo4->moveCursor(QTextCursor::End);
    QTest::keyClick(window.Memo4, Qt::Key_Return);
    QTest::keyClicks(window.Memo4, "my note");
  });
  QString seen;
  // Read during a second showing, so a window that refilled its boxes on being shown would fail
  // here.
  WhileShown([&] { seen = window.Memo4->toPlainText(); });
  EXPECT_TRUE(seen.endsWith("\nmy note"));
  EXPECT_TRUE(seen.startsWith("Advantages:"));
}

TEST_F(MoreSoftwareWindowTest, EntriesSitAtTheirDesignedPlaces) {
  // Title, button and memo are object names, looked up below among the children of Content; the
  // rectangles are in the coordinates of Content, not of the scrolled view.
  struct Case {
    const char* title;
    QRect titleRect;
    const char* button;
    QPoint buttonAt;
    const char* memo;
    QRect memoRect;
    bool memoScrolls;
  };
  // Each button sits 2 pixels below the top of its title, in a column at x 250. Label6 is the
  // exception: its title is 356 wide and runs across that column, so its button goes underneath,
  // at 738, where the title ends at 733.
  const Case cases[] = {
      {"Label2", {21, 88, 212, 33}, "cmddown1", {250, 90}, "Memo1", {16, 123, 377, 99}, true},
      {"Label3", {21, 242, 220, 32}, "cmddown2", {250, 244}, "Memo2", {17, 278, 376, 110}, true},
      {"Label4", {28, 404, 221, 24}, "cmddown3", {250, 406}, "Memo3", {17, 438, 376, 102}, true},
      {"Label5", {28, 556, 182, 24}, "Cmdwscr", {250, 558}, "Memo4", {17, 593, 376, 102}, true},
      {"Label6", {28, 709, 356, 24}, "Cmdsdis", {250, 738}, "Memo5", {17, 770, 376, 102}, true},
      {"Label7", {28, 891, 196, 24}, "Cmdpcgarb", {250, 893}, "Memo6", {17, 925, 376, 136}, true},
      {"Label8", {28, 1079, 85, 24}, "Cmdonec", {250, 1081}, "Memo7", {17, 1113, 376, 128}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    auto* title = window.Content->findChild<QLabel*>(c.title);
    auto* button = window.Content->findChild<BitButton*>(c.button);
    auto* memo = window.Content->findChild<QPlainTextEdit*>(c.memo);
    // Stops here if a name is not found, since the checks below use all three pointers.
    ASSERT_TRUE(title && button && memo);
    EXPECT_EQ(title->geometry(), c.titleRect);
    EXPECT_LE(title->fontMetrics().horizontalAdvance(title->text()), title->width())
        << "the title is cut off";
    EXPECT_TRUE(title->font().italic());
    EXPECT_EQ(title->palette().color(QPalette::WindowText), QColor(0, 0, 128));
    EXPECT_EQ(button->geometry(), QRect(c.buttonAt, QSize(119, 25)));
    EXPECT_EQ(button->text(), "Download Here");
    EXPECT_TRUE(button->font().bold());
    EXPECT_EQ(memo->geometry(), c.memoRect);
    EXPECT_FALSE(memo->isReadOnly());
    EXPECT_EQ(memo->palette().color(QPalette::Text), QColor(0, 0, 128));
    EXPECT_EQ(memo->verticalScrollBarPolicy(),
              c.memoScrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  }
  EXPECT_EQ(window.Label1->geometry(), QRect(13, 4, 420, 69));
  EXPECT_TRUE(window.Label1->text().startsWith(
      "Click any button to go directly to the download page to download any software below."));
  EXPECT_EQ(window.BitBtn1->geometry(), QRect(336, 1263, 75, 26));
}

// A description line wider than its box wraps, and the wrapped part loses the
// indentation that marks it as a continuation; the introduction must fit its
// fixed box and stop short of the content's right edge.
TEST_F(MoreSoftwareWindowTest, TextsFitTheirBoxesAtTheFacesInUse) {
  window.FormCreate();
  // Measured while shown, when the viewports have their real width beside the scroll bars.
  WhileShown([&] {
    for (QPlainTextEdit* memo : window.DescriptionBoxes()) {
      SCOPED_TRACE(memo->objectName().toStdString());
      const QFontMetrics metrics(memo->font());
      // The document keeps its margin on both sides of the text, so it is taken off twice.
      const int usablePx =
          memo->viewport()->width() - 2 * static_cast<int>(memo->document()->documentMargin());
      for (const QString& line : memo->toPlainText().split('\n')) {
        EXPECT_LE(metrics.horizontalAdvance(line), usablePx) << line.toStdString();
      }
    }
    const QFontMetrics metrics(window.Label1->font());
    // The height of 10000 is just room to spare: only the width limits the wrapping, so the result
    // is the height the text really needs.
    const QRect needed =
        metrics.boundingRect(QRect(0, 0, window.Label1->contentsRect().width(), 10000),
                             Qt::TextWordWrap | Qt::AlignLeft, window.Label1->text());
    EXPECT_LE(needed.height(), window.Label1->height());
    // The label's box is 420 wide from x 13 and so reaches past the content's width of 419. Its
    // text area has to be narrower: the right edge of contentsRect() may be at most 406, as 13 +
    // 406 = 419.
    EXPECT_LE(window.Label1->x() + window.Label1->contentsRect().right(), 419);
  });
}

// The captions of the first two buttons follow a picture 3 pixels from the left
// edge; on the other five, picture and caption are centred together.
TEST_F(MoreSoftwareWindowTest, DownloadPicturesSitAsDesigned) {
  const auto buttons = window.DownloadButtons();
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    SCOPED_TRACE(buttons[i]->objectName().toStdString());
    const BitButton& button = *buttons[i];
    const QRect glyph = button.GlyphRect();
    const QRect caption = button.CaptionRect();
    EXPECT_EQ(glyph.size(), QSize(16, 16));
    EXPECT_LT(glyph.right(), caption.left());
    // On a button 119 wide the last column is 118, so the caption may reach column 117 at most.
    EXPECT_LE(caption.right(), button.width() - 2) << "caption runs off the button";
    if (i < 2) {
      EXPECT_EQ(glyph.left(), 3);
    } else {
      // Compares the free columns left of the picture with those right of the caption. One may be
      // left over when the space is odd: on a width of 119, a picture at 10 and a caption ending
      // at 107 leave 10 and 11, which passes.
      EXPECT_LE(std::abs(glyph.left() - (button.width() - 1 - caption.right())), 1);
    }
    const QIcon& icon = button.icon();
    const QImage normal = icon.pixmap(QSize(16, 16), QIcon::Normal).toImage();
    const QImage disabled = icon.pixmap(QSize(16, 16), QIcon::Disabled).toImage();
    EXPECT_EQ(normal.size(), QSize(16, 16));
    EXPECT_NE(normal, disabled) << "the disabled picture must differ";
  }
}

}  // namespace
}  // namespace orvalo
