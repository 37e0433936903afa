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
// A file that is not WebP, damaged, cut short or above limits.maxPixels throws
// orvalo::Exception before out.Begin.
void ReadWebp(std::span<const std::uint8_t> file, PictureRows& out,
              const DecodeLimits& limits = {});

}  // namespace orvalo
