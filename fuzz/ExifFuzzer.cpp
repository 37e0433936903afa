// Fuzzes the Exif orientation reader with the data of an APP1 marker. Whatever the
// data, it gives one of the eight orientations and reads only within the data.

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "platform/picture/Exif.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto value = static_cast<int>(orvalo::ReadExifOrientation({data, size}));
  if (value < 1 || value > 8) {
    std::abort();
  }
  if (!orvalo::IsExifBlock({data, size}) && value != 1) {
    std::abort();
  }
  return 0;
}
