#pragma once

#include <QImage>
#include <cstdint>
#include <span>

#include "platform/picture/PictureLimits.h"

namespace orvalo {

// Decodes a whole JPEG file held in memory, at full size, into a 24-bit colour image
// (QImage::Format_RGB888): grey pictures in colour, CMYK and YCCK pictures converted
// (inverted CMYK when the file has an Adobe marker, as image editors write it).
//
// A header that cannot be read (including empty input), a picture above
// limits.maxPixels or a progressive file of more than limits.maxScans scans throws
// orvalo::Exception. Damage after the header does not: the picture comes out as far
// as the decoder got, the rest grey. The library prints nothing.
//
// The picture is decoded into `reuse` when NewPictureImage (PictureImage.h) can reuse it.
QImage DecodeJpeg(std::span<const std::uint8_t> file, const DecodeLimits& limits = {},
                  QImage reuse = {});

}  // namespace orvalo
