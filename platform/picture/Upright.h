#pragma once

#include <QSize>
#include <cstdint>

#include "platform/picture/Exif.h"

namespace orvalo {

// The size of the upright picture of a stored picture of `stored` size.
QSize UprightSize(QSize stored, Orientation orientation);

// Puts the rows of a stored picture, as a decoder gives them from the top, into the
// upright picture (24 bits per pixel, 3 bytes a pixel, rows `bytesPerLine` apart).
// Rows that keep their sides are written in place; the four that swap them go
// through a band of kBandRows rows, which the caller provides.
//
// Holds nothing with a destructor, so a decoder's error jump may skip it.
class UprightWriter {
 public:
  // A band of stored rows is turned at once; a multiple of 16, so that a decoder's
  // group of rows never spans two bands.
  static constexpr int kBandRows = 64;
  // Bytes of band the caller provides for a stored width, for `orientation`.
  static std::size_t BandBytes(int storedWidth, Orientation orientation);

  UprightWriter(Orientation orientation, int storedWidth, int storedHeight, std::uint8_t* bits,
                std::int64_t bytesPerLine, std::uint8_t* band);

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

 private:
  void PlaceBand(int end);

  Orientation orientation_;
  int width_;
  int height_;
  std::uint8_t* bits_;
  std::int64_t bytesPerLine_;
  std::uint8_t* band_;
  int written_ = 0;
};

}  // namespace orvalo
