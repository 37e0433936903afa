#include "platform/picture/Upright.h"

#include <algorithm>
#include <cstring>

namespace orvalo {
namespace {

constexpr int kPixelBytes = 3;

// Stored rows that end upright from the bottom up.
bool RowsUpsideDown(Orientation o) {
  return o == Orientation::HalfTurn || o == Orientation::Flipped;
}
// Stored rows whose pixels end upright from right to left.
bool RowsMirrored(Orientation o) {
  return o == Orientation::Mirrored || o == Orientation::HalfTurn;
}
// For the orientations that swap sides: stored rows that end upright as columns
// from right to left, and stored columns that end as rows from the bottom up.
bool RowsFromTheRight(Orientation o) {
  return o == Orientation::TurnRight || o == Orientation::Transversed;
}
bool ColumnsFromTheBottom(Orientation o) {
  return o == Orientation::TurnLeft || o == Orientation::Transversed;
}

void ReversePixels(std::uint8_t* row, int width) {
  std::uint8_t* left = row;
  std::uint8_t* right = row + std::int64_t{width - 1} * kPixelBytes;
  for (; left < right; left += kPixelBytes, right -= kPixelBytes) {
    std::swap_ranges(left, left + kPixelBytes, right);
  }
}

}  // namespace

QSize UprightSize(QSize stored, Orientation orientation) {
  return SwapsSides(orientation) ? stored.transposed() : stored;
}

std::size_t UprightWriter::BandBytes(int storedWidth, Orientation orientation) {
  return SwapsSides(orientation)
             ? std::size_t{kBandRows} * static_cast<std::size_t>(storedWidth) * kPixelBytes
             : 0;
}

UprightWriter::UprightWriter(Orientation orientation, int storedWidth, int storedHeight,
                             std::uint8_t* bits, std::int64_t bytesPerLine, std::uint8_t* band)
    : orientation_(orientation),
      width_(storedWidth),
      height_(storedHeight),
      bits_(bits),
      bytesPerLine_(bytesPerLine),
      band_(band) {}

int UprightWriter::BandEnd() const {
  if (!SwapsSides(orientation_)) {
    return height_;
  }
  return std::min(height_, (written_ / kBandRows + 1) * kBandRows);
}

std::uint8_t* UprightWriter::RowFor(int y) const {
  if (SwapsSides(orientation_)) {
    const int bandStart = written_ / kBandRows * kBandRows;
    return band_ + std::int64_t{y - bandStart} * width_ * kPixelBytes;
  }
  const int row = RowsUpsideDown(orientation_) ? height_ - 1 - y : y;
  return bits_ + row * bytesPerLine_;
}

void UprightWriter::Done(int rows) {
  if (SwapsSides(orientation_)) {
    const int bandEnd = BandEnd();
    if (rows >= bandEnd) {
      PlaceBand(bandEnd);
    }
  } else if (RowsMirrored(orientation_)) {
    for (int y = written_; y < rows; ++y) {
      ReversePixels(RowFor(y), width_);
    }
  }
  written_ = rows;
}

void UprightWriter::PlaceBand(int end) {
  const int start = written_ / kBandRows * kBandRows;
  const int rows = end - start;
  const std::int64_t bandLine = std::int64_t{width_} * kPixelBytes;
  // Stored row `start` lands in this upright column; the next rows step by `step`.
  const bool fromTheRight = RowsFromTheRight(orientation_);
  const std::int64_t firstColumn = fromTheRight ? height_ - 1 - start : start;
  const std::int64_t step = fromTheRight ? -kPixelBytes : kPixelBytes;
  const bool fromTheBottom = ColumnsFromTheBottom(orientation_);
  for (int x = 0; x < width_; ++x) {
    const int uprightRow = fromTheBottom ? width_ - 1 - x : x;
    std::uint8_t* to = bits_ + uprightRow * bytesPerLine_ + firstColumn * kPixelBytes;
    const std::uint8_t* from = band_ + std::int64_t{x} * kPixelBytes;
    for (int i = 0; i < rows; ++i, from += bandLine, to += step) {
      std::memcpy(to, from, kPixelBytes);
    }
  }
}

void UprightWriter::FillRest(std::uint8_t grey) {
  while (written_ < height_) {
    const int end = BandEnd();
    for (int y = written_; y < end; ++y) {
      std::memset(RowFor(y), grey, std::size_t{3} * static_cast<std::size_t>(width_));
    }
    Done(end);
  }
}

}  // namespace orvalo
