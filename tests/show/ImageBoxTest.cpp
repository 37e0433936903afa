// The image box: its size rules, how it draws its picture, and the stacking order.
#include <gtest/gtest.h>

#include <QPainter>

#include "platform/imagebox/ImageBox.h"
#include "tests/show/ShowPictures.h"

namespace orvalo {
namespace {

using test::PictureOf;
using test::SolidImage;

// A picture whose every pixel has its own colour: red = x, green = y.
QImage Coordinates(int widthPx, int heightPx) {
  // A colour channel holds 0 to 255, so neither side may exceed 256 pixels. The largest picture
  // drawn here is 250 x 200.
  QImage image(widthPx, heightPx, QImage::Format_RGB888);
  for (int y = 0; y < heightPx; ++y) {
    for (int x = 0; x < widthPx; ++x) {
      image.setPixelColor(x, y, QColor(x, y, 0));
    }
  }
  return image;
}

// Assigning the 30 x 20 picture replaces the 50 x 40 size but keeps Left 7 and Top 9.
TEST(ImageBoxSizeTest, AutoSizeTakesThePicturesSizeOnlyWhenBothSidesAreAboveZero) {
  TImage box;
  box.AutoSize = true;
  box.Left = 7;
  box.Top = 9;
  box.Width = 50;
  box.Height = 40;
  box.Assign(PictureOf(SolidImage(30, 20, Qt::red)));
  EXPECT_EQ(box.BoundsRect(), QRect(7, 9, 30, 20));

  // Sizes set afterwards stay until the next picture.
  box.Width = 300;
  EXPECT_EQ(box.Width, 300);

  // Nothing, or an empty JPEG picture, leaves the size alone.
  box.Clear();
  // The expected size mixes the width set by hand (300) with the height from the picture (20), so
  // falling back to the picture's size or to zero would both be noticed.
  EXPECT_EQ(box.BoundsRect(), QRect(7, 9, 300, 20));
  box.AssignEmptyJpeg();
  EXPECT_EQ(box.BoundsRect(), QRect(7, 9, 300, 20));

  // AutoSize is left at its default here, which must be off: the box keeps 50 x 40 although the
  // picture is 30 x 20.
  TImage fixed;
  fixed.Width = 50;
  fixed.Height = 40;
  fixed.Assign(PictureOf(SolidImage(30, 20, Qt::red)));
  EXPECT_EQ(fixed.BoundsRect(), QRect(0, 0, 50, 40));
}

TEST(ImageBoxSizeTest, AFailedLoadLeavesTheBoxAsItWas) {
  TImage box;
  box.AutoSize = true;
  box.Assign(PictureOf(SolidImage(30, 20, Qt::red)));
  // Both the size and the picture are checked after the throw, so a load that emptied the box
  // before failing would be caught.
  EXPECT_ANY_THROW(box.LoadFromFile("/nonexistent/picture.bmp"));
  EXPECT_EQ(box.BoundsRect(), QRect(0, 0, 30, 20));
  EXPECT_EQ(box.Picture().Width(), 30);
}

// `bounds`, `clip`, `drawn` and the first point of each sample share the screen's coordinates; the
// second point counts from the picture's own corner. An empty `drawn` means that Rendered must
// give a null image, and the samples are then not looked at.
struct DrawCase {
  const char* name;
  QSize picture;
  bool stretch;
  QRect bounds;
  QRect clip;
  QRect drawn;  // where the drawn part lands
  // Sampled points: a drawn pixel and the picture pixel whose colour it takes.
  std::vector<std::pair<QPoint, QPoint>> samples;
};

TEST(ImageBoxDrawTest, DrawsOnlyTheVisiblePartOneDevicePixelPerPictureSample) {
  // A stretched pixel takes the picture pixel under its centre. From 90 to 30 wide, pixel 0 has
  // its centre at 0.5 * 3 = 1.5 and takes column 1, and pixel 29 at 29.5 * 3 = 88.5 takes column
  // 88. At its own size only the offset counts: with the left edge at -25, screen column 199 takes
  // picture column 224.
  const DrawCase cases[] = {
      {"own size inside the clip",
       {40, 30},
       false,
       {10, 20, 40, 30},
       {0, 0, 200, 100},
       {10, 20, 40, 30},
       {{{10, 20}, {0, 0}}, {{49, 49}, {39, 29}}}},
      {"own size, cut at the box",
       {40, 30},
       false,
       {0, 0, 25, 10},
       {0, 0, 200, 100},
       {0, 0, 25, 10},
       {{{24, 9}, {24, 9}}}},
      {"bigger than the screen, centred",
       {250, 200},
       false,
       {-25, -50, 250, 200},
       {0, 0, 200, 100},
       {0, 0, 200, 100},
       {{{0, 0}, {25, 50}}, {{199, 99}, {224, 149}}}},
      {"stretched twice as large",
       {4, 3},
       true,
       {0, 0, 8, 6},
       {0, 0, 200, 100},
       {0, 0, 8, 6},
       {{{0, 0}, {0, 0}}, {{1, 1}, {0, 0}}, {{2, 0}, {1, 0}}, {{7, 5}, {3, 2}}}},
      {"stretched to a third",
       {90, 60},
       true,
       {0, 0, 30, 20},
       {0, 0, 200, 100},
       {0, 0, 30, 20},
       {{{0, 0}, {1, 1}}, {{29, 19}, {88, 58}}}},
      {"stretched past the clip's right edge",
       {100, 50},
       true,
       {150, 0, 100, 50},
       {0, 0, 200, 100},
       {150, 0, 50, 50},
       {{{150, 0}, {0, 0}}, {{199, 49}, {49, 49}}}},
      {"wholly off screen", {10, 10}, true, {300, 0, 10, 10}, {0, 0, 200, 100}, {}, {}},
      {"no area", {10, 10}, true, {10, 10, -1, -1}, {0, 0, 200, 100}, {}, {}},
  };
  for (const DrawCase& c : cases) {
    SCOPED_TRACE(c.name);
    TImage box;
    box.Assign(PictureOf(Coordinates(c.picture.width(), c.picture.height())));
    box.Stretch = c.stretch;
    box.Left = c.bounds.left();
    box.Top = c.bounds.top();
    box.Width = c.bounds.width();
    box.Height = c.bounds.height();
    QPoint at;
    // `at` receives the screen position of the image's first pixel, because the image holds just
    // the visible part and not the whole box.
    const QImage& drawn = box.Rendered(c.clip, &at);
    if (c.drawn.isEmpty()) {
      EXPECT_TRUE(drawn.isNull());
      continue;
    }
    // ASSERT leaves the test on a null image, which has no pixels for the samples below to read.
    ASSERT_FALSE(drawn.isNull());
    EXPECT_EQ(QRect(at, drawn.size()), c.drawn);
    for (const auto& [screenPoint, picturePoint] : c.samples) {
      // In the case cut at the right edge `at` is (150, 0), so screen point (199, 49) is image
      // pixel (49, 49) and must have the colour (49, 49, 0).
      EXPECT_EQ(drawn.pixelColor(screenPoint - at), QColor(picturePoint.x(), picturePoint.y(), 0))
          << "at " << screenPoint.x() << "," << screenPoint.y();
    }
  }
}

TEST(ImageBoxDrawTest, StretchingDoesNotSmooth) {
  // A black and white checkerboard of 2 x 2 stretched to 5 x 3 keeps only black and
  // white pixels.
  QImage checker(2, 2, QImage::Format_RGB888);
  checker.setPixelColor(0, 0, Qt::black);
  checker.setPixelColor(1, 1, Qt::black);
  checker.setPixelColor(1, 0, Qt::white);
  checker.setPixelColor(0, 1, Qt::white);
  TImage box;
  box.Assign(PictureOf(checker));
  box.Stretch = true;
  box.Width = 5;
  box.Height = 3;
  const QImage& drawn = box.Rendered({0, 0, 10, 10});
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 5; ++x) {
      // Smoothing would give greys. Either colour is accepted because some centres fall exactly
      // between two picture pixels: column 2 of 5 lies at 2.5 * 2 / 5 = 1.0.
      const QColor c = drawn.pixelColor(x, y);
      EXPECT_TRUE(c == QColor(Qt::black) || c == QColor(Qt::white)) << x << "," << y;
    }
  }
}

TEST(ImageBoxDrawTest, RepaintsReuseTheDrawnPicturesUntilSomethingChanges) {
  TImage box;
  box.Assign(PictureOf(SolidImage(64, 48, Qt::red)));
  box.Stretch = true;
  box.Width = 640;
  box.Height = 480;
  const QRect clip(0, 0, 800, 600);
  // QImage gives new or altered contents a new cacheKey, so an equal key on the second call shows
  // that nothing was drawn again.
  const qint64 first = box.Rendered(clip).cacheKey();
  EXPECT_EQ(box.Rendered(clip).cacheKey(), first);

  box.Width = 320;  // a new size is drawn anew
  const qint64 resized = box.Rendered(clip).cacheKey();
  EXPECT_NE(resized, first);
  EXPECT_EQ(box.Rendered(clip).width(), 320);

  // This picture has the same 64 x 48 size as the last one, so a box that compared sizes alone
  // would go on showing red.
  box.Assign(PictureOf(SolidImage(64, 48, Qt::blue)));  // so is a new picture
  EXPECT_EQ(box.Rendered(clip).pixelColor(0, 0), QColor(Qt::blue));
}

// Paints `stack` onto a white canvas of `sizePx` device pixels at `ratio`.
QImage PaintOnCanvas(const TImageStack& stack, QSize sizePx, qreal ratio = 1.0) {
  // `sizePx` counts device pixels: at ratio 2 a 60 x 40 canvas is 30 x 20 in the painter's own
  // units. Paint gets its area in device pixels too, with the ratio beside it.
  QImage canvas(sizePx, QImage::Format_RGB32);
  canvas.setDevicePixelRatio(ratio);
  canvas.fill(Qt::white);
  QPainter painter(&canvas);
  stack.Paint(painter, QRect(QPoint(0, 0), sizePx), ratio);
  // Painting ends before the return, as the canvas must not be moved out while a painter is still
  // active on it.
  painter.end();
  return canvas;
}

TEST(ImageStackTest, LaterBoxesLieAboveEarlierOnesUntilOneIsBroughtToTheFront) {
  TImage lower;
  TImage upper;
  TImage hidden;
  // The stack refers to the boxes rather than copying them, since pictures assigned after Add
  // still show. The boxes are declared first so that they outlive it.
  TImageStack stack;
  stack.Add(lower);
  stack.Add(upper);
  stack.Add(hidden);
  lower.Assign(PictureOf(SolidImage(20, 20, Qt::red)));
  lower.Width = lower.Height = 20;
  upper.Assign(PictureOf(SolidImage(10, 10, Qt::blue)));
  upper.Left = upper.Top = 5;
  upper.Width = upper.Height = 10;
  hidden.Assign(PictureOf(SolidImage(30, 30, Qt::green)));
  hidden.Width = hidden.Height = 30;

  // Nothing is shown yet.
  EXPECT_EQ(PaintOnCanvas(stack, {30, 30}).pixelColor(10, 10), QColor(Qt::white));

  lower.Show();
  upper.Show();
  QImage canvas = PaintOnCanvas(stack, {30, 30});
  // Point (10, 10) lies in all three boxes, (2, 2) in the red and the hidden one, and (25, 25) in
  // the hidden one alone, which must leave it white.
  EXPECT_EQ(canvas.pixelColor(10, 10), QColor(Qt::blue));
  EXPECT_EQ(canvas.pixelColor(2, 2), QColor(Qt::red));
  EXPECT_EQ(canvas.pixelColor(25, 25), QColor(Qt::white));

  stack.BringToFront(lower);
  EXPECT_EQ(PaintOnCanvas(stack, {30, 30}).pixelColor(10, 10), QColor(Qt::red));

  // A box without a picture lets what lies behind it show.
  lower.Clear();
  EXPECT_EQ(PaintOnCanvas(stack, {30, 30}).pixelColor(10, 10), QColor(Qt::blue));
  upper.Hide();
  EXPECT_EQ(PaintOnCanvas(stack, {30, 30}).pixelColor(10, 10), QColor(Qt::white));
}

// What counts is whether the top box covers the whole area, not whether it covers the box beneath.
// With the top one pixel short, the 10 x 10 middle box is entirely hidden and still keeps its
// picture.
TEST(ImageStackTest, OnlyBoxesWhollyBeneathOneThatCoversTheAreaLetGoOfTheirPictures) {
  // Three boxes on a 30 x 30 area; the top one placed as each case says.
  struct Case {
    const char* name;
    QRect top;  // empty: the top box holds no picture
    bool topShown;
    bool dropped;
  };
  const Case cases[] = {
      {"covers it exactly", {0, 0, 30, 30}, true, true},
      {"reaches past it", {-5, -7, 41, 40}, true, true},
      {"one pixel short", {0, 0, 30, 29}, true, false},
      {"hidden", {0, 0, 30, 30}, false, false},
      {"empty", {}, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TImage bottom;
    TImage middle;
    TImage top;
    TImage staged;  // never shown, as the staging and fallback boxes
    TImageStack stack;
    // The order of adding is the stacking order, so `staged` lies lowest and would be the first to
    // lose its picture if boxes that are not shown were dropped as well.
    for (TImage* box : {&staged, &bottom, &middle, &top}) {
      stack.Add(*box);
    }
    staged.Assign(PictureOf(SolidImage(4, 4, Qt::green)));
    bottom.Assign(PictureOf(SolidImage(30, 30, Qt::red)));
    bottom.Width = bottom.Height = 30;
    bottom.Show();
    middle.Assign(PictureOf(SolidImage(10, 10, Qt::blue)));
    middle.Width = middle.Height = 10;
    middle.Show();
    if (!c.top.isEmpty()) {
      top.Assign(PictureOf(SolidImage(c.top.width(), c.top.height(), Qt::yellow)));
    }
    top.Left = c.top.left();
    top.Top = c.top.top();
    top.Width = c.top.width();
    top.Height = c.top.height();
    if (c.topShown) {
      top.Show();
    }
    // This frame is taken before the drop, to prove afterwards that letting go of pictures changes
    // no pixel.
    const QImage before = PaintOnCanvas(stack, {30, 30});

    stack.DropCovered(QRect(0, 0, 30, 30));
    for (const TImage* box : {&bottom, &middle}) {
      EXPECT_EQ(box->Picture().Kind() == GraphicKind::None, c.dropped);
    }
    EXPECT_EQ(staged.Picture().Kind(), GraphicKind::Other);
    EXPECT_EQ(top.Picture().Kind() != GraphicKind::None, !c.top.isEmpty());
    // Nothing that shows changes.
    EXPECT_EQ(PaintOnCanvas(stack, {30, 30}), before);
  }
}

TEST(ImageStackTest, OnAScaledDisplayOwnSizeIsOnePicturePixelPerDevicePixel) {
  // At 1.5 the box's edges fall on fractions of the painter's units (10 / 1.5 = 6.67), where a
  // rounding slip would move or blur an edge.
  for (const qreal ratio : {1.0, 2.0, 1.5}) {
    SCOPED_TRACE(ratio);
    TImage box;
    TImageStack stack;
    stack.Add(box);
    box.AutoSize = true;
    box.Assign(PictureOf(SolidImage(30, 20, Qt::red)));
    box.Left = 10;
    box.Top = 6;
    box.Show();
    const QImage canvas = PaintOnCanvas(stack, {60, 40}, ratio);
    ASSERT_EQ(canvas.size(), QSize(60, 40));
    // The box covers columns 10 to 39 and rows 6 to 25. Two opposite corners must be red and the
    // pixels just outside white, so a picture enlarged by the ratio or shifted by one pixel fails.
    EXPECT_EQ(canvas.pixelColor(10, 6), QColor(Qt::red));
    EXPECT_EQ(canvas.pixelColor(39, 25), QColor(Qt::red));
    EXPECT_EQ(canvas.pixelColor(40, 25), QColor(Qt::white));
    EXPECT_EQ(canvas.pixelColor(39, 26), QColor(Qt::white));
    EXPECT_EQ(canvas.pixelColor(9, 6), QColor(Qt::white));
  }
}

TEST(ImageBoxKeepTest, AfterKeepingWhatItDrawsTheBoxDrawsTheSamePixelsUntilItIsHidden) {
  struct Case {
    const char* name;
    bool stretch;
    QRect bounds;
  };
  const Case cases[] = {
      {"stretched up", true, {3, 4, 50, 31}},
      {"stretched down, reaching past the clip", true, {-7, 10, 90, 70}},
      {"own size, cut at the clip", false, {-20, -5, 200, 150}},
  };
  const QRect clip(0, 0, 64, 48);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TImage box;
    box.Stretch = c.stretch;
    box.Assign(PictureOf(Coordinates(120, 90)));
    box.Left = c.bounds.x();
    box.Top = c.bounds.y();
    box.Width = c.bounds.width();
    box.Height = c.bounds.height();
    box.Show();
    // The lambda captures the box by reference, so each call paints its state at that moment. The
    // black ground is what remains wherever the box draws nothing.
    const auto draw = [&] {
      QImage canvas(clip.size(), QImage::Format_RGB32);
      canvas.fill(Qt::black);
      QPainter painter(&canvas);
      box.Paint(painter, clip);
      return canvas;
    };
    const QImage before = draw();
    box.KeepDrawnOnly(clip);
    // The 120 x 90 picture is larger than the 64 x 48 clip on both sides, so these limits hold
    // only once it has been replaced by the part that was drawn.
    EXPECT_LE(box.Picture().Width(), clip.width());
    EXPECT_LE(box.Picture().Height(), clip.height());
    EXPECT_EQ(draw(), before);
    // Shown again without a new picture, it has nothing left to draw.
    box.Hide();
    // Hiding has to discard the kept part, which was made for this clip and these bounds only;
    // showing the box does not bring it back.
    box.Show();
    QImage black(clip.size(), QImage::Format_RGB32);
    black.fill(Qt::black);
    EXPECT_EQ(draw(), black);
    // A new picture draws in full again.
    box.Assign(PictureOf(Coordinates(120, 90)));
    // Bounds and Stretch are not set again, so equal pixels also show that keeping and hiding left
    // them in force.
    EXPECT_EQ(draw(), before);
  }
}

}  // namespace
}  // namespace orvalo
