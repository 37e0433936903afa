#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/picture/Exif.h"
#include "platform/picture/PictureRows.h"

namespace orvalo {

// For each of `count` drawn pixels starting `firstOffset` pixels into a drawn
// extent of `drawnExtent`, the picture pixel whose colour it takes. Stretched, a
// drawn pixel takes the picture pixel under its centre; otherwise the one at the
// same offset. The one rule of every image box.
std::vector<int> DrawnSourceIndices(int firstOffset, int count, int drawnExtent, int sourceExtent,
                                    bool stretch);

// Where an image box draws a picture: its bounds and the window area it is cut to
// (device pixels), stretched to the bounds or at the picture's own size from their
// top left.
struct DrawnBox {
  QRect bounds;
  QRect clip;
  bool stretch = false;
};

// Where `box` draws a picture of upright size `upright`, before the clip: the
// bounds when stretched, else the picture's own size from their top left, cut to
// the bounds.
QRect DrawnRect(const DrawnBox& box, QSize upright);

// The part of a picture of upright size `upright` that `box` draws: empty when it
// draws nothing.
QRect DrawnPart(const DrawnBox& box, QSize upright);

// What one box draws: the pixels (32-bit, QImage::Format_RGB32) and where their top
// left goes; a null image when it draws nothing.
struct DrawnImage {
  QImage image;
  QPoint at;
};

// What a box draws of a picture: its geometry and the pixels drawn with it.
struct BoxDrawn {
  DrawnBox box;
  DrawnImage image;
};

// Memory for samples, kept from one load to the next: the pixels of a sample go
// back to it once the last image that shows them goes, and a later sample of any
// size up to theirs is written there, so that a show in its steady state needs no
// new pages for its samples. For one thread at a time; the images it gives may be
// shown and let go on any thread.
class SampleMemory {
 public:
  // A 32-bit image (QImage::Format_RGB32) of `size`, its pixels not yet set.
  QImage NewImage(QSize size);

  // The bytes of the pixel blocks held, for images shown or to come. Only on the
  // thread that makes the images.
  std::size_t HeldBytes() const;

 private:
  // How many of the latest sizes asked for blocks are made to fit: a few pictures'
  // boxes, those decoded ahead too.
  static constexpr std::size_t kRecentSizes = 8;

  struct Block {
    std::unique_ptr<uchar[]> bytes;
    std::size_t capacity = 0;
    // Images that show the block's pixels. Each lets go with a release, so a
    // later sample, written once this is seen at 0, comes after their reads.
    std::atomic<int> shown{0};
  };
  std::vector<std::shared_ptr<Block>> blocks_;
  std::array<std::size_t, kRecentSizes> recentBytes_{};
  std::size_t nextRecent_ = 0;
};

// Samples a picture as its rows come from a reader into what each of a few boxes
// draws of it, turned upright on the way, so that the whole picture is never
// stored: only the rows and columns some box uses are asked for. Each box's pixels
// are those TImage draws of the whole upright picture with the same geometry.
class DrawnSampler final : public PictureRows {
 public:
  // The boxes that a picture of a given upright size is drawn in.
  using Layout = std::function<std::vector<DrawnBox>(QSize upright)>;

  // The samples are made in `memory`, which must outlive the sampler. Transparent
  // pixels are composed over `background`.
  DrawnSampler(Layout layout, SampleMemory& memory, QRgb background = qRgb(255, 255, 255));

  QRgb Background() const override { return background_; }
  void Begin(QSize stored, Orientation orientation) override;
  bool Wants(int y) const override;
  ColumnSpan Columns() const override { return columns_; }
  std::span<const int> ColumnsRead() const override { return columnsRead_; }
  void Row(int y, const std::uint8_t* pixels) override;
  void End(std::uint8_t grey) override;

  // The upright size of the picture begun.
  QSize Upright() const { return upright_; }
  // Each box of the layout given for the picture begun, with what it draws, in the
  // layout's order; complete once End has run.
  std::vector<BoxDrawn> TakeDrawn();

 private:
  // One box's sample. Its lines are the sample's rows when the picture keeps its
  // sides, its columns when the turn swaps them; each line comes from one stored row,
  // each place along it from one stored column.
  struct Target {
    BoxDrawn drawn;
    std::vector<int> lineRow;       // the stored row of each line
    std::vector<int> placeColumn;   // the stored column of each place along a line
    std::vector<char> lineWritten;  // lines given so far
    std::size_t next = 0;           // the first entry of `order` not yet given
    std::vector<int> order;         // the lines, by their stored row
  };

  // Whether upright rows and columns run from the stored picture's other end.
  struct StoredRuns {
    bool rowsReversed = false;
    bool columnsReversed = false;
  };
  static StoredRuns RunsOver(Orientation orientation);
  // The target for `box` of the picture begun, stored `stored` in size.
  Target MakeTarget(const DrawnBox& box, QSize stored, const StoredRuns& runs);
  // The stored rows and columns the targets read.
  void CollectReads();
  void WriteLine(Target& target, int line, const std::uint8_t* pixels);
  void CopyLine(Target& target, int from, int to);
  void FillLine(Target& target, int line, QRgb color);

  Layout layout_;
  SampleMemory& memory_;
  QRgb background_;
  Orientation orientation_ = Orientation::AsStored;
  bool swapped_ = false;
  QSize upright_;
  ColumnSpan columns_;
  // The stored columns any box reads, when fewer than columns_ holds.
  std::vector<int> columnsRead_;
  std::vector<Target> targets_;
  // Every stored row some box uses, ascending.
  std::vector<int> wanted_;
};

// Gives the rows of an upright 24-bit image (QImage::Format_RGB888) to `rows`, as a
// reader that has decoded its picture whole would.
void FeedRows(const QImage& image, PictureRows& rows);

}  // namespace orvalo
