// The run's random draws: in range, seeded once from the entropy source, and spread
// over the lists when drawn tick after tick as the slide show draws them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tests/support/ClockReseededDraw.h"
#include "usave1/PictureChoice.h"
#include "usave1/RandomDraw.h"
#include "usave1/SaverSound.h"

namespace orvalo {
namespace {

using test::ClockReseededDraw;

TEST(SeededRandomDrawTest, EveryDrawIsInRange) {
  SeededRandomDraw random(7);
  for (const int n : {1, 2, 3, 5, 200}) {
    SCOPED_TRACE(n);
    for (int i = 0; i < 2000; ++i) {
      const int r = random.Random(n);
      ASSERT_GE(r, 0);
      ASSERT_LT(r, n);
    }
  }
}

std::vector<int> DrawSequence(RandomDraw& random, int count, int n) {
  std::vector<int> draws;
  for (int i = 0; i < count; ++i) {
    draws.push_back(random.Random(n));
  }
  return draws;
}

TEST(SeededRandomDrawTest, TwoRunsSeededFromTheEntropySourceDrawDifferently) {
  // A seed from the clock or a constant would make two runs started together
  // draw alike; 64 equal draws over 200 from independent seeds have odds 200^-64.
  SeededRandomDraw first;
  SeededRandomDraw second;
  EXPECT_NE(DrawSequence(first, 64, 200), DrawSequence(second, 64, 200));
  // A given seed repeats its draws.
  SeededRandomDraw again(42);
  SeededRandomDraw sameSeed(42);
  EXPECT_EQ(DrawSequence(again, 64, 200), DrawSequence(sameSeed, 64, 200));
}

// Pearson's statistic of `counts` against equal counts in every cell.
double ChiSquare(const std::vector<int>& counts) {
  double total = 0;
  for (const int c : counts) {
    total += c;
  }
  const double expected = total / static_cast<double>(counts.size());
  double statistic = 0;
  for (const int c : counts) {
    statistic += (c - expected) * (c - expected) / expected;
  }
  return statistic;
}

// The value that a chi-square statistic of `cells` - 1 degrees of freedom exceeds
// with odds of about one in a million (Wilson and Hilferty's approximation, z =
// 4.75): a generator that draws evenly never fails it in practice.
double OneInAMillionBound(std::size_t cells) {
  const double k = static_cast<double>(cells) - 1;
  const double z = 4.75;
  return k * std::pow(1 - 2 / (9 * k) + z * std::sqrt(2 / (9 * k)), 3);
}

// What the picture and sound choices drew over a run of ticks.
struct Draws {
  std::vector<int> pictures;  // PicPos of every tick, 1-based
  std::vector<int> sounds;    // WavPos of every tick, 1-based
};

// `ticks` ticks of a show at random with `picCount` pictures and `wavCount`
// sounds, through the picture choice and the sound choice as every tick makes
// them; `beforeTick` runs first at every tick.
Draws RunTicks(RandomDraw& random, int picCount, int wavCount, int ticks,
               const std::function<void()>& beforeTick) {
  SaverState state;
  state.InOrder = false;
  state.PicCount = picCount;
  state.SoundOn = true;
  state.WavCount = wavCount;
  for (int i = 1; i <= wavCount; ++i) {
    state.WavList.Add("/s" + std::to_string(i) + ".wav");
  }
  Draws run;
  for (int tick = 0; tick < ticks; ++tick) {
    beforeTick();
    ChoosePicPos(state, random);
    PickNextSound(state, random);
    run.pictures.push_back(state.PicPos);
    run.sounds.push_back(state.WavPos);
    EXPECT_EQ(state.CurWav, state.WavList[static_cast<std::size_t>(state.WavPos)]);
  }
  return run;
}

// How the draws of one run fall short of an even spread.
struct Spread {
  bool everyPictureShown = true;
  bool everySoundPlayed = true;
  double pictureSteps = 0;  // chi-square of the steps from one picture to the next
  double soundSteps = 0;    // likewise for the sounds
  double pairs = 0;         // chi-square of the (picture, sound) pairs of a tick
  double pictureBound = 0;
  double soundBound = 0;
  double pairBound = 0;

  bool Even() const {
    return everyPictureShown && everySoundPlayed && pictureSteps < pictureBound &&
           soundSteps < soundBound && pairs < pairBound;
  }
};

Spread SpreadOf(const Draws& run, int picCount, int wavCount) {
  const auto steps = [](const std::vector<int>& positions, int n) {
    // The step from one position to the next, modulo n: even for independent
    // draws, piled up on a few values for draws that walk through the list.
    std::vector<int> counts(static_cast<std::size_t>(n), 0);
    for (std::size_t i = 1; i < positions.size(); ++i) {
      ++counts[static_cast<std::size_t>((positions[i] - positions[i - 1] + n) % n)];
    }
    return counts;
  };
  const auto shown = [](const std::vector<int>& positions, int n) {
    std::vector<bool> seen(static_cast<std::size_t>(n) + 1, false);
    for (const int p : positions) {
      seen[static_cast<std::size_t>(p)] = true;
    }
    for (int i = 1; i <= n; ++i) {
      if (!seen[static_cast<std::size_t>(i)]) {
        return false;
      }
    }
    return true;
  };
  std::vector<int> pairCounts(static_cast<std::size_t>(picCount * wavCount), 0);
  for (std::size_t i = 0; i < run.pictures.size(); ++i) {
    ++pairCounts[static_cast<std::size_t>((run.pictures[i] - 1) * wavCount + run.sounds[i] - 1)];
  }
  Spread spread;
  spread.everyPictureShown = shown(run.pictures, picCount);
  spread.everySoundPlayed = shown(run.sounds, wavCount);
  spread.pictureSteps = ChiSquare(steps(run.pictures, picCount));
  spread.soundSteps = ChiSquare(steps(run.sounds, wavCount));
  spread.pairs = ChiSquare(pairCounts);
  spread.pictureBound = OneInAMillionBound(static_cast<std::size_t>(picCount));
  spread.soundBound = OneInAMillionBound(static_cast<std::size_t>(wavCount));
  spread.pairBound = OneInAMillionBound(pairCounts.size());
  return spread;
}

std::string Describe(const Spread& s) {
  return "picture steps " + std::to_string(s.pictureSteps) + " (bound " +
         std::to_string(s.pictureBound) + "), sound steps " + std::to_string(s.soundSteps) +
         " (bound " + std::to_string(s.soundBound) + "), pairs " + std::to_string(s.pairs) +
         " (bound " + std::to_string(s.pairBound) + "), every picture " +
         (s.everyPictureShown ? "yes" : "no") + ", every sound " +
         (s.everySoundPlayed ? "yes" : "no");
}

struct ShowCase {
  int picCount;
  int wavCount;
  int delayMs;
};
// Equal lists (whose picture and sound of a tick are the same entry when both draws
// come from one reseeding), lists of different sizes either way round, and a full
// picture list; each at one of the four delays.
const ShowCase kShows[] = {
    {5, 5, 45000}, {3, 7, 15000}, {7, 3, 30000}, {2, 5, 60000}, {200, 5, 15000},
};
constexpr int kTicks = 20000;

TEST(RandomDrawSpreadTest, TheRunsGeneratorSpreadsPicturesAndSoundsEvenly) {
  for (const ShowCase& show : kShows) {
    for (const std::uint64_t seed : {1u, 2u, 3u}) {
      SCOPED_TRACE(testing::Message()
                   << show.picCount << " pictures, " << show.wavCount << " sounds, seed " << seed);
      SeededRandomDraw random(seed);
      const Draws run = RunTicks(random, show.picCount, show.wavCount, kTicks, [] {});
      const Spread spread = SpreadOf(run, show.picCount, show.wavCount);
      EXPECT_TRUE(spread.Even()) << Describe(spread);
    }
    SCOPED_TRACE(testing::Message() << show.picCount << " pictures, " << show.wavCount
                                    << " sounds, seeded from the entropy source");
    SeededRandomDraw random;
    const Draws run = RunTicks(random, show.picCount, show.wavCount, kTicks, [] {});
    const Spread spread = SpreadOf(run, show.picCount, show.wavCount);
    EXPECT_TRUE(spread.Even()) << Describe(spread);
  }
}

TEST(RandomDrawSpreadTest, AGeneratorReseededFromThePreciseTicksFailsTheSameMeasure) {
  // The measure above is only worth its bounds if it catches the walk that a
  // reseeding from the millisecond clock gives: ticks a delay apart, a millisecond
  // or two late or early, as a precise timer fires them.
  for (const ShowCase& show : kShows) {
    SCOPED_TRACE(testing::Message() << show.picCount << " pictures, " << show.wavCount
                                    << " sounds, " << show.delayMs << " ms");
    ClockReseededDraw random;
    std::mt19937 jitter(11);
    std::int64_t nowMs = 37000000;
    const Draws run = RunTicks(random, show.picCount, show.wavCount, kTicks, [&] {
      nowMs = (nowMs + show.delayMs + std::uniform_int_distribution<int>(-2, 2)(jitter)) % 86400000;
      random.SetTime(static_cast<std::uint32_t>(nowMs));
    });
    const Spread spread = SpreadOf(run, show.picCount, show.wavCount);
    EXPECT_FALSE(spread.Even()) << Describe(spread);
    // Each failure on its own: the picture and the sound of one tick are tied, and
    // the sounds walk through their list.
    EXPECT_GT(spread.pairs, spread.pairBound);
    EXPECT_GT(spread.soundSteps, spread.soundBound) << Describe(spread);
  }
}

}  // namespace
}  // namespace orvalo
