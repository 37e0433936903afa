// The display steps over the image boxes, without a window: layout arithmetic,
// colour sets, and what each mode leaves in the boxes.
#include <gtest/gtest.h>

#include <QPainter>
#include <optional>
#include <vector>

#include "platform/picture/Picture.h"
#include "tests/show/ShowPictures.h"
#include "tests/support/Fakes.h"
#include "usave1/Display.h"

namespace orvalo {
namespace {

using test::FixedScreen;
using test::PictureOf;
using test::SolidImage;

// Neighbouring halves go in different directions: 360.5 falls to 360 while 361.5 rises to 362.
// Rounding halves away from zero would give 361 for the first and -101 for -100.5, moving centred
// boxes by a pixel.
TEST(RoundHalfEvenTest, ExactHalvesGoToTheEvenNeighbour) {
  const std::pair<double, int> cases[] = {
      {360.5, 360}, {361.5, 362}, {-100.5, -100}, {-101.5, -102}, {499.5, 500},
      {371.5, 372}, {0.5, 0},     {1.5, 2},       {2.4, 2},       {2.6, 3},
      {-2.6, -3},   {-0.4, 0},    {512.0, 512},   {-0.5, 0},
  };
  for (const auto& [value, rounded] : cases) {
    SCOPED_TRACE(value);
    EXPECT_EQ(RoundHalfEven(value), rounded);
  }
}

// Each edge is half of what the box leaves free on the screen. (1024 - 301) / 2 is 361.5 and
// becomes 362, while (1024 - 303) / 2 is 360.5 and becomes 360. A box larger than the screen gets
// a negative edge: (800 - 1003) / 2 is -101.5, so -102.
TEST(CenterImage1Test, CentresOnTheScreenWithHalvesRoundedToEven) {
  struct Case {
    int screenW, screenH, boxW, boxH, left, top;
  };
  const Case cases[] = {
      {1024, 768, 301, 100, 362, 334},    {1024, 768, 303, 101, 360, 334},
      {800, 600, 1001, 601, -100, 0},     {1024, 768, 25, 25, 500, 372},
      {1024, 768, 1024, 768, 0, 0},       {800, 600, 72, 65, 364, 268},
      {800, 600, 1003, 1203, -102, -302},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.boxW << "x" << c.boxH << " on " << c.screenW << "x" << c.screenH);
    const FixedScreen screen(c.screenW, c.screenH);
    TImage box;
    box.Width = c.boxW;
    box.Height = c.boxH;
    CenterImage1(box, screen);
    EXPECT_EQ(box.Left, c.left);
    EXPECT_EQ(box.Top, c.top);
  }
}

// The steps run top left, bottom left, top right, bottom right. The second column starts one past
// the rounded half, and the 1 is added after rounding: on a width of 1365 the half is 682 and the
// start 683, whereas 683.5 would round to 684.
TEST(PlaceTileTest, QuadrantsLeaveTheMiddleColumnAndRowUncovered) {
  struct Case {
    int screenW, screenH;
    QRect tiles[4];
  };
  const Case cases[] = {
      {1024, 768, {{0, 0, 512, 384}, {0, 385, 512, 384}, {513, 0, 512, 384}, {513, 385, 512, 384}}},
      {800, 600, {{0, 0, 400, 300}, {0, 301, 400, 300}, {401, 0, 400, 300}, {401, 301, 400, 300}}},
      // An odd screen: 1365 * 0.5 = 682.5 rounds to 682, 767 * 0.5 = 383.5 to 384.
      {1365, 767, {{0, 0, 682, 384}, {0, 385, 682, 384}, {683, 0, 682, 384}, {683, 385, 682, 384}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.screenW << "x" << c.screenH);
    const FixedScreen screen(c.screenW, c.screenH);
    SaverImages images;
    const TImage* boxes[] = {&images.Image1, &images.image2, &images.Image3, &images.Image4};
    for (int step = 1; step <= 4; ++step) {
      SCOPED_TRACE(step);
      // Addresses are compared, since the step must work on the window's own box and not on a copy
      // of it.
      EXPECT_EQ(&TileBox(images, step), boxes[step - 1]);
      // Cleared first, so that the true found afterwards is known to come from PlaceTile.
      TileBox(images, step).Stretch = false;
      PlaceTile(images, step, screen);
      EXPECT_EQ(TileBox(images, step).BoundsRect(), c.tiles[step - 1]);
      EXPECT_TRUE(TileBox(images, step).Stretch);
    }
  }
}

// The four colours share a round of 21 ticks: 1 to 4, 5 to 9, 10 to 14 and 15 to 21. Ticks count
// from 1. BlackOnly goes through the same four places with equal colours.
TEST(BackColorTest, EverySetHoldsItsColoursFor4And5And5And7Ticks) {
  struct Case {
    orvalo::ColorSet set;
    QColor colors[4];
  };
  const Case cases[] = {
      {orvalo::ColorSet::BlackGraySilverWhite,
       {{0, 0, 0}, {128, 128, 128}, {192, 192, 192}, {255, 255, 255}}},
      {orvalo::ColorSet::NavyBlackPurpleMaroon,
       {{0, 0, 128}, {0, 0, 0}, {128, 0, 128}, {128, 0, 0}}},
      {orvalo::ColorSet::GreenAquaFuchsiaYellow,
       {{0, 128, 0}, {0, 255, 255}, {255, 0, 255}, {255, 255, 0}}},
      {orvalo::ColorSet::BlackOnly, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.set));
    for (int tick = 1; tick <= 21; ++tick) {
      SCOPED_TRACE(tick);
      const int which = tick <= 4 ? 0 : tick <= 9 ? 1 : tick <= 14 ? 2 : 3;
      EXPECT_EQ(PickBackColor(ColorsOfSet(c.set), tick), c.colors[which]);
    }
  }
}

// The boxes of the window and a display step whose picture choice stages the next
// of a few solid pictures, recording what it saw.
class DisplayStepTest : public testing::Test {
 protected:
  DisplayStepTest() {
    images_.emplace();
    // The four colours of this set all differ, so the colour a step hands over tells which part of
    // the round it is in.
    state_.ColorSet = orvalo::ColorSet::GreenAquaFuchsiaYellow;
    state_.TileStep = 1;
  }

  // Plays one timer tick: it moves the colour counter on, from 21 back to 1, and then runs the
  // step with hooks that record. The counter moves before the step, so the first step works with
  // tick 1.
  void Tick() {
    ++state_.ColorTick;
    if (state_.ColorTick > 21) {
      state_.ColorTick = 1;
    }
    const DisplayHooks hooks{screen_,
                             [this] {
                               ++choices_;
                               // Called before the new picture is staged, so a test can look at
                               // the boxes as they are at the moment of the choice.
                               if (onChoice_) {
                                 onChoice_();
                               }
                               // The choice leaves its picture in Image5, and the step passes it
                               // on to the box that is due. The index wraps, so a sixth tick
                               // starts again with the first picture.
                               images_->Image5.Assign(pictures_[next_ % pictures_.size()]);
                               ++next_;
                             },
                             [this](const QColor& color) { color_ = color; }};
    DisplayStep(state_, *images_, hooks);
  }

  // The colour each box shows at its top left (nothing: invalid).
  QColor ColorOf(const TImage& box) const {
    const QImage& image = box.Picture().Image();
    return image.isNull() ? QColor() : image.pixelColor(0, 0);
  }

  FixedScreen screen_{1024, 768};
  SaverState state_;
  std::optional<SaverImages> images_;
  // Each picture has its own size and colour, so the bounds or one pixel identify it. The third is
  // larger than the 1024x768 screen.
  std::vector<TPicture> pictures_{
      PictureOf(SolidImage(301, 200, Qt::red)), PictureOf(SolidImage(40, 30, Qt::green)),
      PictureOf(SolidImage(1200, 900, Qt::blue)), PictureOf(SolidImage(64, 64, Qt::yellow)),
      PictureOf(SolidImage(8, 8, Qt::white))};
  std::size_t next_ = 0;
  int choices_ = 0;
  std::function<void()> onChoice_;
  // Stays invalid until a step hands over a background colour, which lets the tests also show that
  // a mode sets none.
  QColor color_;
};

TEST_F(DisplayStepTest, StretchFullCoversExactlyTheScreen) {
  state_.PicDisplay = DisplayMode::StretchFull;
  for (const auto& [w, h] : {std::pair{1024, 768}, {800, 600}}) {
    screen_.Set(w, h);  // read afresh at every tick
    Tick();
    EXPECT_EQ(images_->Image1.BoundsRect(), QRect(0, 0, w, h));
    EXPECT_TRUE(images_->Image1.Stretch);
    EXPECT_TRUE(images_->Image1.Visible());
  }
  // Each tick asks for exactly one picture. No background colour is set in this mode, as the
  // picture covers the whole screen.
  EXPECT_EQ(choices_, 2);
  EXPECT_FALSE(color_.isValid());
  EXPECT_FALSE(images_->image2.Visible());
}

TEST_F(DisplayStepTest, DefaultSizeCentresThePictureAtItsOwnSizeOnTheTicksColour) {
  state_.PicDisplay = DisplayMode::DefaultSize;
  struct Expected {
    QRect bounds;
    QColor color;
  };
  // The first picture leaves (1024 - 301) / 2 = 361.5, so 362, and (768 - 200) / 2 = 284. The
  // third is too large and starts at -88, -66. The fifth tick is the first one with the set's
  // second colour.
  const Expected ticks[] = {
      {{362, 284, 301, 200}, {0, 128, 0}},  {{492, 369, 40, 30}, {0, 128, 0}},
      {{-88, -66, 1200, 900}, {0, 128, 0}}, {{480, 352, 64, 64}, {0, 128, 0}},
      {{508, 380, 8, 8}, {0, 255, 255}},
  };
  for (const Expected& e : ticks) {
    SCOPED_TRACE(choices_ + 1);
    Tick();
    EXPECT_EQ(images_->Image1.BoundsRect(), e.bounds);
    EXPECT_EQ(color_, e.color);
    EXPECT_TRUE(images_->Image1.Visible());
  }
}

TEST_F(DisplayStepTest, CustomSizeStretchesToTheSetSizeAndCentres) {
  struct Case {
    int w, h;
    QRect bounds;
  };
  // Sizes 1 and -1 end at the same place: 511.5 and 512.5 both round to 512, and 383.5 and 384.5
  // both to 384. A negative size is kept as it is and not raised to a minimum.
  const Case cases[] = {
      {25, 25, {500, 372, 25, 25}},
      {1001, 10, {12, 379, 1001, 10}},
      {1, 1, {512, 384, 1, 1}},
      {-1, -1, {512, 384, -1, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    state_.PicDisplay = DisplayMode::CustomSize;
    state_.CustWidth = c.w;
    state_.CustHeight = c.h;
    Tick();
    const TImage& box = images_->Image1;
    // The rectangle is built from the stored fields, so a negative width or height is compared
    // directly.
    EXPECT_EQ(QRect(box.Left, box.Top, box.Width, box.Height), c.bounds);
    EXPECT_TRUE(box.Stretch);
    EXPECT_TRUE(color_.isValid());
  }
}

TEST_F(DisplayStepTest, PicInPicPutsThePreviousPictureBehindTheNewOne) {
  state_.PicDisplay = DisplayMode::PicInPic;
  Tick();
  // First tick: the backdrop is shown but empty, so the new picture sits on black.
  EXPECT_TRUE(images_->image2.Visible());
  // There is no previous picture yet, so the backdrop already fills the screen but holds nothing.
  EXPECT_EQ(images_->image2.Picture().Kind(), GraphicKind::None);
  EXPECT_EQ(images_->image2.BoundsRect(), QRect(0, 0, 1024, 768));
  EXPECT_EQ(images_->Image1.BoundsRect(), QRect(362, 284, 301, 200));
  EXPECT_EQ(ColorOf(images_->Image1), QColor(Qt::red));
  // The window paints its boxes as the stack orders them, the new picture on top.
  const auto painted = [&] {
    QImage canvas(1024, 768, QImage::Format_RGB32);
    canvas.fill(Qt::black);
    QPainter painter(&canvas);
    images_->stacking.Paint(painter, canvas.rect(), 1.0);
    return canvas;
  };
  EXPECT_EQ(painted().pixelColor(512, 384), QColor(Qt::red));

  Tick();
  // The first picture has moved to the full-screen backdrop while the second takes the front box
  // at its own size.
  EXPECT_EQ(ColorOf(images_->image2), QColor(Qt::red));
  EXPECT_EQ(ColorOf(images_->Image1), QColor(Qt::green));
  EXPECT_EQ(images_->image2.BoundsRect(), QRect(0, 0, 1024, 768));
  EXPECT_EQ(images_->Image1.BoundsRect(), QRect(492, 369, 40, 30));
  EXPECT_FALSE(color_.isValid());

  // The front box is drawn above the backdrop.
  const QImage canvas = painted();
  // The front box covers 492 to 531 across and 369 to 398 down, so the middle of the screen shows
  // it, while the corner at 5, 5 lies outside and shows the backdrop.
  EXPECT_EQ(canvas.pixelColor(512, 384), QColor(Qt::green));
  EXPECT_EQ(canvas.pixelColor(5, 5), QColor(Qt::red));
}

TEST_F(DisplayStepTest, TiledRefillsOneQuadrantPerTickInItsOrder) {
  state_.PicDisplay = DisplayMode::Tiled;
  const TImage* boxes[] = {&images_->Image1, &images_->image2, &images_->Image3, &images_->Image4};
  const QColor colors[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow};
  for (int tick = 1; tick <= 4; ++tick) {
    SCOPED_TRACE(tick);
    Tick();
    // The step number names the next box to fill: after ticks 1 to 4 it is 2, 3, 4 and then 1
    // again.
    EXPECT_EQ(state_.TileStep, tick % 4 + 1);
    for (int i = 0; i < 4; ++i) {
      // Boxes whose turn has not come stay hidden and empty, and those filled earlier keep their
      // pictures.
      EXPECT_EQ(boxes[i]->Visible(), i < tick);
      EXPECT_EQ(ColorOf(*boxes[i]), i < tick ? colors[i] : QColor());
    }
  }
  // The fifth tick returns to the first quadrant and replaces that picture alone; the others stay
  // until their own turn.
  Tick();
  EXPECT_EQ(state_.TileStep, 2);
  EXPECT_EQ(ColorOf(images_->Image1), QColor(Qt::white));
  EXPECT_EQ(images_->Image1.BoundsRect(), QRect(0, 0, 512, 384));
  EXPECT_EQ(ColorOf(images_->image2), QColor(Qt::green));
  EXPECT_FALSE(color_.isValid());
}

TEST_F(DisplayStepTest, TheBoxBeingRefilledLetsGoOfItsOldPictureBeforeTheChoice) {
  // The old full-size picture must not stay pinned while the next one is decoded.
  const DisplayMode modes[] = {DisplayMode::StretchFull, DisplayMode::DefaultSize,
                               DisplayMode::PicInPic, DisplayMode::Tiled, DisplayMode::CustomSize};
  for (const DisplayMode mode : modes) {
    SCOPED_TRACE(static_cast<int>(mode));
    // Fresh boxes and a fresh state keep one mode from inheriting pictures or counters from the
    // one before.
    images_.emplace();
    state_ = SaverState{};
    state_.PicDisplay = mode;
    // Tile steps count from 1 to 4, and TileBox is called with this value before the first tick.
    state_.TileStep = 1;
    state_.CustWidth = state_.CustHeight = 10;
    // Six ticks go round the four tiles and into a second round, so boxes that already hold a
    // picture are refilled in the tiled mode too.
    for (int tick = 1; tick <= 6; ++tick) {
      // The box is picked before Tick, because the step moves TileStep on and would leave it
      // naming the following box.
      const TImage& refilled =
          mode == DisplayMode::Tiled ? TileBox(*images_, state_.TileStep) : images_->Image1;
      onChoice_ = [&] {
        EXPECT_FALSE(refilled.Visible());
        EXPECT_EQ(refilled.Picture().Kind(), GraphicKind::None) << "tick " << tick;
      };
      Tick();
    }
    // The lambda refers to variables of the finished loop, so it must not be left for a later Tick
    // to call.
    onChoice_ = nullptr;
  }
}

TEST_F(DisplayStepTest, AfterEachStepTheShownBoxesKeepNoMoreThanTheyDrawOnTheScreen) {
  // A picture larger than the screen in every mode: what stays is cut to the screen,
  // and the next backdrop is a sample of the screen's size.
  pictures_ = {PictureOf(SolidImage(1500, 1100, Qt::red)), PictureOf(SolidImage(30, 20, Qt::blue))};
  const DisplayMode modes[] = {DisplayMode::StretchFull, DisplayMode::DefaultSize,
                               DisplayMode::PicInPic, DisplayMode::Tiled, DisplayMode::CustomSize};
  for (const DisplayMode mode : modes) {
    SCOPED_TRACE(static_cast<int>(mode));
    images_.emplace();
    state_ = SaverState{};
    state_.PicDisplay = mode;
    state_.TileStep = 1;
    // This box is wider than the screen: at 2000x50 it starts at -488, and only 1024x50 of it can
    // be seen.
    state_.CustWidth = 2000;
    state_.CustHeight = 50;
    for (int tick = 1; tick <= 5; ++tick) {
      SCOPED_TRACE(tick);
      Tick();
      for (const TImage* box :
           {&images_->Image1, &images_->image2, &images_->Image3, &images_->Image4}) {
        if (box->Visible()) {
          // The limit is the part of the box that lies on the screen, not the box itself. A
          // 1500x1100 picture at its own size may therefore keep at most 1024x768 pixels.
          const QRect shown = box->BoundsRect() & QRect(0, 0, 1024, 768);
          EXPECT_LE(box->Picture().Width(), shown.width());
          EXPECT_LE(box->Picture().Height(), shown.height());
        }
      }
      // Checked in every mode, not only in PicInPic, so a backdrop held for the next tick can
      // never keep a full-size picture alive.
      EXPECT_LE(images_->nextBackdrop.Width(), 1024);
      EXPECT_LE(images_->nextBackdrop.Height(), 768);
      // Applies to the ticks with the red picture, whose box starts at -238, -166 and reaches past
      // all four edges. The small blue one leaves the backdrop in view.
      if (mode == DisplayMode::PicInPic &&
          images_->Image1.BoundsRect().contains(QRect(0, 0, 1024, 768))) {
        // The backdrop behind a picture that covers the screen shows nothing.
        EXPECT_EQ(images_->image2.Picture().Kind(), GraphicKind::None);
      }
    }
  }
}

}  // namespace
}  // namespace orvalo
