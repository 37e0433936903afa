/*
 * Turns bad pictures into exceptions and flattens transparent pixels for the readers; both checks
 * end in FailPicture, so a caller that gets control back has passed.
 */
#include "platform/picture/ReaderSupport.h"

#include "platform/app/Exception.h"

namespace orvalo {

void FailPicture(const char* kind, const std::string& why) {
  throw Exception(std::string(kind) + " image is not valid (" + why + ")");
}

void CheckPictureSize(const char* kind, std::int64_t width, std::int64_t height,
                      const DecodeLimits& limits) {
  if (width <= 0 || height <= 0) {
    FailPicture(kind, "no pixels");
  }
  // Divides the cap rather than multiplying the sides, which could overflow; height is above zero
  // by now.
  if (width > limits.maxPixels / height) {
    FailPicture(kind, "too many pixels");
  }
}

void CheckCancel(const char* kind, const DecodeLimits& limits) {
  if (limits.cancel != nullptr && limits.cancel->load(std::memory_order_relaxed)) {
    FailPicture(kind, "cancelled");
  }
}

void ComposeOver(const std::uint8_t* rgba, std::uint8_t* rgb, int pixels, QRgb background) {
  const unsigned back[3] = {static_cast<unsigned>(qRed(background)),
                            static_cast<unsigned>(qGreen(background)),
                            static_cast<unsigned>(qBlue(background))};
  for (int i = 0; i < pixels; ++i, rgba += 4, rgb += 3) {
    const unsigned a = rgba[3];
    for (int c = 0; c < 3; ++c) {
      // Adding 127 rounds to nearest: 201 at alpha 128 over black gives 25855 / 255 = 101, not
      // 100.
      rgb[c] = static_cast<std::uint8_t>((rgba[c] * a + back[c] * (255 - a) + 127) / 255);
    }
  }
}

}  // namespace orvalo
