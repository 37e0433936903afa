#pragma once

#include <cstdint>
#include <span>

namespace orvalo {

// How the rows of a JPEG picture as stored are to be turned to show it upright, as
// the Exif Orientation tag states it: where the stored picture's first row and first
// column belong on the upright picture. The values are the tag's.
enum class Orientation : std::uint8_t {
  AsStored = 1,     // first row at the top, first column on the left
  Mirrored = 2,     // top, right: mirrored left to right
  HalfTurn = 3,     // bottom, right: turned 180 degrees
  Flipped = 4,      // bottom, left: mirrored top to bottom
  Transposed = 5,   // left, top: mirrored along the main diagonal
  TurnRight = 6,    // right, top: turned 90 degrees clockwise
  Transversed = 7,  // right, bottom: mirrored along the other diagonal
  TurnLeft = 8,     // left, bottom: turned 90 degrees anticlockwise
};

// True for the four orientations whose upright picture has the stored height as
// its width.
constexpr bool SwapsSides(Orientation o) {
  return static_cast<int>(o) >= static_cast<int>(Orientation::Transposed);
}

// True when `app1` (the data of an APP1 marker, the bytes after its length field)
// is an Exif block: it begins with "Exif" and two zero bytes.
bool IsExifBlock(std::span<const std::uint8_t> app1);

// The orientation an Exif block states in tag 0x0112 of its first image directory,
// in either byte order, stored as one short or one long. Anything else gives AsStored:
// no Exif block, no such tag, a value outside 1 to 8, a tag of another type or count
// (a long of 0x00060000 is not 6), or data that is cut short or
// points outside the block. Reads nothing outside `app1` and follows no chain of
// directories, so no block can make it loop.
Orientation ReadExifOrientation(std::span<const std::uint8_t> app1);

// The same for Exif data as PNG's eXIf and WebP's EXIF chunks hold it: a TIFF
// header and its directories, with or without the "Exif" signature before them.
Orientation ReadTiffOrientation(std::span<const std::uint8_t> exif);

// The small JPEG picture cameras store in an Exif block: the bytes that tags 0x0201
// (offset from the TIFF header) and 0x0202 (length) of the second image directory
// state, the one the first directory's next-directory offset points at. Empty when
// there is none: no Exif block, no second directory, either tag missing or not one
// long (or short), a length of 0, or a directory or range that does not lie whole
// within the block. Reads at most those two directories, nothing outside `app1`, and
// does not look at the bytes it returns (whether they are a JPEG file is the
// decoder's to find out).
std::span<const std::uint8_t> FindExifThumbnail(std::span<const std::uint8_t> app1);

}  // namespace orvalo
