#include "platform/picture/Upright.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Orientations whose rows are decoded into the band first.
bool UsesBand(Orientation o) {
  return SwapsSides(o) || RowsMirrored(o);
}

// Copies `bytes` bytes to the upright picture. The upright picture is far larger
// than the caches and each turned run is short, so ordinary stores would first read
// every line they write; streaming stores write whole lines without reading them.
void StreamOut(std::uint8_t* to, const std::uint8_t* from, std::size_t bytes) {
#if defined(__SSE2__)
  std::size_t head = (16 - (reinterpret_cast<std::uintptr_t>(to) & 15)) & 15;
  head = std::min(head, bytes);
  std::memcpy(to, from, head);
  to += head;
  from += head;
  bytes -= head;
  for (; bytes >= 16; bytes -= 16, to += 16, from += 16) {
    _mm_stream_si128(reinterpret_cast<__m128i*>(to),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(from)));
  }
#endif
  std::memcpy(to, from, bytes);
}

// Makes the streamed stores visible before the picture is handed on.
void EndStreaming() {
#if defined(__SSE2__)
  _mm_sfence();
#endif
}

}  // namespace

QSize UprightSize(QSize stored, Orientation orientation) {
  return SwapsSides(orientation) ? stored.transposed() : stored;
}

BandTurner::BandTurner() : thread_([this] { Run(); }) {}

BandTurner::~BandTurner() {
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !work_; });
    stop_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void BandTurner::Hand(std::function<void()> work) {
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !work_; });
    work_ = std::move(work);
  }
  changed_.notify_all();
}

void BandTurner::Wait() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return !work_; });
}

void BandTurner::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stop_ || work_; });
    if (!work_) {
      return;
    }
    // The work runs unlocked; Hand and Wait see it in hand until it is done.
    const std::function<void()> work = work_;
    lock.unlock();
    work();
    lock.lock();
    work_ = nullptr;
    changed_.notify_all();
  }
}

std::size_t UprightWriter::BandBytes(int storedWidth, Orientation orientation) {
  return UsesBand(orientation)
             ? std::size_t{kBandRows} * static_cast<std::size_t>(storedWidth) * kPixelBytes + 1
             : 0;
}

UprightWriter::UprightWriter(Orientation orientation, int storedWidth, int storedHeight,
                             std::uint8_t* bits, std::int64_t bytesPerLine, std::uint8_t* band,
                             std::uint8_t* secondBand, BandTurner* turner)
    : orientation_(orientation),
      width_(storedWidth),
      height_(storedHeight),
      bits_(bits),
      bytesPerLine_(bytesPerLine),
      band_(band),
      secondBand_(secondBand),
      turner_(secondBand != nullptr ? turner : nullptr) {}

int UprightWriter::BandEnd() const {
  if (!UsesBand(orientation_)) {
    return height_;
  }
  return std::min(height_, (written_ / kBandRows + 1) * kBandRows);
}

std::uint8_t* UprightWriter::RowFor(int y) const {
  if (UsesBand(orientation_)) {
    const int bandStart = written_ / kBandRows * kBandRows;
    return band_ + std::int64_t{y - bandStart} * width_ * kPixelBytes;
  }
  const int row = RowsUpsideDown(orientation_) ? height_ - 1 - y : y;
  return bits_ + row * bytesPerLine_;
}

void UprightWriter::Done(int rows) {
  if (UsesBand(orientation_)) {
    const int start = written_ / kBandRows * kBandRows;
    const int end = BandEnd();
    if (rows >= end) {
      if (turner_ != nullptr) {
        const std::uint8_t* full = band_;
        turner_->Hand([this, full, start, end] { PlaceBand(full, start, end); });
        std::swap(band_, secondBand_);
      } else {
        PlaceBand(band_, start, end);
      }
    }
  }
  written_ = rows;
}

void UprightWriter::Finish() {
  if (turner_ != nullptr) {
    turner_->Wait();
  }
}

void UprightWriter::PlaceBand(const std::uint8_t* band, int start, int end) const {
  if (SwapsSides(orientation_)) {
    TurnBand(band, start, end);
  } else {
    MirrorBand(band, start, end);
  }
  EndStreaming();
}

void UprightWriter::MirrorBand(const std::uint8_t* band, int start, int end) const {
  constexpr int kChunk = 256;
  std::uint8_t chunk[kChunk * kPixelBytes];
  for (int y = start; y < end; ++y) {
    const std::uint8_t* row = band + std::int64_t{y - start} * width_ * kPixelBytes;
    const int uprightRow = RowsUpsideDown(orientation_) ? height_ - 1 - y : y;
    std::uint8_t* to = bits_ + uprightRow * bytesPerLine_;
    for (int x0 = 0; x0 < width_; x0 += kChunk) {
      const int n = std::min(kChunk, width_ - x0);
      const std::uint8_t* from = row + std::int64_t{width_ - 1 - x0} * kPixelBytes;
      for (int i = 0; i < n; ++i, from -= kPixelBytes) {
        std::memcpy(chunk + i * kPixelBytes, from, kPixelBytes);
      }
      StreamOut(to + std::int64_t{x0} * kPixelBytes, chunk, std::size_t{kPixelBytes} * n);
    }
  }
}

void UprightWriter::TurnBand(const std::uint8_t* band, int start, int end) const {
  const int rows = end - start;
  const std::int64_t bandLine = std::int64_t{width_} * kPixelBytes;
  // The band's rows become a run of `rows` pixels on each upright row: from the
  // left at column `start`, or, last row first, ending at column height - 1 - start.
  const bool fromTheRight = RowsFromTheRight(orientation_);
  const std::int64_t firstColumn = fromTheRight ? height_ - end : start;
  const std::int64_t firstRow = fromTheRight ? std::int64_t{rows - 1} * bandLine : 0;
  const std::int64_t step = fromTheRight ? -bandLine : bandLine;
  const bool fromTheBottom = ColumnsFromTheBottom(orientation_);
  // Pixels are moved as 4-byte words, each spilling one byte into the next pixel's
  // place, which the next word then fills; the band and the run have a byte to spare.
  std::uint8_t run[kBandRows * kPixelBytes + 1];
  for (int x = 0; x < width_; ++x) {
    const std::uint8_t* from = band + firstRow + std::int64_t{x} * kPixelBytes;
    std::uint8_t* into = run;
    for (int i = 0; i < rows; ++i, from += step, into += kPixelBytes) {
      std::uint32_t word;
      std::memcpy(&word, from, sizeof word);
      std::memcpy(into, &word, sizeof word);
    }
    const int uprightRow = fromTheBottom ? width_ - 1 - x : x;
    StreamOut(bits_ + uprightRow * bytesPerLine_ + firstColumn * kPixelBytes, run,
              std::size_t{kPixelBytes} * rows);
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
