#pragma once

#include <QRgb>
#include <cstdint>
#include <string>

#include "platform/picture/PictureLimits.h"
#include "platform/picture/PictureRows.h"

namespace orvalo {

class SrgbConversion;

// What the readers of PictureRows (PngReader.h, WebpReader.h, HeifReader.h,
// GifReader.h) share.

// Throws orvalo::Exception "<kind> image is not valid (<why>)".
[[noreturn]] void FailPicture(const char* kind, const std::string& why);

// Throws as FailPicture does for a picture without pixels, or one above
// limits.maxPixels.
void CheckPictureSize(const char* kind, std::int64_t width, std::int64_t height,
                      const DecodeLimits& limits);

// Throws as FailPicture does once the load is cancelled (DecodeLimits::cancel).
void CheckCancel(const char* kind, const DecodeLimits& limits);

// Writes `pixels` pixels of 4 bytes (red, green, blue, alpha; not premultiplied) as
// 3 bytes each, composed over `background`. `rgb` may be `rgba` itself.
void ComposeOver(const std::uint8_t* rgba, std::uint8_t* rgb, int pixels, QRgb background);

// Hands row `y` of a decoded picture on to `out`, when it wants it: the columns it
// asks for, composed over its background when `alpha` (`row` then holds 4 bytes a
// pixel, else 3) and converted by `colour`. A writable row is converted in place;
// a read-only one is copied first, only when there is a conversion. `scratch`
// holds 3 bytes for each column asked for, and is used only when composing or
// copying (it may be null for an opaque writable row).
void DeliverRow(PictureRows& out, int y, std::uint8_t* row, bool alpha,
                const SrgbConversion& colour, std::uint8_t* scratch);
void DeliverRow(PictureRows& out, int y, const std::uint8_t* row, bool alpha,
                const SrgbConversion& colour, std::uint8_t* scratch);

// The conversion a reader applies to the rows it gives `out`, once out.Begin has
// returned: `colour`, or none when `out` takes the conversion over
// (PictureRows::TakeConversion).
const SrgbConversion& RowConversion(PictureRows& out, const SrgbConversion& colour);

}  // namespace orvalo
