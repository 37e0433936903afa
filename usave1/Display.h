#pragma once

#include <QColor>
#include <array>
#include <functional>
#include <vector>

#include "platform/app/Screen.h"
#include "platform/imagebox/ImageBox.h"
#include "settings/Settings.h"
#include "usave1/SaverState.h"

namespace orvalo {

// The image boxes of the saver window with their design settings, and the order
// they lie in (image2 above Image1 until Image1 is brought to the front). All are
// hidden at first. Image5 is the staging box and imagjunk holds the fallback
// picture; neither is ever shown.
struct SaverImages {
  SaverImages();
  SaverImages(const SaverImages&) = delete;
  SaverImages& operator=(const SaverImages&) = delete;

  TImage Image1;
  TImage image2;
  TImage Image3;
  TImage Image4;
  TImage Image5;
  TImage imagjunk;
  // What image2 shows as the backdrop at the next PicInPic step: Image1's picture
  // stretched over the screen, made before Image1 let go of the rest of it, or
  // sampled from its file once the next picture shows that it will show.
  TPicture nextBackdrop;
  TImageStack stacking;
};

// The four background colours of a colour set, for ColorTick 1 to 4, 5 to 9,
// 10 to 14 and 15 upwards.
using BackColors = std::array<QColor, 4>;
const BackColors& ColorsOfSet(orvalo::ColorSet set);
// The window colour for `colorTick` (1 to 21).
QColor PickBackColor(const BackColors& colors, int colorTick);

// Rounds to the nearest integer, an exact half to the even neighbour.
int RoundHalfEven(double value);

// Centres Image1 on the screen: left first, then top; a box larger than the
// screen gets negative coordinates.
void CenterImage1(TImage& Image1, const Screen& screen);
// The box that tile `tileStep` (1 to 4) fills: top left, bottom left, top right,
// bottom right.
TImage& TileBox(SaverImages& images, int tileStep);
// Places and stretches the box of `tileStep` in its quadrant; the middle column
// and row of the screen stay uncovered.
void PlaceTile(SaverImages& images, int tileStep, const Screen& screen);

// Every shown box lets go of all of its picture but what it draws on the screen.
void KeepDrawnOnly(SaverImages& images, const Screen& screen);

// What of the run's state places the next picture: the display mode, the custom
// size and the tile the next step fills. Small, so that a load on another thread
// can hold its own copy.
struct NextPlacement {
  DisplayMode mode = DisplayMode::StretchFull;
  int custWidth = 0;
  int custHeight = 0;
  int tileStep = 1;
};
NextPlacement NextPlacementOf(const SaverState& state);

// The boxes the next display step draws its picture in, for a picture of upright
// size `upright` on a screen of `screen`: the box it fills, placed as the step
// places it, cut to the screen as KeepDrawnOnly cuts it. PicInPic's next backdrop
// is not among them: it shows only behind a picture that leaves some of the
// screen uncovered.
std::vector<DrawnBox> NextDrawnBoxes(const NextPlacement& next, ScreenSize screen, QSize upright);

// The box PicInPic's backdrop is drawn in: the screen, stretched.
DrawnBox BackdropBox(ScreenSize screen);

// The backdrop that `picture` makes on a screen of `screen`: what image2 draws of
// it, stretched over the screen.
TPicture BackdropOf(const TPicture& picture, ScreenSize screen);

// True when the next display step covers the whole screen with the new picture,
// of upright size `upright`, drawn in front of the backdrop: PicInPic with a
// picture at least the screen's size, which leaves nothing of the backdrop to show.
bool NextCoversBackdrop(const NextPlacement& next, ScreenSize screen, QSize upright);

// The colour the window shows around and through the next picture's transparent
// parts: the one the display step sets for it at `colorTick` (the centred modes),
// else the window's colour now, `current`.
QColor NextBackColor(const SaverState& state, int colorTick, const QColor& current);

// The ColorTick of the tick after the last one: the counter runs 1 to 21.
int NextColorTick(const SaverState& state);

// What the display step uses of the window.
struct DisplayHooks {
  const Screen& screen;
  // The picture choice: leaves the next picture in Image5.
  std::function<void()> nextPicture;
  // Sets the window's background colour.
  std::function<void(const QColor&)> setColor;
};

// Shows the next picture as PicDisplay says: one picture choice, the staged
// picture copied into the box it fills, the boxes placed; in DefaultSize and
// CustomSize the window colour follows ColorTick first. Afterwards the shown boxes
// keep only what they draw (KeepDrawnOnly); Image5 still holds the staged picture.
void DisplayStep(SaverState& state, SaverImages& images, const DisplayHooks& hooks);

}  // namespace orvalo
