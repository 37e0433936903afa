// Memory of the real program showing a listed folder whose links branch without
// looping: 24 levels, each folder holding a picture and two links to the next,
// 2^24 paths to the deepest folder and 25 pictures in all. The reference, in the
// same run, is a flat folder of the same 25 pictures (sizes of their own, as a
// folder of photographs has). Each list is shown in list order, one picture
// every 15 s (the shortest time), on a private 1920 x 1080 Xvfb; the program's
// VmRSS is read once a second, and the screen's middle, to see the show go on.
//
// The show's working set is whole by 2 s: the first picture comes at 1 s and the
// next is decoded ahead right after it, so both picture buffers, the file buffer
// and the frame are held from then on, and later ticks reuse them (the flat
// folder's VmRSS stays level from 2 s on). A walk that kept or gave more than
// the distinct files would grow after that. So the span measured is from 2 s to
// 2 s + `seconds`; it fails when the tree grows by more than 2 MiB over it, or by
// more than 0.5 MiB beyond the flat folder's growth.
//
//   bench_show_links [seconds]   (default 28: VmRSS at 2 s against 30 s)

#include <signal.h>

#include <QGuiApplication>
#include <QImage>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/show/ShowBenchSupport.h"
#include "bench/support/XServer.h"

namespace {

using namespace orvalo;
namespace fs = std::filesystem;

constexpr int kLevels = 24;
// The first picture comes 1 s after the start, the next 15 s later.
constexpr int kFirstSecond = 2;
constexpr int kTickSeconds = 15;
constexpr std::uint32_t kRootColor = 0x00ff00;
constexpr long kTreeLimitKb = 2048;
constexpr long kBeyondFlatLimitKb = 512;

struct Run {
  std::vector<long> residentKb;  // [s]: VmRSS s seconds after the start
  int picturesSeen = 0;          // changes of the screen's middle, the first picture's included
};

Run ShowFor(bench::XServer& x, const std::string& listed, int lastSecond) {
  bench::WriteSettings("Picdis=1\n", {listed});
  x.SetRootColor(kRootColor);
  const double started = bench::NowSeconds();
  const pid_t pid = bench::Spawn({ORVALO_PROGRAM, "/S"}, {"SDL_AUDIODRIVER=dummy"});
  Run run;
  run.residentKb.push_back(0);
  std::uint32_t shown = 0;  // the show's black window before its first picture
  for (int second = 1; second <= lastSecond; ++second) {
    const double wait = started + second - bench::NowSeconds();
    if (wait > 0) {
      usleep(static_cast<useconds_t>(wait * 1e6));
    }
    const long kb = bench::ResidentKb(pid);
    if (kb < 0) {
      (void)std::fprintf(stderr, "the show of %s ended before %d s\n", listed.c_str(), second);
      std::exit(2);
    }
    run.residentKb.push_back(kb);
    const std::uint32_t middle = x.Pixel(960, 540);
    if (middle != shown && middle != kRootColor) {
      shown = middle;
      ++run.picturesSeen;
    }
  }
  kill(pid, SIGTERM);
  bench::WaitStatus(pid);
  return run;
}

void PrintRun(const char* name, const Run& run) {
  std::printf("%s, VmRSS in MiB at:", name);
  const std::size_t last = run.residentKb.size() - 1;
  for (std::size_t second = 1; second <= last; second += second < 2 ? 1 : 4) {
    std::printf(" %zus %.2f", second, static_cast<double>(run.residentKb[second]) / 1024);
  }
  if ((last - 2) % 4 != 0) {
    std::printf(" %zus %.2f", last, static_cast<double>(run.residentKb[last]) / 1024);
  }
  std::printf("  (%d pictures seen)\n", run.picturesSeen);
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 28;
  if (seconds < 1) {
    (void)std::fprintf(stderr, "usage: bench_show_links [seconds]\n");
    return 2;
  }
  const std::string dir = bench::BenchFolder("orvalo-bench-show-links");
  int qtArgc = 1;
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication app(qtArgc, argv);  // the JPEG writer needs Qt's image plugins

  const std::string tree = dir + "/tree";
  const std::string flat = dir + "/flat";
  fs::create_directories(flat);
  for (int level = 0; level <= kLevels; ++level) {
    const std::string folder = tree + "/level" + std::to_string(level);
    fs::create_directories(folder);
    const std::string name = "/p" + std::to_string(level) + ".jpg";
    // Sizes of their own, as a folder of photographs has: 640 x 480 to 1600 x 1200.
    const int widthPx = 640 + 40 * level;
    if (!bench::PhotoLike(widthPx, widthPx * 3 / 4, static_cast<unsigned>(level))
             .save(QString::fromStdString(folder + name), "JPG", 90)) {
      (void)std::fprintf(stderr, "cannot write the pictures\n");
      return 2;
    }
    fs::copy_file(folder + name, flat + name);
    if (level < kLevels) {
      const std::string next = "../level" + std::to_string(level + 1);
      fs::create_symlink(next, folder + "/left");
      fs::create_symlink(next, folder + "/right");
    }
  }

  bench::XServer x(1920, 1080);
  const int lastSecond = kFirstSecond + seconds;
  const Run treeRun = ShowFor(x, tree + "/level0", lastSecond);
  const Run flatRun = ShowFor(x, flat, lastSecond);
  PrintRun("tree of links", treeRun);
  PrintRun("flat folder", flatRun);
  const int ticks = 1 + (lastSecond - kFirstSecond) / kTickSeconds;
  if (treeRun.picturesSeen < ticks || flatRun.picturesSeen < ticks) {
    (void)std::fprintf(stderr, "the show did not go on: fewer than %d pictures seen\n", ticks);
    return 2;
  }

  const auto growthKb = [&](const Run& run) {
    return run.residentKb[static_cast<std::size_t>(lastSecond)] -
           run.residentKb[static_cast<std::size_t>(kFirstSecond)];
  };
  const long treeKb = growthKb(treeRun);
  const long flatKb = growthKb(flatRun);
  const bool treeOk = treeKb <= kTreeLimitKb;
  const bool beyondOk = treeKb - flatKb <= kBeyondFlatLimitKb;
  std::printf("growth from %d s to %d s: tree %+ld KiB (limit %ld)  %s\n", kFirstSecond, lastSecond,
              treeKb, kTreeLimitKb, treeOk ? "ok" : "OVER");
  std::printf("tree's growth beyond the flat folder's (%+ld KiB): %+ld KiB (limit %ld)  %s\n",
              flatKb, treeKb - flatKb, kBeyondFlatLimitKb, beyondOk ? "ok" : "OVER");
  fs::remove_all(dir);
  return treeOk && beyondOk ? 0 : 1;
}
