#include "platform/picture/DrawnSample.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/picture/Upright.h"

namespace orvalo {

std::vector<int> DrawnSourceIndices(int firstOffset, int count, int drawnExtent, int sourceExtent,
                                    bool stretch) {
  std::vector<int> indices(static_cast<std::size_t>(std::max(count, 0)));
  for (int i = 0; i < count; ++i) {
    const std::int64_t offset = firstOffset + i;
    // The centre of drawn pixel i is (i + 1/2) * source / drawn, here doubled to stay in integers.
    // Shrinking 6 to 3 takes pixels 1, 3, 5; enlarging 3 to 6 takes 0, 0, 1, 1, 2, 2.
    const std::int64_t index =
        stretch ? (2 * offset + 1) * sourceExtent / (2 * static_cast<std::int64_t>(drawnExtent))
                : offset;
    // An offset outside the drawn extent takes the edge pixel. The clamp needs a sourceExtent of
    // at least 1, which Begin ensures by skipping boxes whose DrawnPart is empty.
    indices[static_cast<std::size_t>(i)] =
        static_cast<int>(std::clamp<std::int64_t>(index, 0, sourceExtent - 1));
  }
  return indices;
}

QRect DrawnRect(const DrawnBox& box, QSize upright) {
  return box.stretch ? box.bounds
                     : QRect(box.bounds.topLeft(), box.bounds.size().boundedTo(upright));
}

QRect DrawnPart(const DrawnBox& box, QSize upright) {
  if (upright.isEmpty() || box.bounds.width() <= 0 || box.bounds.height() <= 0) {
    return {};
  }
  return DrawnRect(box, upright) & box.clip;
}

namespace {

// The stored position along one side for an upright one: the same, or counted from
// the other end.
int FromEnd(int position, int extent, bool reversed) {
  return reversed ? extent - 1 - position : position;
}

// The indices of `lineRow`, in the order of their stored rows (stable).
std::vector<int> LinesByRow(const std::vector<int>& lineRow) {
  std::vector<int> order(lineRow.size());
  for (std::size_t i = 0; i < order.size(); ++i) {
    order[i] = static_cast<int>(i);
  }
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    return lineRow[static_cast<std::size_t>(a)] < lineRow[static_cast<std::size_t>(b)];
  });
  return order;
}

void SortUnique(std::vector<int>& values) {
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
}

}  // namespace

DrawnSampler::StoredRuns DrawnSampler::RunsOver(Orientation orientation) {
  const int o = static_cast<int>(orientation);
  // How upright rows and columns run over the stored picture (see Exif.h): with the
  // sides kept, upright rows are stored rows; swapped, upright rows are stored
  // columns.
  return {o == 3 || o == 4 || o == 6 || o == 7, o == 2 || o == 3 || o == 7 || o == 8};
}

std::size_t SampleMemory::HeldBytes() const {
  std::size_t bytes = 0;
  for (const std::shared_ptr<Block>& block : blocks_) {
    bytes += block->capacity;
  }
  return bytes;
}

QImage SampleMemory::NewImage(QSize size) {
  if (size.isEmpty()) {
    return {};
  }
  const auto bytesPerLine = static_cast<qsizetype>(size.width()) * 4;
  const std::size_t bytes =
      static_cast<std::size_t>(bytesPerLine) * static_cast<std::size_t>(size.height());
  // A new block is as large as the largest of the latest samples, so that blocks
  // soon fit any of them; a block no image holds any more that is larger than
  // that goes, so that after a large picture the memory returns to what the
  // pictures since need.
  recentBytes_[nextRecent_] = bytes;
  nextRecent_ = (nextRecent_ + 1) % kRecentSizes;
  const std::size_t largest = *std::max_element(recentBytes_.begin(), recentBytes_.end());
  std::erase_if(blocks_, [largest](const std::shared_ptr<Block>& block) {
    return block->capacity > largest && block->shown.load(std::memory_order_acquire) == 0;
  });
  // The smallest block no image holds any more that is large enough; free ones too
  // small go when none is.
  std::shared_ptr<Block> chosen;
  for (const std::shared_ptr<Block>& block : blocks_) {
    if (block->shown.load(std::memory_order_acquire) == 0 && block->capacity >= bytes &&
        (chosen == nullptr || block->capacity < chosen->capacity)) {
      chosen = block;
    }
  }
  if (chosen == nullptr) {
    std::erase_if(blocks_, [](const std::shared_ptr<Block>& block) {
      return block->shown.load(std::memory_order_acquire) == 0;
    });
    chosen = std::make_shared<Block>();
    chosen->capacity = largest;
    chosen->bytes = std::make_unique_for_overwrite<uchar[]>(chosen->capacity);
    blocks_.push_back(chosen);
  }
  // The image keeps the block alive, and counts itself among those that show it
  // until it goes, on whichever thread that is.
  chosen->shown.fetch_add(1, std::memory_order_relaxed);
  QImage image(
      chosen->bytes.get(), size.width(), size.height(), bytesPerLine, QImage::Format_RGB32,
      [](void* held) {
        auto* block = static_cast<std::shared_ptr<Block>*>(held);
        (*block)->shown.fetch_sub(1, std::memory_order_release);
        delete block;
      },
      new std::shared_ptr<Block>(chosen));
  return image;
}

DrawnSampler::DrawnSampler(Layout layout, SampleMemory& memory, QRgb background)
    : layout_(std::move(layout)), memory_(memory), background_(background) {}

void DrawnSampler::Begin(QSize stored, Orientation orientation) {
  orientation_ = orientation;
  swapped_ = SwapsSides(orientation);
  upright_ = UprightSize(stored, orientation);
  const StoredRuns runs = RunsOver(orientation);
  targets_.clear();
  for (const DrawnBox& box : layout_(upright_)) {
    targets_.push_back(MakeTarget(box, stored, runs));
  }
  CollectReads();
}

DrawnSampler::Target DrawnSampler::MakeTarget(const DrawnBox& box, QSize stored,
                                              const StoredRuns& runs) {
  Target target;
  target.drawn.box = box;
  const QRect shown = DrawnPart(box, upright_);
  if (shown.isEmpty()) {
    return target;
  }
  const QRect drawn = DrawnRect(box, upright_);
  const std::vector<int> columns = DrawnSourceIndices(shown.left() - drawn.left(), shown.width(),
                                                      drawn.width(), upright_.width(), box.stretch);
  const std::vector<int> rows = DrawnSourceIndices(shown.top() - drawn.top(), shown.height(),
                                                   drawn.height(), upright_.height(), box.stretch);
  target.drawn.image.image = memory_.NewImage(shown.size());
  target.drawn.image.at = shown.topLeft();
  // Kept sides: line = sample row (upright row -> stored row), place = sample
  // column (upright column -> stored column). Swapped: line = sample column
  // (upright column -> stored row), place = sample row (upright row -> stored
  // column).
  const std::vector<int>& lines = swapped_ ? columns : rows;
  const std::vector<int>& places = swapped_ ? rows : columns;
  target.lineRow.reserve(lines.size());
  for (const int u : lines) {
    target.lineRow.push_back(FromEnd(u, stored.height(), runs.rowsReversed));
  }
  target.placeColumn.reserve(places.size());
  for (const int u : places) {
    target.placeColumn.push_back(FromEnd(u, stored.width(), runs.columnsReversed));
  }
  target.lineWritten.assign(lines.size(), 0);
  target.order = LinesByRow(target.lineRow);
  return target;
}

void DrawnSampler::CollectReads() {
  wanted_.clear();
  columnsRead_.clear();
  for (const Target& target : targets_) {
    wanted_.insert(wanted_.end(), target.lineRow.begin(), target.lineRow.end());
    columnsRead_.insert(columnsRead_.end(), target.placeColumn.begin(), target.placeColumn.end());
  }
  SortUnique(wanted_);
  SortUnique(columnsRead_);
  columns_ = columnsRead_.empty()
                 ? ColumnSpan{}
                 : ColumnSpan{columnsRead_.front(), columnsRead_.back() - columnsRead_.front() + 1};
  // Every column of the span is read: none to pass over.
  if (static_cast<int>(columnsRead_.size()) >= columns_.count) {
    columnsRead_.clear();
  }
}

bool DrawnSampler::Wants(int y) const {
  return std::binary_search(wanted_.begin(), wanted_.end(), y);
}

void DrawnSampler::Row(int y, const std::uint8_t* pixels) {
  for (Target& target : targets_) {
    // Lines of rows passed over stay unwritten, for End.
    while (target.next < target.order.size() &&
           target.lineRow[static_cast<std::size_t>(target.order[target.next])] < y) {
      ++target.next;
    }
    // The first line made from this row; further lines of it, as when enlarging, are copied from
    // that one instead of being picked pixel by pixel again.
    int first = -1;
    while (target.next < target.order.size() &&
           target.lineRow[static_cast<std::size_t>(target.order[target.next])] == y) {
      const int line = target.order[target.next++];
      if (first < 0) {
        WriteLine(target, line, pixels);
        first = line;
      } else {
        CopyLine(target, first, line);
      }
      target.lineWritten[static_cast<std::size_t>(line)] = 1;
    }
  }
}

void DrawnSampler::WriteLine(Target& target, int line, const std::uint8_t* pixels) {
  QImage& image = target.drawn.image.image;
  const std::ptrdiff_t first = columns_.first;
  const std::size_t places = target.placeColumn.size();
  if (!swapped_) {
    auto* out = reinterpret_cast<QRgb*>(image.scanLine(line));
    for (std::size_t i = 0; i < places; ++i) {
      const std::uint8_t* p = pixels + 3 * (target.placeColumn[i] - first);
      out[i] = qRgb(p[0], p[1], p[2]);
    }
  } else {
    uchar* bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    for (std::size_t i = 0; i < places; ++i) {
      const std::uint8_t* p = pixels + 3 * (target.placeColumn[i] - first);
      reinterpret_cast<QRgb*>(bits + static_cast<qsizetype>(i) * stride)[line] =
          qRgb(p[0], p[1], p[2]);
    }
  }
}

void DrawnSampler::CopyLine(Target& target, int from, int to) {
  QImage& image = target.drawn.image.image;
  if (!swapped_) {
    std::memcpy(image.scanLine(to), image.constScanLine(from),
                static_cast<std::size_t>(image.width()) * sizeof(QRgb));
  } else {
    for (int y = 0; y < image.height(); ++y) {
      auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
      row[to] = row[from];
    }
  }
}

void DrawnSampler::FillLine(Target& target, int line, QRgb color) {
  QImage& image = target.drawn.image.image;
  if (!swapped_) {
    std::fill_n(reinterpret_cast<QRgb*>(image.scanLine(line)), image.width(), color);
  } else {
    for (int y = 0; y < image.height(); ++y) {
      reinterpret_cast<QRgb*>(image.scanLine(y))[line] = color;
    }
  }
}

// Must run before the samples are shown: their memory starts unset and may still hold an older
// sample's pixels, so every line without a row is painted over.
void DrawnSampler::End(std::uint8_t grey) {
  const QRgb color = qRgb(grey, grey, grey);
  for (Target& target : targets_) {
    for (std::size_t line = 0; line < target.lineWritten.size(); ++line) {
      if (!target.lineWritten[line]) {
        FillLine(target, static_cast<int>(line), color);
      }
    }
  }
}

std::vector<BoxDrawn> DrawnSampler::TakeDrawn() {
  std::vector<BoxDrawn> drawn;
  drawn.reserve(targets_.size());
  for (Target& target : targets_) {
    drawn.push_back(std::move(target.drawn));
  }
  targets_.clear();
  return drawn;
}

void FeedRows(const QImage& image, PictureRows& rows) {
  rows.Begin(image.size(), Orientation::AsStored);
  // Asked for only after Begin, which works out the span; it is empty when no box shows the
  // picture.
  const ColumnSpan columns = rows.Columns();
  if (columns.count > 0) {
    for (int y = 0; y < image.height(); ++y) {
      if (rows.Wants(y)) {
        rows.Row(y, image.constScanLine(y) + std::ptrdiff_t{3} * columns.first);
      }
    }
  }
  // Runs even when no row was given, so that the receiver can complete its picture.
  rows.End(128);
}

}  // namespace orvalo
