#pragma once

#include <cstdint>
#include <span>

#include "platform/picture/PictureLimits.h"
#include "platform/picture/PictureRows.h"

namespace orvalo {

// Decodes a WebP file held in memory (libwebp) into `out`: lossy or lossless, the
// first frame of an animation placed on its canvas, alpha composed over
// out.Background(). An ICCP chunk converts the colours to sRGB (ColorProfile.h); an
// EXIF chunk gives the orientation.
//
// Only the part of the frame that holds the rows and columns `out` wants is decoded
// (libwebp's cropping), so a picture shown at its own size on a smaller screen
// costs the screen's part of it. A lossy frame is decoded a band of rows at a
// time, its rows handed on as they come, so that it takes a band's memory however
// much of it is wanted; a lossless one is decoded whole (libwebp holds its whole
// picture: any pixel may repeat any before it).
//
// A file that is not WebP, or above limits.maxPixels, throws orvalo::Exception
// before out.Begin; one damaged or cut short throws, after out.Begin (and perhaps
// after some rows).
void ReadWebp(std::span<const std::uint8_t> file, PictureRows& out,
              const DecodeLimits& limits = {});

}  // namespace orvalo
