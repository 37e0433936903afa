#pragma once

#include <cstdint>
#include <span>

#include "platform/picture/PictureLimits.h"
#include "platform/picture/PictureRows.h"

namespace orvalo {

// Decodes the first frame of a GIF file held in memory (giflib) into `out`: the
// whole logical screen (grown to hold the frame if it does not), the frame placed
// at its offset, interlaced or not, with its own or the global colour table; the
// screen around it and the frame's transparent colour show out.Background().
//
// The frame's rows are decoded one at a time and handed on as they come; of an
// interlaced frame, whose rows come in four passes, the indexes of the rows and
// columns `out` wants are kept until the last pass.
//
// A file that is not GIF, has no frame or is above limits.maxPixels throws
// orvalo::Exception before out.Begin; one damaged or cut short before the first
// frame's last row throws once its rows reach the damage, after out.Begin.
void ReadGif(std::span<const std::uint8_t> file, PictureRows& out, const DecodeLimits& limits = {});

}  // namespace orvalo
