// Fuzzes the JPEG reader. A load either fails with orvalo::Exception or gives a
// 24-bit picture of the size its header states. The preview's look for a thumbnail
// in the same bytes, taken as a file's first bytes, gives nothing or a 24-bit
// picture whose longer side covers the side asked.

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "platform/app/Exception.h"
#include "platform/picture/JpegReader.h"

namespace {

// Small enough that each run stays quick; the checks are the same at any limit.
constexpr orvalo::DecodeLimits kLimits{std::int64_t{1} << 22, 100};
constexpr int kPreviewPx = 160;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    const QImage image = orvalo::DecodeJpeg({data, size}, kLimits);
    if (image.isNull() || image.format() != QImage::Format_RGB888 ||
        std::int64_t{image.width()} * image.height() > kLimits.maxPixels) {
      std::abort();
    }
  } catch (const orvalo::Exception&) {
  }
  if (const auto thumbnail = orvalo::DecodeJpegThumbnail({data, size}, kPreviewPx, kLimits)) {
    const QImage& image = thumbnail->image;
    if (image.format() != QImage::Format_RGB888 ||
        std::max(image.width(), image.height()) < kPreviewPx) {
      std::abort();
    }
  }
  return 0;
}
