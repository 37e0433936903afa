/*
 * Turns each box's picture into the pixels a window shows, and paints a stack of such boxes from
 * the bottom up. Painting goes through Rendered, which derives the image on demand and caches it
 * under the picture's generation, the bounds, the clip and Stretch, so the public layout fields
 * need no change notice. Replacing the picture ends in PictureChanged, which drops that cache and
 * applies AutoSize. The stack also uses the rendered images to find pictures that are wholly
 * covered and can be let go.
 */
#include "platform/imagebox/ImageBox.h"

#include <QPainter>
#include <algorithm>
#include <cstdint>

#include "platform/picture/DrawnSample.h"

namespace orvalo {

namespace {

// Samples `source` into a new 32-bit image of `rows.size()` by `columns.size()`,
// the form the window's backing store draws without converting.
QImage Sample(const QImage& source, const std::vector<int>& columns, const std::vector<int>& rows) {
  QImage out(static_cast<int>(columns.size()), static_cast<int>(rows.size()), QImage::Format_RGB32);
  if (out.isNull()) {
    return out;
  }
  const bool packed24 = source.format() == QImage::Format_RGB888;
  const bool packed32 = source.format() == QImage::Format_RGB32 ||
                        source.format() == QImage::Format_ARGB32 ||
                        source.format() == QImage::Format_ARGB32_Premultiplied;
  if (!packed24 && !packed32) {
    // Not a form the readers give; convert once and sample that.
    return Sample(source.convertToFormat(QImage::Format_RGB32), columns, rows);
  }
  for (std::size_t y = 0; y < rows.size(); ++y) {
    const uchar* in = source.constScanLine(rows[y]);
    auto* line = reinterpret_cast<QRgb*>(out.scanLine(static_cast<int>(y)));
    if (packed24) {
      for (std::size_t x = 0; x < columns.size(); ++x) {
        const uchar* p = in + 3 * static_cast<std::ptrdiff_t>(columns[x]);
        line[x] = qRgb(p[0], p[1], p[2]);
      }
    } else {
      const auto* in32 = reinterpret_cast<const QRgb*>(in);
      for (std::size_t x = 0; x < columns.size(); ++x) {
        // Alpha is overwritten, not blended: 0x80102030 becomes 0xff102030.
        line[x] = in32[columns[x]] | 0xff000000u;
      }
    }
  }
  return out;
}

}  // namespace

void TImage::Assign(const TPicture& source) {
  picture_.Assign(source);
  PictureChanged();
}

void TImage::LoadFromFile(const std::string& path) {
  // When this throws, PictureChanged is not reached, so the box keeps its size and its rendered
  // image.
  picture_.LoadFromFile(path);
  PictureChanged();
}

void TImage::AssignEmptyJpeg() {
  picture_.AssignEmptyJpeg();
  PictureChanged();
}

void TImage::Clear() {
  picture_.Clear();
  PictureChanged();
}

void TImage::KeepDrawnOnly(const QRect& clipPx) {
  if (drawnOnly_ || !visible_) {
    return;
  }
  // Must come before drawnOnly_ is set: from then on Rendered derives nothing new, and a cache
  // made for another clip would give a null image.
  picture_.KeepOnly(Rendered(clipPx));
  drawnOnly_ = true;
}

// For a drawn-only box, Show alone brings nothing back: drawnOnly_ stays set until another picture
// is given.
void TImage::Hide() {
  visible_ = false;
  DropRendered();
  if (drawnOnly_) {
    // What was kept fits only the geometry it was drawn for.
    picture_.KeepOnly(QImage());
  }
}

void TImage::PictureChanged() {
  drawnOnly_ = false;
  DropRendered();
  if (AutoSize && picture_.Width() > 0 && picture_.Height() > 0) {
    Width = picture_.Width();
    Height = picture_.Height();
  }
}

void TImage::DropRendered() const {
  hasRendered_ = false;
  rendered_ = QImage();
}

const QImage& TImage::Rendered(const QRect& clipPx, QPoint* topLeftPx) const {
  const RenderKey key{picture_.Generation(), BoundsRect(), clipPx, Stretch};
  if (!hasRendered_ || !(key == renderedKey_)) {
    DropRendered();
    renderedKey_ = key;
    // Set before anything is derived, so that a null result is cached too and repaints with the
    // same key do not try again.
    hasRendered_ = true;
    const QImage& source = picture_.Image();
    if (!drawnOnly_ && picture_.HoldsDrawn()) {
      // Only what was drawn for some geometries is at hand: for another, nothing.
      if (const DrawnImage* drawn = picture_.FindDrawn({BoundsRect(), clipPx, Stretch})) {
        rendered_ = drawn->image;
        renderedAt_ = drawn->at;
      }
    } else if (!drawnOnly_ && !source.isNull() && Width > 0 && Height > 0) {
      const QRect drawn = DrawnRect({BoundsRect(), clipPx, Stretch}, source.size());
      const QRect shown = drawn & clipPx;
      // Sharing needs all three: nothing cut off by the clip, no scaling, and the format Sample
      // would produce.
      if (shown == drawn && drawn.size() == source.size() &&
          source.format() == QImage::Format_RGB32) {
        // Already what would be drawn (a sample kept by another box): shared, not copied.
        rendered_ = source;
        renderedAt_ = shown.topLeft();
      } else if (!shown.isEmpty()) {
        // Only the pixels inside the clip are sampled. With drawn covering x 10 to 109 and a clip
        // from 60 on, the columns start at offset 50 of 100 and number 50.
        const std::vector<int> columns = DrawnSourceIndices(
            shown.left() - drawn.left(), shown.width(), drawn.width(), source.width(), Stretch);
        const std::vector<int> rows = DrawnSourceIndices(shown.top() - drawn.top(), shown.height(),
                                                         drawn.height(), source.height(), Stretch);
        rendered_ = Sample(source, columns, rows);
        renderedAt_ = shown.topLeft();
      }
    }
  }
  // The position means something only with a non-null image: DropRendered leaves the previous one
  // in place.
  if (topLeftPx != nullptr) {
    *topLeftPx = renderedAt_;
  }
  return rendered_;
}

void TImage::Paint(QPainter& painter, const QRect& clipPx) const {
  if (!visible_) {
    return;
  }
  QPoint at;
  const QImage& image = Rendered(clipPx, &at);
  if (!image.isNull()) {
    painter.drawImage(at, image);
  }
}

void TImageStack::Add(TImage& box) {
  boxes_.push_back(&box);
}

void TImageStack::BringToFront(const TImage& box) {
  const auto found = std::find(boxes_.begin(), boxes_.end(), &box);
  if (found != boxes_.end()) {
    // Moves the box to the end and keeps the order of the others: bringing A forward in A, B, C
    // gives B, C, A.
    std::rotate(found, found + 1, boxes_.end());
  }
}

void TImageStack::DropCovered(const QRect& clipPx) {
  // Searches from the top down, so the highest covering box is found and the most boxes lie
  // beneath it.
  const auto covering = std::find_if(boxes_.rbegin(), boxes_.rend(), [&](const TImage* box) {
    if (!box->Visible()) {
      return false;
    }
    QPoint at;
    const QImage& drawn = box->Rendered(clipPx, &at);
    return !drawn.isNull() && !drawn.hasAlphaChannel() && QRect(at, drawn.size()).contains(clipPx);
  });
  if (covering == boxes_.rend()) {
    return;
  }
  for (auto below = std::next(covering); below != boxes_.rend(); ++below) {
    // Hidden boxes keep their pictures, since they may be shown again later.
    if ((*below)->Visible() && (*below)->Picture().Kind() != GraphicKind::None) {
      (*below)->Clear();
    }
  }
}

void TImageStack::Paint(QPainter& painter, const QRect& clipPx, qreal devicePixelRatio) const {
  painter.save();
  // One painter unit becomes one device pixel, so a picture drawn at its own size
  // covers as many screen pixels as it has.
  if (devicePixelRatio > 0) {
    // At a ratio of 2 the scale is 0.5, and one painter unit comes out as one device pixel.
    painter.scale(1.0 / devicePixelRatio, 1.0 / devicePixelRatio);
  }
  for (const TImage* box : boxes_) {
    box->Paint(painter, clipPx);
  }
  painter.restore();
}

}  // namespace orvalo
