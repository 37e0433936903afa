#pragma once

#include <cstdint>

#include "platform/app/Clock.h"

namespace orvalo {

// The pseudo-random generator shared by the picture and the sound choice.
class RandomDraw {
 public:
  // Seeds from the clock: the millisecond of the day, UTC.
  void Randomize(const Clock& clock) { RandSeed = clock.MillisecondsSinceMidnightUtc(); }

  // A number from 0 to n - 1: the seed steps as seed * 134775813 + 1 modulo 2^32,
  // and the result is the upper 32 bits of the 64-bit product seed * n.
  int Random(int n) {
    RandSeed = RandSeed * 134775813u + 1u;
    return static_cast<int>(
        (static_cast<std::uint64_t>(RandSeed) * static_cast<std::uint32_t>(n)) >> 32);
  }

  std::uint32_t RandSeed = 0;
};

}  // namespace orvalo
