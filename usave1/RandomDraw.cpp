#include "usave1/RandomDraw.h"

#include <array>

namespace orvalo {

SeededRandomDraw::SeededRandomDraw() {
  // 256 bits from the entropy source, spread over the engine's state.
  std::random_device entropy;
  std::array<std::uint32_t, 8> words{};
  for (std::uint32_t& word : words) {
    word = entropy();
  }
  std::seed_seq seed(words.begin(), words.end());
  engine_.seed(seed);
}

SeededRandomDraw::SeededRandomDraw(std::uint64_t seed) : engine_(seed) {}

int SeededRandomDraw::Random(int n) {
  return std::uniform_int_distribution<int>(0, n - 1)(engine_);
}

}  // namespace orvalo
