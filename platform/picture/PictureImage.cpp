#include "platform/picture/PictureImage.h"

#include <sys/mman.h>

#include <cstdint>

namespace orvalo {
namespace {

constexpr std::uintptr_t kHugePageBytes = std::uintptr_t{2} << 20;

// A large picture's memory is touched once, row after row, right after it is
// allocated. Backing it with huge pages where the system allows it saves most of
// the page faults, a large share of the time a big picture takes to load.
void AdviseHugePages(std::uint8_t* bits, qsizetype bytes) {
  const auto start = reinterpret_cast<std::uintptr_t>(bits);
  const std::uintptr_t first = (start + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
  const std::uintptr_t last = (start + static_cast<std::uintptr_t>(bytes)) & ~(kHugePageBytes - 1);
  if (last > first) {
    // Only advice: failing changes nothing.
    ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
  }
}

}  // namespace

QImage NewPictureImage(int width, int height, QImage reuse) {
  if (reuse.width() == width && reuse.height() == height &&
      reuse.format() == QImage::Format_RGB888 && reuse.isDetached()) {
    // Pages already touched: writing them again costs the kernel nothing.
    return reuse;
  }
  reuse = QImage();
  QImage image(width, height, QImage::Format_RGB888);
  if (!image.isNull() && image.sizeInBytes() >= static_cast<qsizetype>(4 * kHugePageBytes)) {
    AdviseHugePages(image.bits(), image.sizeInBytes());
  }
  return image;
}

}  // namespace orvalo
