// Fuzzes the JPEG reader. A load either fails with orvalo::Exception or gives a
// 24-bit picture of the size its header states. A load into the samples of a box
// that shows only the middle of the picture (so that rows are skipped and columns
// cropped) fails the same way or gives a sample of the part the box shows. The preview's look for a
// thumbnail in the same bytes, taken as a file's first bytes, gives nothing or a 24-bit picture
// whose longer side covers the side asked.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/fs/Exception.h"
#include "platform/picture/DrawnSample.h"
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
  try {
    orvalo::SampleMemory memory;
    const auto layout = [](QSize upright) {
      // Own size, a third of each side cut off at the top left, cut to 97 x 61.
      const QRect bounds(QPoint(-upright.width() / 3, -upright.height() / 3), upright);
      return std::vector<orvalo::DrawnBox>{{bounds, QRect(0, 0, 97, 61), false}};
    };
    orvalo::DrawnSampler sampler(layout, memory);
    orvalo::DecodeJpegRows({data, size}, sampler, kLimits);
    const QRect shown = orvalo::DrawnPart(layout(sampler.Upright())[0], sampler.Upright());
    const std::vector<orvalo::BoxDrawn> drawn = sampler.TakeDrawn();
    if (drawn.size() != 1 || drawn[0].image.image.size() != shown.size()) {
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
