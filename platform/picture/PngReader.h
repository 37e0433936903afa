#pragma once

#include <cstdint>
#include <span>

#include "platform/picture/PictureLimits.h"
#include "platform/picture/PictureRows.h"

namespace orvalo {

// Decodes a PNG file held in memory (libpng) into `out`, row by row from the top:
// every colour type and depth, palette and tRNS transparency and alpha composed over
// out.Background(), 16-bit channels rounded to 8, interlaced files too. An iCCP
// profile converts the colours to sRGB (ColorProfile.h); an eXIf chunk before the
// image data gives the orientation.
//
// A file that is not PNG, damaged anywhere (a bad checksum, data cut short) or
// above limits.maxPixels throws orvalo::Exception, also after out.Begin; the
// library prints nothing.
void ReadPng(std::span<const std::uint8_t> file, PictureRows& out, const DecodeLimits& limits = {});

}  // namespace orvalo
