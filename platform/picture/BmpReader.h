#pragma once

#include <QImage>
#include <cstdint>
#include <span>

#include "platform/picture/PictureLimits.h"
#include "platform/picture/PictureRows.h"

namespace orvalo {

// Decodes a whole Windows bitmap file held in memory into a 24-bit image
// (QImage::Format_RGB888).
//
// Accepted: the signature "BM"; the 12-byte core header (3-byte palette entries) or
// any information header of 40 bytes or more; one plane; 1, 4, 8, 16, 24 or 32 bits
// per pixel; uncompressed, RLE8 (8 bits), RLE4 (4 bits) or bit fields (16 and 32 bits,
// masks after a 40-byte header or inside a longer one, each contiguous, scaled to
// 8 bits); rows bottom-up or top-down (negative height). Uncompressed 16 and 32 bits
// use the 5-5-5 and 8-8-8 layouts. A palette has biClrUsed entries (0: 2^bits), as
// many as lie before the pixel data; an index past it gives black. Pixels that a
// run-length image skips (delta, end of line, end of bitmap) take palette entry 0.
//
// Anything else, and any picture above limits.maxPixels, throws orvalo::Exception.
// Nothing is read outside `file`, and nothing is allocated that the file's size does
// not justify: uncompressed pixel data must lie within the file, and a run-length
// image may not have more than 255 pixels per two bytes of its data.
QImage DecodeBmp(std::span<const std::uint8_t> file, const DecodeLimits& limits = {});

class PictureFile;

// The same from an open file: the headers are read first, then uncompressed 24-bit
// pixel data straight into the image's rows, and any other pixel data into memory.
// A read that fails throws orvalo::Exception.
QImage ReadBmp(PictureFile& file, const DecodeLimits& limits = {});

// The same, the rows going to `rows` (PictureRows.h), as stored and not turned.
void ReadBmpRows(PictureFile& file, PictureRows& rows, const DecodeLimits& limits = {});

}  // namespace orvalo
