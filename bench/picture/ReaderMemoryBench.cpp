// The memory a show keeps between its loads once a large file has passed: loads as
// the show makes them (into what a box stretched over a 1920 x 1080 screen draws,
// the file's memory and the samples' kept from one load to the next), 10 of small
// pictures, one of a 166 MB PNG file, then 10 small ones again.
//
//   Resident memory after the last small load: at most 8 MiB above that after the
//   first ten, measured in the same run.
//
// And the peak resident memory of 10 such loads of five 24-megapixel files of each
// kind (JPEG, PNG, WebP, HEIC; each in a process of its own) against that of a
// process that loads nothing, plus 4 frames of the screen (32 MiB) and the file,
// and for HEIC the decoder's planes of the whole picture (3 bytes a pixel): for the
// record; the show's own figure with its window is bench_show_memory's.
// A HEIC grid of four small tiles on a canvas of 11000 x 12000: at most the empty
// process plus 4 frames.

#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QImage>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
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

// The process's peak resident memory (VmHWM), in bytes.
std::int64_t PeakBytes() {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == "VmHWM:") {
      std::int64_t kib = 0;
      status >> kib;
      return kib * 1024;
    }
  }
  return 0;
}

// Runs `work` in a child process and gives its peak resident memory.
template <typename Work>
std::int64_t PeakOf(Work work) {
  int pipes[2];
  if (pipe(pipes) != 0) {
    return 0;
  }
  const pid_t child = fork();
  if (child == 0) {
    close(pipes[0]);
    work();
    const std::int64_t peak = PeakBytes();
    (void)!write(pipes[1], &peak, sizeof peak);
    _exit(0);
  }
  close(pipes[1]);
  std::int64_t peak = 0;
  (void)!read(pipes[0], &peak, sizeof peak);
  close(pipes[0]);
  waitpid(child, nullptr, 0);
  return peak;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  orvalo::test::TempDir dir;
  // A PNG of noise, stored without compression: 7440 x 7440 pixels, 166 MB.
  {
    const QImage noise = orvalo::test::NoiseImage(7440);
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

  // Five 24 MP files of each kind, loaded twice over.
  {
    // Let go of before the processes start, which would hold it too.
    const QImage photo = orvalo::test::PhotoLikeImage(6000, 4000, 3);
    photo.save(QString::fromStdString(dir.File("24mp.png")), "PNG");
    orvalo::test::WriteBytes(dir.File("24mp.jpg"), orvalo::test::EncodeJpeg(photo));
    orvalo::test::WriteBytes(dir.File("24mp.webp"), orvalo::test::EncodeWebp(photo, false));
    if (!orvalo::test::Shell("heif-enc -q 80 '" + dir.File("24mp.png") + "' -o '" +
                             dir.File("24mp.heic") + "'")) {
      std::printf("heif-enc failed (is libheif-examples installed?)\n");
      return 1;
    }
  }
  const double frames = 4.0 * 1920 * 1080 * 4;
  const std::int64_t empty = PeakOf([&] { show(small[0]); });
  for (const char* kind : {"jpg", "png", "webp", "heic"}) {
    std::vector<std::string> files;
    for (int i = 0; i < 5; ++i) {
      files.push_back(dir.File("five" + std::to_string(i) + "." + kind));
      std::filesystem::copy_file(dir.File(std::string("24mp.") + kind), files.back(),
                                 std::filesystem::copy_options::overwrite_existing);
    }
    const double fileBytes =
        static_cast<double>(std::filesystem::file_size(dir.File(std::string("24mp.") + kind)));
    const std::int64_t peak = PeakOf([&] {
      for (int tick = 0; tick < 10; ++tick) {
        show(files[static_cast<std::size_t>(tick % 5)]);
      }
    });
    // A HEIF picture of one coded image is decoded whole by its decoder, into
    // planes of 1.5 bytes a pixel (4:2:0), which libheif would copy once more.
    const double planes = std::string(kind) == "heic" ? 3.0 * 6000 * 4000 : 0;
    const double limit = static_cast<double>(empty) + frames + fileBytes + planes;
    std::printf(
        "24 MP %-4s x 10: peak %.1f MiB vs empty %.1f + 4 frames %.1f + file %.1f%s = "
        "%.1f MiB  ratio %.2f\n",
        kind, static_cast<double>(peak) / kMiB, static_cast<double>(empty) / kMiB, frames / kMiB,
        fileBytes / kMiB,
        planes > 0 ? (" + decoder planes " + std::to_string(std::lround(planes / kMiB))).c_str()
                   : "",
        limit / kMiB, static_cast<double>(peak) / limit);
  }
  // A grid of four 64 x 64 tiles declaring a canvas of 11000 x 12000.
  std::vector<QImage> tiles;
  for (int i = 0; i < 4; ++i) {
    tiles.push_back(orvalo::test::PhotoLikeImage(64, 64, static_cast<std::uint32_t>(i)));
  }
  orvalo::test::WriteBytes(dir.File("canvas.heic"),
                           orvalo::test::HeifGridFile(tiles, 2, 2, QSize(11000, 12000)));
  const std::int64_t canvas = PeakOf([&] { show(dir.File("canvas.heic")); });
  const double canvasLimit = static_cast<double>(empty) + frames;
  const bool canvasOk = static_cast<double>(canvas) <= canvasLimit;
  std::printf(
      "%.0f-byte HEIC grid on 11000 x 12000: peak %.1f MiB vs empty %.1f + 4 frames "
      "%.1f = %.1f MiB  ratio %.2f (limit 1.00)  %s\n",
      static_cast<double>(std::filesystem::file_size(dir.File("canvas.heic"))),
      static_cast<double>(canvas) / kMiB, static_cast<double>(empty) / kMiB, frames / kMiB,
      canvasLimit / kMiB, static_cast<double>(canvas) / canvasLimit, canvasOk ? "ok" : "OVER");
  return ok && canvasOk ? 0 : 1;
}
