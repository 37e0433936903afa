#pragma once

#include <QSize>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/picture/Exif.h"

namespace orvalo {

// The size of the upright picture of a stored picture of `stored` size.
QSize UprightSize(QSize stored, Orientation orientation);

// Runs one piece of work at a time on a thread of its own, so that a decoder can
// fill its next band while the last one is turned.
class BandTurner {
 public:
  BandTurner();
  // Waits for the work in hand.
  ~BandTurner();
  BandTurner(const BandTurner&) = delete;
  BandTurner& operator=(const BandTurner&) = delete;

  // Waits until the work handed before is done, then hands on `work`.
  void Hand(std::function<void()> work);
  // Waits until the work in hand is done.
  void Wait();

 private:
  void Run();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::function<void()> work_;
  bool stop_ = false;
  std::thread thread_;
};

// Puts the rows of a stored picture, as a decoder gives them from the top, into the
// upright picture (24 bits per pixel, 3 bytes a pixel, rows `bytesPerLine` apart).
// Rows that stay rows from left to right are written in place; the others go
// through bands of kBandRows rows, which the caller provides: one, or two and a
// turner that places each band while the next is filled.
//
// Holds nothing with a destructor, so a decoder's error jump may skip it.
class UprightWriter {
 public:
  // A band of stored rows is placed at once; a multiple of 16, so that a decoder's
  // group of rows never spans two bands.
  static constexpr int kBandRows = 128;
  // Bytes of one band for a stored width, for `orientation` (its rows and one byte
  // to spare); 0 when it needs none.
  static std::size_t BandBytes(int storedWidth, Orientation orientation);

  UprightWriter(Orientation orientation, int storedWidth, int storedHeight, std::uint8_t* bits,
                std::int64_t bytesPerLine, std::uint8_t* band, std::uint8_t* secondBand = nullptr,
                BandTurner* turner = nullptr);

  // Where stored row `y` is to be written: storedWidth pixels. Rows are written in
  // order, from row Written() on, and at most to the end of the band that row
  // Written() is in (BandEnd()).
  std::uint8_t* RowFor(int y) const;
  int Written() const { return written_; }
  int BandEnd() const;
  // The stored rows before `rows` are complete: places them.
  void Done(int rows);
  // Fills the rows not yet written with one grey level and places them.
  void FillRest(std::uint8_t grey);
  // Waits until every row is in its place; call once all rows are done.
  void Finish();

 private:
  void PlaceBand(const std::uint8_t* band, int start, int end) const;
  void MirrorBand(const std::uint8_t* band, int start, int end) const;
  void TurnBand(const std::uint8_t* band, int start, int end) const;

  Orientation orientation_;
  int width_;
  int height_;
  std::uint8_t* bits_;
  std::int64_t bytesPerLine_;
  std::uint8_t* band_;
  std::uint8_t* secondBand_;
  BandTurner* turner_;
  int written_ = 0;
};

}  // namespace orvalo
