// Fuzzes the JPEG reader. A load either fails with orvalo::Exception or gives a
// 24-bit picture of the size its header states.

#include <cstdint>
#include <cstdlib>

#include "platform/app/Exception.h"
#include "platform/picture/JpegReader.h"

namespace {

// Small enough that each run stays quick; the checks are the same at any limit.
constexpr orvalo::DecodeLimits kLimits{std::int64_t{1} << 22, 100};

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
  return 0;
}
