#pragma once

#include <QRgb>
#include <QSize>
#include <cstdint>
#include <span>

#include "platform/picture/Exif.h"

namespace orvalo {

class SrgbConversion;

// The stored columns of a picture that a destination uses: [first, first + count).
struct ColumnSpan {
  int first = 0;
  int count = 0;
};

// Where a picture reader puts the rows it decodes, as they come: the seam between
// every reader (JPEG, bitmap and the others) and what is made of their pixels (the
// whole upright picture, or only the samples the image boxes draw).
//
// A reader calls Begin once, then Row for stored rows in increasing order, each at
// most once, then End. Rows are 24-bit sRGB, 3 bytes a pixel (red, green, blue):
// a reader converts its file's colours, composes alpha over Background() and
// reduces deeper channels to 8 bits before handing a row on.
class PictureRows {
 public:
  virtual ~PictureRows() = default;

  // The colour a reader composes transparent pixels over.
  virtual QRgb Background() const = 0;

  // The picture's stored size (before any turn) and how it is turned upright. May
  // throw orvalo::Exception to refuse the picture; the reader then stops.
  virtual void Begin(QSize stored, Orientation orientation) = 0;

  // Whether stored row `y` is used. A reader that can pass over rows cheaply does
  // so for the rows not wanted; one that cannot may hand them on all the same.
  // Valid once Begin has returned.
  virtual bool Wants(int y) const = 0;

  // The stored columns used. A reader that can decode only some columns may
  // decode just these; Row's pixels start at Columns().first either way. Valid
  // once Begin has returned.
  virtual ColumnSpan Columns() const = 0;

  // The stored columns of Columns() that are read from the rows, in increasing
  // order; empty when every one of them may be. A reader that converts its rows'
  // colours may convert only these. Valid once Begin has returned.
  virtual std::span<const int> ColumnsRead() const { return {}; }

  // Stored row `y`: `pixels` points at column Columns().first and holds at least
  // Columns().count pixels. Valid only during the call.
  virtual void Row(int y, const std::uint8_t* pixels) = 0;

  // Every row the reader will give has been given. Rows never given (a file cut
  // short) are filled with `grey`.
  virtual void End(std::uint8_t grey) = 0;

  // Offered, once after Begin, by a reader whose rows' colours are to be converted
  // from its file's profile: true when the destination converts them itself with
  // `colour`, which lives until End has returned; the reader then gives its rows
  // unconverted. A whole picture converts faster on several threads, alongside
  // the decode, than row by row on the reader's.
  virtual bool TakeConversion(const SrgbConversion& /*colour*/) { return false; }
};

}  // namespace orvalo
