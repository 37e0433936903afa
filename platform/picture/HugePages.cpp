/*
 * Advises the kernel to use huge pages for the whole 2 MiB blocks inside a range.
 */
#include "platform/picture/HugePages.h"

#include <sys/mman.h>

#include <cstdint>

namespace orvalo {

void AdviseHugePages(void* start, std::size_t bytes) {
  constexpr std::uintptr_t kHugePageBytes = std::uintptr_t{2} << 20;
  const auto from = reinterpret_cast<std::uintptr_t>(start);
  // Start rounds up, end down: 1 to 5 MiB gives 2 to 4 MiB.
  const std::uintptr_t first = (from + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
  const std::uintptr_t last = (from + bytes) & ~(kHugePageBytes - 1);
  if (last > first) {
    ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
  }
}

}  // namespace orvalo
