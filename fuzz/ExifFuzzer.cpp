// Fuzzes the Exif orientation reader and the thumbnail locator with the data of an
// APP1 marker. Whatever the data, the reader gives one of the eight orientations, the
// locator a range within the data, and both read only within it.

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>

#include "platform/picture/Exif.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto value = static_cast<int>(orvalo::ReadExifOrientation({data, size}));
  if (value < 1 || value > 8) {
    std::abort();
  }
  if (!orvalo::IsExifBlock({data, size}) && value != 1) {
    std::abort();
  }
  const std::span<const std::uint8_t> thumbnail = orvalo::FindExifThumbnail({data, size});
  if (!thumbnail.empty()) {
    if (!orvalo::IsExifBlock({data, size}) || thumbnail.data() < data ||
        thumbnail.data() + thumbnail.size() > data + size) {
      std::abort();
    }
    // Touch every byte, so that a range outside the data is seen by the sanitizers.
    volatile std::uint8_t sum = 0;
    for (const std::uint8_t b : thumbnail) {
      sum = static_cast<std::uint8_t>(sum + b);
    }
  }
  return 0;
}
