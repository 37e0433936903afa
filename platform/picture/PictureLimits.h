#pragma once

#include <atomic>
#include <cstdint>

namespace orvalo {

// The largest picture either reader decodes: 2^27 pixels (134 megapixels, 384 MiB at
// 24 bits per pixel), enough for the largest camera pictures. Larger ones fail to load.
inline constexpr std::int64_t kMaxPicturePixels = std::int64_t{1} << 27;

// The most scans a progressive JPEG file may have before its load fails; real files
// have about ten, and each scan costs a pass over the whole picture.
inline constexpr int kMaxJpegScans = 100;

// Bounds on what one decode may cost. The defaults are the program's; the fuzz
// targets choose smaller ones to keep each run short.
struct DecodeLimits {
  std::int64_t maxPixels = kMaxPicturePixels;
  int maxScans = kMaxJpegScans;
  // When set, a JPEG decode stops soon after *cancel becomes true and throws: a load
  // nobody waits for any more gives its memory back at once.
  const std::atomic<bool>* cancel = nullptr;
};

}  // namespace orvalo
