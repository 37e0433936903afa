#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <string>
#include <vector>

#include "platform/picture/Picture.h"

class QPainter;

namespace orvalo {

// An image box: a rectangle of a window that shows its picture. It is a plain
// object, not a widget, so its layout runs without a display; the window that
// holds it paints it. Every position and size is in device pixels of the window,
// which covers the screen, so "own size" is one picture pixel per screen pixel
// also on a scaled display.
class TImage {
 public:
  // The box's picture. It changes only through the box, so that AutoSize and
  // the drawn image follow every change.
  const TPicture& Picture() const { return picture_; }
  // Gives the box an independent copy of `source` (the pixels are shared until
  // either side changes).
  void Assign(const TPicture& source);
  // Loads a file into the box's picture; throws orvalo::Exception and leaves the
  // box as it was when the file cannot be loaded.
  void LoadFromFile(const std::string& path);
  // Holds a new, empty JPEG picture.
  void AssignEmptyJpeg();
  // Holds nothing: the box draws nothing and whatever lies behind it shows.
  void Clear();
  // Lets go of all of the picture but what Paint draws of it within `clipPx` with
  // the box's present geometry (the scaled or cut part): Picture() then holds just
  // those pixels. The box goes on drawing them until it is given another picture;
  // hidden, or with another geometry or clip, it draws nothing of them.
  void KeepDrawnOnly(const QRect& clipPx);

  // When on, every picture given to the box whose width and height are both
  // above 0 gives the box its size at once, keeping Left and Top. Sizes set
  // afterwards stay until the next picture.
  bool AutoSize = false;
  // When on, the picture is drawn scaled to the whole box without keeping its
  // proportions, each drawn pixel taking the colour of one picture pixel; when
  // off, it is drawn at its own size from the box's top left, cut at the box.
  bool Stretch = false;
  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;

  bool Visible() const { return visible_; }
  void Show() { visible_ = true; }
  // A hidden box is not drawn and keeps nothing drawn for it.
  void Hide();

  QRect BoundsRect() const { return {Left, Top, Width, Height}; }

  // Draws the part of the box that lies within `clipPx` onto `painter`, whose
  // unit must be one device pixel. Draws nothing while hidden or empty. What it
  // derives from the picture (the scaled or cut part, converted for drawing) is
  // kept until the picture, the box's geometry or the clip changes, so repaints
  // do not scale again; it is never larger than the clip.
  void Paint(QPainter& painter, const QRect& clipPx) const;

  // The pixels Paint draws and where their top left goes: a null image when
  // nothing would be drawn. Exposed for tests and benchmarks.
  const QImage& Rendered(const QRect& clipPx, QPoint* topLeftPx = nullptr) const;

 private:
  struct RenderKey {
    quint64 generation = 0;
    QRect bounds;
    QRect clip;
    bool stretch = false;
    bool operator==(const RenderKey&) const = default;
  };

  void PictureChanged();
  void DropRendered() const;

  TPicture picture_;
  bool visible_ = false;

  // The picture holds only what was drawn for renderedKey_.
  bool drawnOnly_ = false;
  mutable bool hasRendered_ = false;
  mutable RenderKey renderedKey_;
  mutable QImage rendered_;
  mutable QPoint renderedAt_;
};

// The image boxes of one window, from the bottom up: the order in which they are
// created, until one is brought to the front. The window paints them in this order.
class TImageStack {
 public:
  // Puts `box` on top. The box must outlive the stack.
  void Add(TImage& box);
  // Puts `box`, which must have been added, above all others.
  void BringToFront(const TImage& box);

  // Every shown box that lies wholly beneath a shown box drawing all of `clipPx`
  // opaquely (device pixels) lets go of its picture: nothing of it could show.
  void DropCovered(const QRect& clipPx);

  // Paints every visible box, bottom first, within the window area `clipPx` (device
  // pixels), onto a painter of the window whose device has `devicePixelRatio`.
  void Paint(QPainter& painter, const QRect& clipPx, qreal devicePixelRatio) const;

 private:
  std::vector<TImage*> boxes_;
};

}  // namespace orvalo
