// The control stand-ins the settings dialog relies on: the scroll bar's scroll
// notifications and clamping, the list box's highlight, the self-sizing label.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPalette>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <algorithm>
#include <memory>

#include "platform/dialogs/ControlStyle.h"
#include "platform/dialogs/Controls.h"

namespace orvalo {
namespace {

// Fixture with a bar running from 25 to 1000 in a shown window. Each OnScroll call appends the
// bar's position to seen_, so a test learns from it both that a notification came and what a
// handler would read at that moment.
class ScrollBarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window_.resize(200, 100);
    bar_ = new TScrollBar(&window_);
    bar_->setGeometry(10, 10, 68, 13);
    bar_->SetMax(1000);
    bar_->SetMin(25);
    bar_->SetPosition(25);
    // Hooked up after the range and position are set, so nothing done above can leave an entry in
    // seen_. It stores the position read inside the handler, which shows that the new value is
    // already in place when the notification arrives.
    bar_->OnScroll = [this] { seen_.push_back(bar_->Position()); };
    // Holds the focus while the bar has none.
    other_ = new QPushButton(QStringLiteral("elsewhere"), &window_);
    other_->setGeometry(100, 10, 80, 20);
    window_.show();
    // A fatal failure here keeps the test body from running, since clicks and grabs mean nothing
    // on a window that isn't shown.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
  }

  // Asks the bar's own style where a part lies, in the bar's coordinates. The answer holds for the
  // position at the time of the call, so the thumb's rectangle must be fetched again once the bar
  // has moved.
  QRect Part(QStyle::SubControl part) const {
    QStyleOptionSlider option;
    option.initFrom(bar_);
    // initFrom copies only what all widgets have in common, such as rectangle, palette and state.
    // Without the slider values set here the style would place the thumb for an empty range.
    option.orientation = Qt::Horizontal;
    option.minimum = bar_->minimum();
    option.maximum = bar_->maximum();
    option.sliderPosition = bar_->sliderPosition();
    option.sliderValue = bar_->value();
    option.singleStep = bar_->singleStep();
    option.pageStep = bar_->pageStep();
    option.subControls = QStyle::SC_All;
    return bar_->style()->subControlRect(QStyle::CC_ScrollBar, &option, part, bar_);
  }

  QWidget window_;
  // The window is the parent of the bar and the button and deletes them, so these plain pointers
  // own nothing.
  TScrollBar* bar_ = nullptr;
  QPushButton* other_ = nullptr;
  std::vector<int> seen_;
};

TEST_F(ScrollBarTest, PositionsSetFromCodeClampAndNotifyNobody) {
  struct Case {
    int min, max, position, expected;
  };
  // The first row asks for 5000 with a maximum of 768 and gets 768; the second asks for 10 and is
  // raised to the minimum of 25; the last two lie in range, one exactly on its upper end, and stay
  // as they are.
  const Case cases[] = {
      {25, 768, 5000, 768}, {25, 768, 10, 25}, {25, 1024, 300, 300}, {25, 768, 768, 768}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    bar_->SetMax(c.max);
    bar_->SetMin(c.min);
    bar_->SetPosition(c.position);
    EXPECT_EQ(bar_->Position(), c.expected);
  }
  // The last row left the range at 25 to 768, so 900 is stored as 768. Lowering the maximum to 500
  // then moves a position that was valid until that moment.
  bar_->SetPosition(900);
  bar_->SetMax(500);
  EXPECT_EQ(bar_->Position(), 500) << "a lower maximum pulls the position in";
  // Covers the whole test: neither the range changes nor the clamped positions above may have
  // called OnScroll.
  EXPECT_TRUE(seen_.empty());
}

TEST_F(ScrollBarTest, EveryScrollActionEndsWithANotification) {
  struct Case {
    const char* name;
    std::function<void()> act;
    int expectedPosition;
  };
  // Builds an action that clicks the middle of a part. The rectangle is captured by value because
  // the action runs after this lambda has returned and its locals are gone.
  const auto click = [this](QStyle::SubControl part) {
    const QRect rect = Part(part);
    return [this, rect] { QTest::mouseClick(bar_, Qt::LeftButton, {}, rect.center()); };
  };
  // From the common start of 100, an arrow, a click on the track and an arrow key each move by a
  // single step, to 101 or 99; the track has no larger page step.
  const Case cases[] = {
      {"right arrow", click(QStyle::SC_ScrollBarAddLine), 101},
      {"left arrow", click(QStyle::SC_ScrollBarSubLine), 99},
      {"track right of the thumb", click(QStyle::SC_ScrollBarAddPage), 101},
      {"track left of the thumb", click(QStyle::SC_ScrollBarSubPage), 99},
      {"right arrow key", [this] { QTest::keyClick(bar_, Qt::Key_Right); }, 101},
      {"left arrow key", [this] { QTest::keyClick(bar_, Qt::Key_Left); }, 99},
      {"end key", [this] { QTest::keyClick(bar_, Qt::Key_End); }, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bar_->SetPosition(100);
    // Drops what the previous action recorded, so that an action that notifies nobody can't pass
    // on an older entry.
    seen_.clear();
    c.act();
    EXPECT_EQ(bar_->Position(), c.expectedPosition);
    // Must stop the test when empty, as back() on an empty vector is undefined. Only the last
    // entry is compared, so an action may notify more than once on its way.
    ASSERT_FALSE(seen_.empty());
    EXPECT_EQ(seen_.back(), c.expectedPosition) << "the last notification shows the end position";
  }

  // At the end of the bar nothing moves, yet the action still ends with a notification.
  bar_->SetPosition(1000);
  seen_.clear();
  click(QStyle::SC_ScrollBarAddLine)();
  // Stricter than the loop above: exactly one notification, carrying the unchanged 1000.
  EXPECT_EQ(seen_, std::vector<int>({1000}));
}

TEST_F(ScrollBarTest, DraggingTheThumbReachesAnyValue) {
  const QRect thumb = Part(QStyle::SC_ScrollBarSlider);
  const QRect groove = Part(QStyle::SC_ScrollBarGroove);
  ASSERT_FALSE(thumb.isEmpty());
  QTest::mousePress(bar_, Qt::LeftButton, {}, thumb.center());
  // The pointer goes 20 pixels past the groove, further than the thumb can follow, so the value
  // has to stop at the maximum. The release happens at the same point and so asks for no further
  // move.
  QTest::mouseMove(bar_, QPoint(groove.right() + 20, thumb.center().y()));
  QTest::mouseRelease(bar_, Qt::LeftButton, {}, QPoint(groove.right() + 20, thumb.center().y()));
  EXPECT_EQ(bar_->Position(), 1000);
  ASSERT_FALSE(seen_.empty());
  EXPECT_EQ(seen_.back(), 1000);
}

TEST_F(ScrollBarTest, TheThumbIsDrawnPlainlyWhereItIsAndStandsLeftAtTheMinimum) {
  // The thumb is a raised block with a black edge at its right; the track beside
  // it is light, with no dark pixel; at the minimum the thumb touches the left
  // arrow, at the maximum the right one.
  struct Case {
    int position;
    const char* name;
  };
  const Case cases[] = {{25, "minimum"}, {500, "middle"}, {1000, "maximum"}};
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));
  // The focus must be elsewhere, because a focused thumb is black and would fail the check for a
  // light face. The window has to be active first, or the focus would not take effect.
  other_->setFocus();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bar_->SetPosition(c.position);
    // The picture is in the bar's own coordinates, the same that Part answers in, so the
    // rectangles index its pixels directly.
    const QImage shot = bar_->grab().toImage();
    const QRect thumb = Part(QStyle::SC_ScrollBarSlider);
    const QRect groove = Part(QStyle::SC_ScrollBarGroove);
    const QRect left = Part(QStyle::SC_ScrollBarSubLine);
    const QRect right = Part(QStyle::SC_ScrollBarAddLine);
    // The bar is 68 by 13. Two arrows of 13 leave 42 pixels between them, and the thumb takes 13
    // of those, so 29 pixels of travel stand for 975 values. Position 500 is 475 above the
    // minimum, which puts the thumb about 14 pixels along, clear of both arrows.
    EXPECT_EQ(thumb.width(), 13) << "a square thumb";
    EXPECT_EQ(left.width(), 13);
    EXPECT_EQ(right.width(), 13);
    if (c.position == 25) {
      // QRect's right() is the last column inside the rectangle, so the neighbouring column is one
      // further.
      EXPECT_EQ(thumb.left(), left.right() + 1);
    } else if (c.position == 1000) {
      EXPECT_EQ(thumb.right(), right.left() - 1);
    } else {
      EXPECT_GT(thumb.left(), left.right() + 1);
      EXPECT_LT(thumb.right(), right.left() - 1);
    }
    // Columns of the track holding a dark pixel: only the thumb's own.
    for (int x = groove.left(); x <= groove.right(); ++x) {
      bool dark = false;
      for (int y = 0; y < shot.height(); ++y) {
        dark = dark || shot.pixelColor(x, y).lightness() < 100;
      }
      // Works in both directions: a dark pixel on the track fails, and so does a thumb column with
      // no dark pixel, which means the thumb needs an edge along its whole width.
      EXPECT_EQ(dark, thumb.contains(x, thumb.center().y())) << "column " << x;
    }
    EXPECT_LT(shot.pixelColor(thumb.right(), thumb.center().y()).lightness(), 60);
    EXPECT_GT(shot.pixelColor(thumb.center()).lightness(), 200) << "a light face";
  }
}

TEST_F(ScrollBarTest, AFocusedBarShowsItsThumbInBlack) {
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));
  other_->setFocus();
  // One point serves both pictures, since a change of focus does not move the thumb.
  const QPoint centre = Part(QStyle::SC_ScrollBarSlider).center();
  EXPECT_GT(bar_->grab().toImage().pixelColor(centre).lightness(), 200);
  bar_->setFocus();
  ASSERT_TRUE(bar_->hasFocus());
  EXPECT_EQ(bar_->grab().toImage().pixelColor(centre), QColor(Qt::black));
}

TEST(ListBox, KeepsOneEntryHighlighted) {
  QWidget window;
  auto* list = new TListBox(&window);
  list->setGeometry(0, 0, 200, 120);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

  list->SetItemIndex(0);
  EXPECT_EQ(list->ItemIndex(), -1) << "nothing to highlight in an empty list";
  list->Items().Add(QStringLiteral("b"));
  list->Items().Add(QStringLiteral("a"));
  EXPECT_EQ(list->Items()[1], QStringLiteral("a")) << "unsorted: appended at the end";
  list->SetItemIndex(0);
  EXPECT_EQ(list->ItemIndex(), 0);

  // Item rectangles are relative to the viewport, which is why the clicks go there and not to the
  // list itself.
  const QRect second = list->visualItemRect(list->item(1));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second.center());
  EXPECT_EQ(list->ItemIndex(), 1);
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, second.center());
  EXPECT_EQ(list->ItemIndex(), 1) << "a control-click does not clear the highlight";
  // The list is 120 pixels high and holds two rows, so a point at y 110 hits no entry.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(5, 110));
  EXPECT_EQ(list->ItemIndex(), 1) << "a click below the entries does not clear it";

  // Removes the very entry that is highlighted. The index is then set explicitly, so the test
  // leaves open which entry is highlighted in between.
  list->Items().Delete(1);
  list->SetItemIndex(0);
  EXPECT_EQ(list->Items().Count(), 1);
  EXPECT_EQ(list->ItemIndex(), 0);
  // With one entry left, 5 is out of range and clears the highlight; it is not pulled back to the
  // last entry.
  list->SetItemIndex(5);
  EXPECT_EQ(list->ItemIndex(), -1);
}

TEST(ElidedPath, KeepsTheFileNameAndElidesTheFoldersInTheMiddle) {
  const QFontMetrics metrics(QApplication::font());
  const QString ellipsis(QChar(0x2026));
  const QString deep = QStringLiteral("/home/u/") + QString(60, QLatin1Char('x')) +
                       QStringLiteral("/holidays/2023/lake.jpg");
  const QString folder = QStringLiteral("/home/u/") + QString(60, QLatin1Char('y')) +
                         QStringLiteral("/Pictures/2023/");
  const QString longName = QStringLiteral("/p/") + QString(80, QLatin1Char('n')) + ".jpg";
  // Room measured in the font under test, so the cases hold whatever font is installed. The sample
  // has four letters where the long paths have 60, so those can't fit, while their start and file
  // name can.
  const int roomPx = metrics.horizontalAdvance(QStringLiteral("/home/u/xxxx/2023/lake.jpg")) + 4;
  struct Case {
    const char* name;
    QString path;
    int widthPx;
    QString start;  // what the shown text begins with
    QString end;    // and ends with
  };
  // In the last row the name alone, 80 letters and its extension, is wider than 120 pixels. The
  // folder /p/ is then given up and the name itself is shortened, so the text starts with "nnn"
  // and still ends with ".jpg".
  const Case cases[] = {
      {"fits: whole", QStringLiteral("/p/a.jpg"), 400, "/p/a.jpg", "/p/a.jpg"},
      {"a file", deep, roomPx, "/home/u/", "/lake.jpg"},
      {"a folder entry keeps its last folder", folder, roomPx, "/home/u/", "/2023/"},
      {"a name longer than the room", longName, 120, "nnn", ".jpg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString shown = ElidedPath(c.path, metrics, c.widthPx);
    EXPECT_LE(metrics.horizontalAdvance(shown), c.widthPx) << shown.toStdString();
    EXPECT_TRUE(shown.startsWith(c.start)) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(c.end)) << shown.toStdString();
    // Holds both ways: a shortened path must show the ellipsis, and a path shown whole must not.
    EXPECT_EQ(shown.contains(ellipsis), shown != c.path) << shown.toStdString();
  }
}

TEST(ListBox, ShowsLongPathsByTheirNamesAndKeepsThemWhole) {
  QWidget window;
  auto* list = new TListBox(&window);
  list->setGeometry(0, 0, 273, 89);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  // Entries of about 980 characters that differ only in their file names.
  const QString folders = QStringLiteral("/srv/photos/") + QString(960, QLatin1Char('d')) + "/";
  const QStringList paths = {folders + "first.jpg", folders + "second.jpg", folders + "third.jpg"};
  for (const QString& path : paths) {
    list->Items().Add(path);
  }
  for (int i = 0; i < paths.size(); ++i) {
    EXPECT_EQ(list->Items()[i], paths[i]) << "the entry itself stays whole";
    QString tip = list->item(i)->toolTip();
    // Has to come before the next check, because remove() changes tip in place.
    EXPECT_TRUE(tip.contains(kZeroWidthSpace)) << "it can wrap at its folders";
    EXPECT_EQ(tip.remove(kZeroWidthSpace), paths[i]) << "the tooltip shows it whole";
  }
  // No entry highlighted, so that the rows differ only by what they show.
  list->SetItemIndex(-1);
  const QImage shot = list->grab().toImage();
  const auto row = [&](int i) {
    // The picture includes the list's frame while item rectangles start at the viewport, so the
    // rectangle is shifted by the viewport's position.
    return shot.copy(list->visualItemRect(list->item(i)).translated(list->viewport()->pos()));
  };
  // Compares pixels. Rows cut off at the right would show the same folder letters across the 273
  // pixel list and come out identical.
  EXPECT_NE(row(0), row(1)) << "two entries that begin alike look alike";
  EXPECT_NE(row(1), row(2));
}

TEST(ContrastingInk, KeepsThePaletteInkOnlyWhereItStandsOut) {
  struct Case {
    const char* name;
    QColor surface;
    QColor preferred;
    QColor ink;
  };
  // In the last row the preferred ink equals the surface, a ratio of 1. By the WCAG formula black
  // on grey 128 gives about 5.3 and white about 3.9, so black is the stronger choice.
  const Case cases[] = {
      {"light face, black text", QColor(239, 239, 239), Qt::black, Qt::black},
      {"dark face, white text", QColor(53, 53, 53), Qt::white, Qt::white},
      {"dark face, black text", QColor(53, 53, 53), Qt::black, Qt::white},
      {"light face, white text", QColor(230, 230, 230), Qt::white, Qt::black},
      {"mid face, a text the same", QColor(128, 128, 128), QColor(128, 128, 128), Qt::black},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ContrastingInk(c.surface, c.preferred), c.ink);
    EXPECT_GE(ContrastRatio(c.surface, ContrastingInk(c.surface, c.preferred)), 3.0);
  }
  // The two ends of the scale: (1 + 0.05) / (0 + 0.05) = 21 for black against white, and 1 for a
  // colour against itself.
  EXPECT_NEAR(ContrastRatio(Qt::black, Qt::white), 21.0, 1e-9);
  EXPECT_NEAR(ContrastRatio(Qt::red, Qt::red), 1.0, 1e-9);
}

TEST_F(ScrollBarTest, ItsArrowsStandOutOnADarkPalette) {
  struct Case {
    const char* name;
    QColor face;
    QColor text;
  };
  const Case cases[] = {
      {"light desktop", QColor(239, 239, 239), Qt::black},
      {"dark desktop", QColor(53, 53, 53), QColor(240, 240, 240)},
      {"dark face with a black text", QColor(40, 40, 40), Qt::black},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QPalette palette = bar_->palette();
    palette.setColor(QPalette::Button, c.face);
    palette.setColor(QPalette::ButtonText, c.text);
    bar_->setPalette(palette);
    const QImage shot = bar_->grab().toImage();
    for (const QStyle::SubControl arrow :
         {QStyle::SC_ScrollBarSubLine, QStyle::SC_ScrollBarAddLine}) {
      // The arrow is what differs most from the face inside the button's edges.
      const QRect inside = Part(arrow).adjusted(2, 2, -2, -2);
      double best = 1.0;
      for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
          // Measured against the face and not the palette's text. In the third case black on grey
          // 40 reaches only about 1.4, so the arrow passes only if it is drawn in another ink.
          best = std::max(best, ContrastRatio(shot.pixelColor(x, y), c.face));
        }
      }
      EXPECT_GE(best, 3.0) << "arrow " << arrow;
    }
  }
}

TEST(Label, SizesToItsTextWhenAskedTo) {
  QWidget window;
  auto* sized = new TLabel(&window, LabelSizing::ToText);
  auto* fixed = new TLabel(&window, LabelSizing::Fixed);
  sized->move(14, 70);
  fixed->setGeometry(11, 18, 94, 13);
  // The caption grows from "25" to "5000" and shrinks to "1", so a label that only ever widens
  // would fail.
  for (const char* text : {"25", "5000", "1"}) {
    SCOPED_TRACE(text);
    sized->SetCaption(QString::fromLatin1(text));
    fixed->SetCaption(QString::fromLatin1(text));
    EXPECT_EQ(sized->size(), sized->sizeHint());
    EXPECT_EQ(sized->pos(), QPoint(14, 70));
    EXPECT_EQ(fixed->geometry(), QRect(11, 18, 94, 13));
  }
}

}  // namespace
}  // namespace orvalo
