#pragma once

#include <cstdint>
#include <random>

namespace orvalo {

// The random draws of the slide show: the picture choice at random and the sound
// choice both draw from the window's one generator.
class RandomDraw {
 public:
  virtual ~RandomDraw() = default;
  // A number from 0 to n - 1, each equally likely, independent of earlier draws;
  // n must be at least 1.
  virtual int Random(int n) = 0;
};

// One generator for the whole run, seeded once. Reseeding before every draw from a
// clock that ticks at precise intervals moves the seed by a nearly fixed step, and
// the draws then walk through the list almost in order; a generator seeded once
// from the system's entropy source does not.
class SeededRandomDraw final : public RandomDraw {
 public:
  // Seeded from std::random_device (getrandom on Linux).
  SeededRandomDraw();
  // The same seed gives the same draws.
  explicit SeededRandomDraw(std::uint64_t seed);

  int Random(int n) override;

 private:
  std::mt19937_64 engine_;
};

}  // namespace orvalo
