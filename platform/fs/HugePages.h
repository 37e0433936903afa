#pragma once

#include <cstddef>

namespace orvalo {

// Memory of at least this size that is written whole right after it is allocated
// (a decoded picture, a file read, a progressive file's coefficients) is worth
// backing with huge pages.
inline constexpr std::size_t kHugePagesFromBytes = std::size_t{8} << 20;

// Asks the system to back the whole 2 MiB pages within [start, start + bytes) with
// huge pages where it allows that (transparent huge pages on "madvise" or "always").
// That saves most of the page faults as the memory is first written, and most of
// the work of giving it back, a large share of the time a big picture takes to load
// and of the time a run takes to end during a load. Only advice: failing changes
// nothing.
void AdviseHugePages(void* start, std::size_t bytes);

}  // namespace orvalo
