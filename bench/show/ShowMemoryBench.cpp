// Memory of the slide show. Each figure comes from a fresh process (this program
// run again with "--child ..."):
//  - 2,000 ticks in every display mode over 10 small pictures, two of them broken:
//    resident memory after the last tick against that after the first two cycles
//    of 10 ticks (at most 5% more), and the number of open files (unchanged). Two:
//    the next picture is decoded ahead, and PicInPic samples a backdrop only behind
//    a picture that leaves it showing, so the memory a tick needs is all made only
//    once every picture has followed the one before it, the last the first too;
//  - the peak resident memory (VmHWM) over 10 ticks with five different
//    24-megapixel JPEG pictures on a 1920 x 1080 screen: every mode against an
//    empty show plus the screen frames it holds and the largest file's bytes.
//    That is three frames (the window's backing store is in the empty show's):
//    the one shown and the one being made, and in PicInPic the next backdrop as
//    well, since a picture that covers the screen hides the backdrop behind it,
//    which is then let go of, and the next backdrop goes as soon as the next
//    picture's size shows that it covers that too. With five progressive files,
//    StretchFull against the baseline files' peak plus their coefficients: 2 bytes
//    each, 1.5 a pixel with the colours at half resolution each way, as these
//    files store them. A process
//    that only decodes one such picture whole is measured beside it for the record.
//    Every mode's peak is also held against feh's, run in the same way on an X
//    server of the same size: full screen, the same five files twice, one after
//    the other (skipped, and said so, where feh is not installed).
//
//   bench_show_memory [ticks]

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QImageWriter>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/show/ShowBenchSupport.h"
#include "bench/support/XServer.h"
#include "platform/app/Application.h"
#include "platform/picture/Picture.h"

extern char** environ;

namespace {

using namespace orvalo;

constexpr int kBigWidthPx = 6000;
constexpr int kBigHeightPx = 4000;

void Tick(TForm1& form) {
  bench::TickUntilShown(form);
  // The next picture is decoded ahead meanwhile, its file open while it is read.
  bench::WaitForTheNextPicture(form);
}

// The ticks after which the cycle's memory is first measured: two cycles of the list.
constexpr int kFirstTicks = 20;

// Prints "rssFirstKb rssLastKb filesFirst filesLast".
int CycleChild(int mode, int ticks) {
  const std::string dir = bench::BenchFolder("orvalo-bench-show-cycle");
  int argc = 1;
  char name[] = "bench_show_memory";
  char* argv[] = {name, nullptr};
  TApplication app(argc, argv);
  std::vector<std::string> pictures;
  const int sizes[][2] = {{320, 240}, {200, 150}, {640, 480}, {48, 32}};
  for (int i = 0; i < 8; ++i) {
    const bool bmp = i % 2 == 0;
    const std::string path = dir + "/p" + std::to_string(i) + (bmp ? ".bmp" : ".jpg");
    bench::PhotoLike(sizes[i % 4][0], sizes[i % 4][1], static_cast<unsigned>(i))
        .save(QString::fromStdString(path), bmp ? "BMP" : "JPG", bmp ? -1 : 90);
    pictures.push_back(path);
  }
  bench::WriteText(dir + "/broken.bmp", "BM and nothing a reader can use");
  bench::WriteText(dir + "/empty.jpg", "");
  pictures.insert(pictures.begin() + 3, dir + "/broken.bmp");
  pictures.push_back(dir + "/empty.jpg");
  bench::WriteSettings("Picdis=" + std::to_string(mode) + "\nColor=1\nWidth=300\nHeight=200\n",
                       pictures);
  std::unique_ptr<TForm1> form = bench::ShownSaver(1024, 768);
  for (int i = 0; i < kFirstTicks; ++i) {
    Tick(*form);
  }
  const long rssFirst = bench::StatusKb("VmRSS");
  const int filesFirst = bench::OpenFileCount();
  for (int i = kFirstTicks; i < ticks; ++i) {
    Tick(*form);
  }
  const long rssLast = bench::StatusKb("VmRSS");
  const int filesLast = bench::OpenFileCount();
  form.reset();
  std::filesystem::remove_all(dir);
  std::printf("%ld %ld %d %d\n", rssFirst, rssLast, filesFirst, filesLast);
  return 0;
}

// Prints VmHWM in KiB after 10 ticks of display mode `kind` ("1" to "5") over the
// pictures `jpegs`, or of a show with nothing to show ("empty"), or of one decode
// alone ("decode-one").
int PeakChild(const std::string& kind, const std::vector<std::string>& jpegs) {
  const std::string dir = bench::BenchFolder("orvalo-bench-show-peak");
  int argc = 1;
  char name[] = "bench_show_memory";
  char* argv[] = {name, nullptr};
  TApplication app(argc, argv);
  if (kind == "decode-one") {
    TPicture picture;
    picture.LoadFromFile(jpegs.front());
  } else if (kind == "empty") {
    bench::WriteSettings("Picdis=1\n", {});
    std::unique_ptr<TForm1> form = bench::ShownSaver(1920, 1080);
    QApplication::processEvents();
  } else {
    bench::WriteSettings("Picdis=" + kind + "\nColor=1\nWidth=1500\nHeight=1000\n", jpegs);
    std::unique_ptr<TForm1> form = bench::ShownSaver(1920, 1080);
    for (int i = 0; i < 10; ++i) {
      Tick(*form);
    }
  }
  std::printf("%ld\n", bench::StatusKb("VmHWM"));
  std::filesystem::remove_all(dir);
  return 0;
}

std::string SelfPath() {
  std::vector<char> path(4096);
  const ssize_t length = readlink("/proc/self/exe", path.data(), path.size() - 1);
  return std::string(path.data(), length > 0 ? static_cast<std::size_t>(length) : 0);
}

// Runs this program with `args` and gives what it printed.
std::string RunChild(const std::vector<std::string>& args) {
  int fds[2];
  if (pipe(fds) != 0) {
    std::perror("pipe");
    std::exit(2);
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  const std::string self = SelfPath();
  std::vector<char*> argv = {const_cast<char*>(self.c_str())};
  for (const std::string& a : args) {
    argv.push_back(const_cast<char*>(a.c_str()));
  }
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
    std::perror("posix_spawn");
    std::exit(2);
  }
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  std::string out;
  char buffer[256];
  ssize_t n = 0;
  while ((n = read(fds[0], buffer, sizeof buffer)) > 0) {
    out.append(buffer, static_cast<std::size_t>(n));
  }
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    (void)std::fprintf(stderr, "child %s failed\n", args[1].c_str());
    std::exit(2);
  }
  return out;
}

// The peak resident memory in KiB of feh showing `jpegs` full screen, each twice
// in turn, on a private X server of 1920 x 1080; 0 where feh cannot be run.
double FehPeakKb(const std::vector<std::string>& jpegs) {
  if (std::system("command -v feh >/dev/null 2>&1") != 0) {
    return 0;
  }
  const bench::XServer server(1920, 1080);
  std::vector<std::string> args = {
      "feh", "--fullscreen", "--hide-pointer", "--on-last-slide", "quit", "--slideshow-delay",
      "0.1"};
  for (int round = 0; round < 2; ++round) {
    args.insert(args.end(), jpegs.begin(), jpegs.end());
  }
  const pid_t pid = bench::Spawn(args);
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    (void)std::fprintf(stderr, "feh failed\n");
    std::exit(2);
  }
  return static_cast<double>(usage.ru_maxrss);
}

bool ReportRatio(const char* name, double subject, double reference, const char* unit,
                 double limit) {
  const double ratio = reference > 0 ? subject / reference : 0;
  const bool ok = ratio <= limit;
  std::printf("%-58s %9.1f %s vs %9.1f %s  ratio %.3f (limit %.2f)  %s\n", name, subject, unit,
              reference, unit, ratio, limit, ok ? "ok" : "OVER");
  return ok;
}

const char* const kModeNames[] = {"",         "StretchFull", "DefaultSize",
                                  "PicInPic", "Tiled",       "CustomSize"};

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 4 && std::string(argv[1]) == "--child" && std::string(argv[2]) == "cycle") {
    return CycleChild(std::atoi(argv[3]), argc > 4 ? std::atoi(argv[4]) : 2000);
  }
  if (argc >= 5 && std::string(argv[1]) == "--child" && std::string(argv[2]) == "peak") {
    return PeakChild(argv[3], std::vector<std::string>(argv + 4, argv + argc));
  }
  const std::string ticks = argc > 1 ? argv[1] : "2000";
  const std::string dir = bench::BenchFolder("orvalo-bench-show-memory");
  bool ok = true;
  for (int mode = 1; mode <= 5; ++mode) {
    long rssFirst = 0;
    long rssLast = 0;
    int filesFirst = 0;
    int filesLast = 0;
    const std::string out = RunChild({"--child", "cycle", std::to_string(mode), ticks});
    if (std::sscanf(out.c_str(), "%ld %ld %d %d", &rssFirst, &rssLast, &filesFirst, &filesLast) !=
        4) {
      (void)std::fprintf(stderr, "unreadable child output: %s\n", out.c_str());
      return 2;
    }
    const std::string name =
        std::string(kModeNames[mode]) + ": RSS after " + ticks + " ticks / after the first 20";
    ok = ReportRatio(name.c_str(), rssLast / 1024.0, rssFirst / 1024.0, "MiB", 1.05) && ok;
    const bool filesOk = filesLast == filesFirst;
    std::printf("%-58s %9d vs %9d  %s\n",
                (std::string(kModeNames[mode]) + ": open files after / after the first 20").c_str(),
                filesLast, filesFirst, filesOk ? "ok" : "CHANGED");
    ok = filesOk && ok;
  }

  {
    std::vector<std::string> jpegs;
    std::vector<std::string> progressive;
    int qtArgc = 1;
    QApplication app(qtArgc, argv);  // the JPEG writer needs Qt's image plugins
    std::uintmax_t largestFile = 0;
    for (unsigned i = 0; i < 5; ++i) {
      const QImage picture = bench::PhotoLike(kBigWidthPx, kBigHeightPx, 7 + i);
      jpegs.push_back(dir + "/photo-" + std::to_string(i) + ".jpg");
      progressive.push_back(dir + "/progressive-" + std::to_string(i) + ".jpg");
      QImageWriter writer(QString::fromStdString(progressive.back()), "JPG");
      writer.setQuality(90);
      writer.setProgressiveScanWrite(true);
      if (!picture.save(QString::fromStdString(jpegs.back()), "JPG", 90) ||
          !writer.write(picture)) {
        (void)std::fprintf(stderr, "cannot write %s\n", jpegs.back().c_str());
        return 2;
      }
      largestFile = std::max(largestFile, std::filesystem::file_size(jpegs.back()));
    }
    const auto peakKb = [&](const std::string& kind, const std::vector<std::string>& files) {
      std::vector<std::string> args = {"--child", "peak", kind};
      args.insert(args.end(), files.begin(), files.end());
      return std::atof(RunChild(args).c_str());
    };
    const double oneKb = peakKb("decode-one", jpegs);
    const double emptyKb = peakKb("empty", jpegs);
    std::printf("%-58s %9.1f MiB\n", "peak RSS of one 24-megapixel decode alone", oneKb / 1024);
    std::printf("%-58s %9.1f MiB\n", "peak RSS of an empty show", emptyKb / 1024);
    constexpr double kFrameKb = 1920.0 * 1080 * 4 / 1024;
    double stretchKb = 0;
    double modeKb[6] = {};
    for (int mode = 1; mode <= 5; ++mode) {
      const double kb = peakKb(std::to_string(mode), jpegs);
      modeKb[mode] = kb;
      if (mode == 1) {
        stretchKb = kb;
      }
      const double limitKb = emptyKb + 3 * kFrameKb + static_cast<double>(largestFile) / 1024;
      const std::string name =
          std::string(kModeNames[mode]) + " 1920x1080, 24 MP: peak / (empty + 3 frames + file)";
      ok = ReportRatio(name.c_str(), kb / 1024, limitKb / 1024, "MiB", 1.0) && ok;
    }
    constexpr double kCoefficientKb = 2.0 * 1.5 * kBigWidthPx * kBigHeightPx / 1024;
    const double progressiveKb = peakKb("1", progressive);
    ok = ReportRatio("StretchFull, progressive 24 MP: peak / (baseline + coefficients)",
                     progressiveKb / 1024, (stretchKb + kCoefficientKb) / 1024, "MiB", 1.0) &&
         ok;
    // Last: the X server it starts is this process's display from then on.
    const double fehKb = FehPeakKb(jpegs);
    if (fehKb == 0) {
      std::printf("feh is not installed: no comparison with it\n");
    }
    for (int mode = 1; mode <= 5 && fehKb > 0; ++mode) {
      const std::string name = std::string(kModeNames[mode]) + " 1920x1080, 24 MP: peak / feh's";
      ok = ReportRatio(name.c_str(), modeKb[mode] / 1024, fehKb / 1024, "MiB", 1.0) && ok;
    }
  }
  std::filesystem::remove_all(dir);
  return ok ? 0 : 1;
}
