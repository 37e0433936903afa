#pragma once

#include <cstdint>
#include <span>

#include "platform/picture/PictureLimits.h"
#include "platform/picture/PictureRows.h"

namespace orvalo {

// Decodes the primary picture of a HEIF file held in memory (libheif: HEIC, AVIF
// and the other kinds its decoders read) into `out`: turned, mirrored and cropped
// as the file's transforms say (so out.Begin is told the upright size, as stored),
// deeper channels reduced to 8 bits, alpha composed over out.Background(). An ICC
// colour profile converts the colours to sRGB (ColorProfile.h).
//
// A file that is not HEIF, damaged, cut short, coded in a way no installed decoder
// reads, or above limits.maxPixels throws orvalo::Exception before out.Begin.
void ReadHeif(std::span<const std::uint8_t> file, PictureRows& out,
              const DecodeLimits& limits = {});

}  // namespace orvalo
