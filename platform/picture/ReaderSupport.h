#pragma once

#include <QRgb>
#include <cstdint>
#include <string>

#include "platform/picture/PictureLimits.h"

namespace orvalo {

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

}  // namespace orvalo
