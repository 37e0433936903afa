// The CPU one slide-show tick costs (user and system time of the whole process:
// the tick, and the worker thread's decode of the next picture ahead of its tick),
// in every display mode on a 1920 x 1080 screen, against djpeg decoding the same
// file to /dev/null in the same run: the whole picture for the modes that sample
// all of it, the visible centre (djpeg -crop) for DefaultSize and PicInPic, which
// show only that of a picture that covers the screen. 24 and 100 megapixels.
//
//   bench_show_cpu [ticks]

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <QApplication>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/show/ShowBenchSupport.h"
#include "platform/app/Application.h"

extern char** environ;

namespace {

using namespace orvalo;

constexpr int kScreenW = 1920;
constexpr int kScreenH = 1080;

double CpuSeconds(const rusage& usage) {
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double ProcessCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return CpuSeconds(usage);
}

// The CPU seconds of one djpeg run with `args` before the file.
double DjpegCpuSeconds(const std::vector<std::string>& args, const std::string& file) {
  std::vector<std::string> all = {"djpeg"};
  all.insert(all.end(), args.begin(), args.end());
  all.insert(all.end(), {"-outfile", "/dev/null", file});
  std::vector<char*> argv;
  for (std::string& a : all) {
    argv.push_back(a.data());
  }
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, "djpeg", nullptr, nullptr, argv.data(), environ) != 0) {
    std::perror("djpeg");
    std::exit(2);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    (void)std::fprintf(stderr, "djpeg failed\n");
    std::exit(2);
  }
  return CpuSeconds(usage);
}

int RoundHalfEvenHalf(int screen, int picture) {
  // The left or top of a picture centred on the screen, as the show places it.
  const double value = screen * 0.5 - picture * 0.5;
  const double below = std::floor(value);
  const double fraction = value - below;
  return static_cast<int>(below) +
         ((fraction > 0.5 || (fraction == 0.5 && std::fmod(below, 2.0) != 0.0)) ? 1 : 0);
}

struct Mode {
  int code;
  const char* name;
  bool cropped;  // compared with djpeg of the visible centre
};

// `ticks` ticks of a show of `jpeg` (`widthPx` x `heightPx`) in `mode`, each
// followed by djpeg of the same file; true when the CPU ratio is within its limit.
bool ReportMode(const Mode& mode, const std::string& jpeg, int widthPx, int heightPx, int ticks) {
  bench::WriteSettings("Picdis=" + std::to_string(mode.code) + "\nColor=1\nWidth=800\nHeight=600\n",
                       {jpeg});
  std::unique_ptr<TForm1> form = bench::ShownSaver(kScreenW, kScreenH);
  std::vector<std::string> djpegArgs;
  if (mode.cropped) {
    const int left = -RoundHalfEvenHalf(kScreenW, widthPx);
    const int top = -RoundHalfEvenHalf(kScreenH, heightPx);
    djpegArgs = {"-crop", std::to_string(kScreenW) + "x" + std::to_string(kScreenH) + "+" +
                              std::to_string(left) + "+" + std::to_string(top)};
  }
  for (int i = 0; i < 2; ++i) {
    bench::WaitForTheNextPicture(*form);
    bench::TickUntilShown(*form);
  }
  bench::WaitForTheNextPicture(*form);
  double tickCpu = 0;
  double djpegCpu = 0;
  // Alternating, so that both meet the same machine.
  for (int i = 0; i < ticks; ++i) {
    const double before = ProcessCpuSeconds();
    bench::TickUntilShown(*form);
    bench::WaitForTheNextPicture(*form);
    tickCpu += ProcessCpuSeconds() - before;
    djpegCpu += DjpegCpuSeconds(djpegArgs, jpeg);
  }
  form.reset();
  const double ratio = tickCpu / djpegCpu;
  const double limit = mode.code == 3 ? 1.2 : mode.cropped ? 1.25 : 1.1;
  const bool within = ratio <= limit;
  std::printf(
      "%3.0f MP %-20s CPU per tick %8.1f ms, djpeg%s %8.1f ms  ratio %.3f (limit %.2f)  %s\n",
      widthPx * static_cast<double>(heightPx) / 1e6, mode.name, tickCpu / ticks * 1000,
      mode.cropped ? " -crop" : "", djpegCpu / ticks * 1000, ratio, limit, within ? "ok" : "OVER");
  return within;
}

}  // namespace

int main(int argc, char** argv) {
  const int ticks = argc > 1 ? std::atoi(argv[1]) : 11;
  const std::string dir = bench::BenchFolder("orvalo-bench-show-cpu");
  int qtArgc = 1;
  TApplication app(qtArgc, argv);
  const Mode modes[] = {{1, "StretchFull", false},
                        {2, "DefaultSize", true},
                        {3, "PicInPic", true},
                        {4, "Tiled", false},
                        {5, "CustomSize 800x600", false}};
  const int sizes[][2] = {{6000, 4000}, {12000, 8000}};
  bool ok = true;
  for (const auto& size : sizes) {
    const std::string jpeg =
        dir + "/photo-" + std::to_string(size[0]) + "x" + std::to_string(size[1]) + ".jpg";
    if (!bench::PhotoLike(size[0], size[1], 3).save(QString::fromStdString(jpeg), "JPG", 90)) {
      (void)std::fprintf(stderr, "cannot write %s\n", jpeg.c_str());
      return 2;
    }
    const double megapixels = size[0] * static_cast<double>(size[1]) / 1e6;
    std::printf("picture: %d x %d JPEG (%.0f MP), %.1f MB\n", size[0], size[1], megapixels,
                static_cast<double>(std::filesystem::file_size(jpeg)) / 1e6);
    for (const Mode& mode : modes) {
      ok = ReportMode(mode, jpeg, size[0], size[1], ticks) && ok;
    }
    std::filesystem::remove(jpeg);
  }
  std::filesystem::remove_all(dir);
  return ok ? 0 : 1;
}
