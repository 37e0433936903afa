// The control stand-ins the settings dialog relies on: the scroll bar's scroll
// notifications and clamping, the list box's highlight, the self-sizing label.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <memory>

#include "platform/dialogs/Controls.h"

namespace orvalo {
namespace {

class ScrollBarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window_.resize(200, 100);
    bar_ = new TScrollBar(&window_);
    bar_->setGeometry(10, 10, 68, 13);
    bar_->SetMax(1000);
    bar_->SetMin(25);
    bar_->SetPosition(25);
    bar_->OnScroll = [this] { seen_.push_back(bar_->Position()); };
    // Holds the focus while the bar has none.
    other_ = new QPushButton(QStringLiteral("elsewhere"), &window_);
    other_->setGeometry(100, 10, 80, 20);
    window_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
  }

  QRect Part(QStyle::SubControl part) const {
    QStyleOptionSlider option;
    option.initFrom(bar_);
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
  TScrollBar* bar_ = nullptr;
  QPushButton* other_ = nullptr;
  std::vector<int> seen_;
};

TEST_F(ScrollBarTest, PositionsSetFromCodeClampAndNotifyNobody) {
  struct Case {
    int min, max, position, expected;
  };
  const Case cases[] = {
      {25, 768, 5000, 768}, {25, 768, 10, 25}, {25, 1024, 300, 300}, {25, 768, 768, 768}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    bar_->SetMax(c.max);
    bar_->SetMin(c.min);
    bar_->SetPosition(c.position);
    EXPECT_EQ(bar_->Position(), c.expected);
  }
  bar_->SetPosition(900);
  bar_->SetMax(500);
  EXPECT_EQ(bar_->Position(), 500) << "a lower maximum pulls the position in";
  EXPECT_TRUE(seen_.empty());
}

TEST_F(ScrollBarTest, EveryScrollActionEndsWithANotification) {
  struct Case {
    const char* name;
    std::function<void()> act;
    int expectedPosition;
  };
  const auto click = [this](QStyle::SubControl part) {
    const QRect rect = Part(part);
    return [this, rect] { QTest::mouseClick(bar_, Qt::LeftButton, {}, rect.center()); };
  };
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
    seen_.clear();
    c.act();
    EXPECT_EQ(bar_->Position(), c.expectedPosition);
    ASSERT_FALSE(seen_.empty());
    EXPECT_EQ(seen_.back(), c.expectedPosition) << "the last notification shows the end position";
  }

  // At the end of the bar nothing moves, yet the action still ends with a notification.
  bar_->SetPosition(1000);
  seen_.clear();
  click(QStyle::SC_ScrollBarAddLine)();
  EXPECT_EQ(seen_, std::vector<int>({1000}));
}

TEST_F(ScrollBarTest, DraggingTheThumbReachesAnyValue) {
  const QRect thumb = Part(QStyle::SC_ScrollBarSlider);
  const QRect groove = Part(QStyle::SC_ScrollBarGroove);
  ASSERT_FALSE(thumb.isEmpty());
  QTest::mousePress(bar_, Qt::LeftButton, {}, thumb.center());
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
  other_->setFocus();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bar_->SetPosition(c.position);
    const QImage shot = bar_->grab().toImage();
    const QRect thumb = Part(QStyle::SC_ScrollBarSlider);
    const QRect groove = Part(QStyle::SC_ScrollBarGroove);
    const QRect left = Part(QStyle::SC_ScrollBarSubLine);
    const QRect right = Part(QStyle::SC_ScrollBarAddLine);
    EXPECT_EQ(thumb.width(), 13) << "a square thumb";
    EXPECT_EQ(left.width(), 13);
    EXPECT_EQ(right.width(), 13);
    if (c.position == 25) {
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
      EXPECT_EQ(dark, thumb.contains(x, thumb.center().y())) << "column " << x;
    }
    EXPECT_LT(shot.pixelColor(thumb.right(), thumb.center().y()).lightness(), 60);
    EXPECT_GT(shot.pixelColor(thumb.center()).lightness(), 200) << "a light face";
  }
}

TEST_F(ScrollBarTest, AFocusedBarShowsItsThumbInBlack) {
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));
  other_->setFocus();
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

  const QRect second = list->visualItemRect(list->item(1));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second.center());
  EXPECT_EQ(list->ItemIndex(), 1);
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, second.center());
  EXPECT_EQ(list->ItemIndex(), 1) << "a control-click does not clear the highlight";
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(5, 110));
  EXPECT_EQ(list->ItemIndex(), 1) << "a click below the entries does not clear it";

  list->Items().Delete(1);
  list->SetItemIndex(0);
  EXPECT_EQ(list->Items().Count(), 1);
  EXPECT_EQ(list->ItemIndex(), 0);
  list->SetItemIndex(5);
  EXPECT_EQ(list->ItemIndex(), -1);
}

TEST(Label, SizesToItsTextWhenAskedTo) {
  QWidget window;
  auto* sized = new TLabel(&window, LabelSizing::ToText);
  auto* fixed = new TLabel(&window, LabelSizing::Fixed);
  sized->move(14, 70);
  fixed->setGeometry(11, 18, 94, 13);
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
