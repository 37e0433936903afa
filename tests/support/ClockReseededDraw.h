#pragma once

#include <cstdint>

#include "usave1/RandomDraw.h"

namespace orvalo::test {

// The draw the slide show had before it kept one generator per run, kept so that
// tests can script draws by hand: before every draw the seed is set to the time of
// day the test gives (milliseconds since midnight), then it steps as
// seed * 134775813 + 1 modulo 2^32, and the result is the upper 32 bits of the
// 64-bit product seed * n. Two draws at the same time give the same index.
class ClockReseededDraw final : public RandomDraw {
 public:
  explicit ClockReseededDraw(std::uint32_t ms = 0) : ms_(ms) {}

  void SetTime(std::uint32_t ms) { ms_ = ms; }

  int Random(int n) override {
    const std::uint32_t seed = ms_ * 134775813u + 1u;
    return static_cast<int>((static_cast<std::uint64_t>(seed) * static_cast<std::uint32_t>(n)) >>
                            32);
  }

 private:
  std::uint32_t ms_;
};

}  // namespace orvalo::test
