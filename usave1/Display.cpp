#include "usave1/Display.h"

#include <cmath>

#include "platform/app/Colors.h"
#include "platform/picture/Picture.h"

namespace orvalo {

namespace {

// The box about to be refilled is hidden, so its old picture can go before the
// next one is decoded: a full-size picture is never held longer than it shows.
void NextPictureInto(TImage& box, const DisplayHooks& hooks, SaverImages& images) {
  box.Clear();
  hooks.nextPicture();
  box.Assign(images.Image5.Picture());
}

// The colour the centred modes set behind their picture at this tick.
QColor CentredBackColor(const SaverState& state) {
  return PickBackColor(ColorsOfSet(state.ColorSet), state.ColorTick);
}

void ShowStretchFull(SaverImages& images, const DisplayHooks& hooks) {
  TImage& box = images.Image1;
  box.Hide();
  NextPictureInto(box, hooks, images);
  box.Stretch = true;
  const ScreenSize screen = hooks.screen.PrimaryScreenSize();
  box.Width = screen.widthPx;
  box.Height = screen.heightPx;
  box.Left = 0;
  box.Top = 0;
  box.Show();
}

void ShowCentred(const SaverState& state, SaverImages& images, const DisplayHooks& hooks) {
  hooks.setColor(CentredBackColor(state));
  TImage& box = images.Image1;
  box.Hide();
  NextPictureInto(box, hooks, images);
  if (state.PicDisplay == DisplayMode::CustomSize) {
    box.Stretch = true;
    box.Width = state.CustWidth;
    box.Height = state.CustHeight;
  }
  CenterImage1(box, hooks.screen);
  box.Show();
}

void ShowPicInPic(SaverImages& images, const DisplayHooks& hooks) {
  images.Image1.Hide();
  // The previous tick's picture becomes the backdrop; on the first tick Image1
  // held nothing and the backdrop is empty.
  images.image2.Assign(images.nextBackdrop);
  images.nextBackdrop.Clear();
  const ScreenSize screen = hooks.screen.PrimaryScreenSize();
  images.image2.Width = screen.widthPx;
  images.image2.Height = screen.heightPx;
  images.image2.Show();
  NextPictureInto(images.Image1, hooks, images);
  CenterImage1(images.Image1, hooks.screen);
  images.stacking.BringToFront(images.Image1);
  images.Image1.Show();
  // Image1 keeps only what it draws, so the next tick's backdrop is made now from a
  // whole picture, while it is still there. Drawn again over a screen of the same
  // size, a sample of the screen's size gives the very same pixels. A picture
  // loaded only for its box (a load for the show) has its backdrop sampled from
  // its file instead, once the next picture's size shows that it will show.
  if (!images.Image1.Picture().HoldsDrawn()) {
    images.nextBackdrop = BackdropOf(images.Image1.Picture(), screen);
  }
}

void ShowTile(SaverState& state, SaverImages& images, const DisplayHooks& hooks) {
  TImage& box = TileBox(images, state.TileStep);
  box.Hide();
  NextPictureInto(box, hooks, images);
  PlaceTile(images, state.TileStep, hooks.screen);
  box.Show();
  state.TileStep = state.TileStep % 4 + 1;
}

}  // namespace

SaverImages::SaverImages() {
  Image1.AutoSize = true;
  Image1.Stretch = true;
  image2.Stretch = true;
  imagjunk.Assign(FallbackPicture());
  for (TImage* box : {&Image1, &image2, &Image3, &Image4, &Image5, &imagjunk}) {
    stacking.Add(*box);
  }
}

const BackColors& ColorsOfSet(orvalo::ColorSet set) {
  static const BackColors kBlackGraySilverWhite{clBlack, clGray, clSilver, clWhite};
  static const BackColors kNavyBlackPurpleMaroon{clNavy, clBlack, clPurple, clMaroon};
  static const BackColors kGreenAquaFuchsiaYellow{clGreen, clAqua, clFuchsia, clYellow};
  static const BackColors kBlackOnly{clBlack, clBlack, clBlack, clBlack};
  switch (set) {
    case orvalo::ColorSet::BlackGraySilverWhite:
      return kBlackGraySilverWhite;
    case orvalo::ColorSet::NavyBlackPurpleMaroon:
      return kNavyBlackPurpleMaroon;
    case orvalo::ColorSet::GreenAquaFuchsiaYellow:
      return kGreenAquaFuchsiaYellow;
    case orvalo::ColorSet::BlackOnly:
      break;
  }
  return kBlackOnly;
}

int NextColorTick(const SaverState& state) {
  return (state.ColorTick > 20 ? 0 : state.ColorTick) + 1;
}

QColor NextBackColor(const SaverState& state, int colorTick, const QColor& current) {
  switch (state.PicDisplay) {
    case DisplayMode::DefaultSize:
    case DisplayMode::CustomSize:
      return PickBackColor(ColorsOfSet(state.ColorSet), colorTick);
    case DisplayMode::StretchFull:
    case DisplayMode::PicInPic:
    case DisplayMode::Tiled:
      break;
  }
  return current;
}

QColor PickBackColor(const BackColors& colors, int colorTick) {
  if (colorTick <= 4) {
    return colors[0];
  }
  if (colorTick <= 9) {
    return colors[1];
  }
  if (colorTick <= 14) {
    return colors[2];
  }
  return colors[3];
}

int RoundHalfEven(double value) {
  const double below = std::floor(value);
  const double fraction = value - below;
  double rounded = below;
  if (fraction > 0.5 || (fraction == 0.5 && std::fmod(below, 2.0) != 0.0)) {
    rounded += 1.0;
  }
  return static_cast<int>(rounded);
}

namespace {

QPoint CentredTopLeft(ScreenSize screen, QSize box) {
  return {RoundHalfEven(screen.widthPx * 0.5 - box.width() * 0.5),
          RoundHalfEven(screen.heightPx * 0.5 - box.height() * 0.5)};
}

QRect TileRect(int tileStep, ScreenSize screen) {
  const int w = RoundHalfEven(screen.widthPx * 0.5);
  const int h = RoundHalfEven(screen.heightPx * 0.5);
  const bool right = tileStep == 3 || tileStep == 4;
  const bool lower = tileStep == 2 || tileStep == 4;
  return {right ? w + 1 : 0, lower ? h + 1 : 0, w, h};
}

}  // namespace

void CenterImage1(TImage& Image1, const Screen& screen) {
  const QPoint at = CentredTopLeft(screen.PrimaryScreenSize(), QSize(Image1.Width, Image1.Height));
  Image1.Left = at.x();
  Image1.Top = at.y();
}

TImage& TileBox(SaverImages& images, int tileStep) {
  switch (tileStep) {
    case 2:
      return images.image2;
    case 3:
      return images.Image3;
    case 4:
      return images.Image4;
    default:
      return images.Image1;
  }
}

void PlaceTile(SaverImages& images, int tileStep, const Screen& screen) {
  const QRect rect = TileRect(tileStep, screen.PrimaryScreenSize());
  TImage& box = TileBox(images, tileStep);
  box.Left = rect.left();
  box.Top = rect.top();
  box.Width = rect.width();
  box.Height = rect.height();
  box.Stretch = true;
}

DrawnBox BackdropBox(ScreenSize screen) {
  const QRect clip(0, 0, screen.widthPx, screen.heightPx);
  return {clip, clip, true};
}

TPicture BackdropOf(const TPicture& picture, ScreenSize screen) {
  TImage backdrop;
  backdrop.Stretch = true;
  backdrop.Width = screen.widthPx;
  backdrop.Height = screen.heightPx;
  backdrop.Assign(picture);
  backdrop.Show();
  backdrop.KeepDrawnOnly(QRect(0, 0, screen.widthPx, screen.heightPx));
  return backdrop.Picture();
}

bool NextCoversBackdrop(const NextPlacement& next, ScreenSize screen, QSize upright) {
  // The picture is drawn opaque: what shows through its transparent parts is
  // composed into it as it loads.
  return next.mode == DisplayMode::PicInPic &&
         QRect(CentredTopLeft(screen, upright), upright)
             .contains(QRect(0, 0, screen.widthPx, screen.heightPx));
}

NextPlacement NextPlacementOf(const SaverState& state) {
  return {state.PicDisplay, state.CustWidth, state.CustHeight, state.TileStep};
}

std::vector<DrawnBox> NextDrawnBoxes(const NextPlacement& next, ScreenSize screen, QSize upright) {
  const QRect clip(0, 0, screen.widthPx, screen.heightPx);
  // Image1 takes the picture's size (AutoSize) and is always stretched, which at
  // its own size draws each picture pixel once.
  const auto centred = [&](QSize size) {
    return DrawnBox{QRect(CentredTopLeft(screen, size), size), clip, true};
  };
  switch (next.mode) {
    case DisplayMode::StretchFull:
      return {{clip, clip, true}};
    case DisplayMode::DefaultSize:
    case DisplayMode::PicInPic:
      return {centred(upright)};
    case DisplayMode::CustomSize:
      return {centred(QSize(next.custWidth, next.custHeight))};
    case DisplayMode::Tiled:
      return {{TileRect(next.tileStep, screen), clip, true}};
  }
  return {};
}

void KeepDrawnOnly(SaverImages& images, const Screen& screen) {
  const ScreenSize size = screen.PrimaryScreenSize();
  const QRect clip(0, 0, size.widthPx, size.heightPx);
  for (TImage* box : {&images.Image1, &images.image2, &images.Image3, &images.Image4}) {
    box->KeepDrawnOnly(clip);
  }
  images.stacking.DropCovered(clip);
}

void DisplayStep(SaverState& state, SaverImages& images, const DisplayHooks& hooks) {
  switch (state.PicDisplay) {
    case DisplayMode::StretchFull:
      ShowStretchFull(images, hooks);
      break;
    case DisplayMode::DefaultSize:
    case DisplayMode::CustomSize:
      ShowCentred(state, images, hooks);
      break;
    case DisplayMode::PicInPic:
      ShowPicInPic(images, hooks);
      break;
    case DisplayMode::Tiled:
      ShowTile(state, images, hooks);
      break;
  }
  KeepDrawnOnly(images, hooks.screen);
}

}  // namespace orvalo
