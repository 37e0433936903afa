// The memory a show keeps between its loads once a large file has passed: loads as
// the show makes them (into what a box stretched over a 1920 x 1080 screen draws,
// the file's memory and the samples' kept from one load to the next), 10 of small
// pictures, one of a 166 MB PNG file, then 10 small ones again.
//
//   Resident memory after the last small load: at most 8 MiB above that after the
//   first ten, measured in the same run.

#include <QCoreApplication>
#include <QImage>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/fs/FileBytes.h"
#include "platform/picture/DrawnSample.h"
#include "platform/picture/Picture.h"
#include "tests/picture/PictureFixtures.h"
#include "tests/support/TempDir.h"

namespace {

// The process's resident memory, in bytes.
std::int64_t ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  std::int64_t pages = 0;
  std::int64_t resident = 0;
  statm >> pages >> resident;
  return resident * 4096;
}

constexpr double kMiB = 1 << 20;

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  orvalo::test::TempDir dir;
  // A PNG of noise, stored without compression: 7440 x 7440 pixels, 166 MB.
  {
    QImage noise(7440, 7440, QImage::Format_RGB888);
    std::uint32_t state = 12345;
    for (int y = 0; y < noise.height(); ++y) {
      auto* line = reinterpret_cast<std::uint32_t*>(noise.scanLine(y));
      for (int i = 0; i < noise.width() * 3 / 4; ++i) {
        state = state * 1664525u + 1013904223u;
        line[i] = state;
      }
    }
    if (!noise.save(QString::fromStdString(dir.File("large.png")), "PNG", 100)) {
      std::printf("could not write the large PNG\n");
      return 1;
    }
  }
  std::vector<std::string> small;
  for (int i = 0; i < 10; ++i) {
    small.push_back(dir.File("small" + std::to_string(i) + ".jpg"));
    orvalo::test::PhotoLikeImage(64 + i, 48 + i, static_cast<std::uint32_t>(i))
        .save(QString::fromStdString(small.back()), "JPG");
  }
  std::ifstream large(dir.File("large.png"), std::ios::ate | std::ios::binary);
  const auto largeBytes = static_cast<double>(large.tellg());

  orvalo::SampleMemory samples;
  orvalo::FileBytes fileMemory;
  std::size_t drawn = 0;
  const auto show = [&](const std::string& path) {
    orvalo::DrawnSampler sampler(
        [](QSize) {
          const QRect screen(0, 0, 1920, 1080);
          return std::vector<orvalo::DrawnBox>{{screen, screen, true}};
        },
        samples);
    orvalo::LoadPictureRows(path, sampler, fileMemory);
    drawn += sampler.TakeDrawn().size();
  };
  for (const std::string& path : small) {
    show(path);
  }
  const std::int64_t before = ResidentBytes();
  show(dir.File("large.png"));
  const std::int64_t during = ResidentBytes();
  for (const std::string& path : small) {
    show(path);
  }
  const std::int64_t after = ResidentBytes();
  const double grown = static_cast<double>(after - before) / kMiB;
  const bool ok = grown <= 8 && drawn == 21;
  std::printf(
      "resident after 10 small pictures %.1f MiB, after the %.0f MB PNG %.1f MiB, "
      "after 10 more small ones %.1f MiB: %+.1f MiB (limit 8)  %s\n",
      static_cast<double>(before) / kMiB, largeBytes / 1e6, static_cast<double>(during) / kMiB,
      static_cast<double>(after) / kMiB, grown, ok ? "ok" : "OVER");
  return ok ? 0 : 1;
}
