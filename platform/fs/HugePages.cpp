/*
 * Trims a memory range inward to whole 2 MiB pages and passes only that part to madvise.
 */
#include "platform/fs/HugePages.h"

#include <sys/mman.h>

#include <cstdint>

namespace orvalo {

void AdviseHugePages(void* start, std::size_t bytes) {
  constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;
  const std::size_t misaligned = reinterpret_cast<std::uintptr_t>(start) % kHugePageBytes;
  // A start 0.5 MiB past a boundary skips 1.5 MiB; of 4 MiB, one whole page then remains.
  const std::size_t skip = misaligned == 0 ? 0 : kHugePageBytes - misaligned;
  if (bytes < skip + kHugePageBytes) {
    return;
  }
  const std::size_t whole = (bytes - skip) / kHugePageBytes * kHugePageBytes;
  ::madvise(static_cast<std::uint8_t*>(start) + skip, whole, MADV_HUGEPAGE);
}

}  // namespace orvalo
