// How fast the real program ends while it loads a picture, watched from outside on
// a private 1920 x 1080 Xvfb: from a key press sent through XTest (or SIGTERM) to
// the process's exit, during the load of a 24-megapixel and a 100-megapixel JPEG
// and of a 23 KB progressive file that claims 11585 x 11585 pixels, in StretchFull,
// against the same ending while the show is idle. Each ratio at most 1.5, and each
// ending during a load within 200 ms of wall-clock time (the figure users feel; a
// loaded machine may miss it, so no test checks it). And the start of `orvalo /S` with no pictures,
// from exec to its first frame on the screen, against a minimal Qt program's black full-screen
// window: at most 1.15.
//
//   bench_show_keys [rounds]

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QPalette>
#include <QScreen>
#include <QWidget>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "bench/show/ShowBenchSupport.h"
#include "bench/support/Bench.h"
#include "bench/support/BlackWindow.h"
#include "bench/support/XServer.h"

namespace {

using namespace orvalo;

constexpr std::uint8_t kSpaceKeycode = 65;

// A small progressive JPEG file whose frame header then claims 11585 x 11585
// pixels: the decoder meets the end of the data early and gives the rest grey, but
// still allocates and works through every pixel.
bool WriteClaimingJpeg(const std::string& path) {
  QImageWriter writer(QString::fromStdString(path), "JPG");
  writer.setQuality(90);
  writer.setProgressiveScanWrite(true);
  if (!writer.write(bench::PhotoLike(228, 228, 3))) {
    return false;
  }
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  for (std::size_t i = 0; i + 8 < bytes.size(); ++i) {
    if (static_cast<unsigned char>(bytes[i]) == 0xff &&
        static_cast<unsigned char>(bytes[i + 1]) == 0xc2) {
      // Length (2), precision (1), then height and width, big-endian.
      const int side = 11585;
      bytes[i + 5] = static_cast<char>(side >> 8);
      bytes[i + 6] = static_cast<char>(side & 0xff);
      bytes[i + 7] = static_cast<char>(side >> 8);
      bytes[i + 8] = static_cast<char>(side & 0xff);
      file.seekp(0);
      file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      return true;
    }
  }
  return false;
}

enum class Ending { Key, Term };

// The CPU time of process `pid` so far (user and system), in milliseconds.
long CpuMs(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The fields after the command's closing parenthesis, from the third on.
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  long ticks = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i >= 14) {
      ticks += std::atol(field.c_str());
    }
  }
  return ticks * 1000 / sysconf(_SC_CLK_TCK);
}

// Whether process `pid` has `path` open: the loader holds the picture file open
// while it decodes.
bool HasOpen(pid_t pid, const std::string& path) {
  std::error_code error;
  for (const auto& fd :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
    if (std::filesystem::read_symlink(fd.path(), error) == path) {
      return true;
    }
  }
  return false;
}

// How a run knows that its load is under way: its resident memory grown by
// `residentKb`, or the picture file open and `cpuMs` of CPU spent since; neither:
// the first picture on the screen, then the show idle.
struct Busy {
  long residentKb = 0;
  long cpuMs = 0;
};

// One run: the show of `picture` until its first load is busy as `busy` says, then
// the ending; gives the seconds from the ending to the exit.
double TimeEnding(bench::XServer& x, const std::string& picture, Busy busy, Ending ending) {
  bench::WriteSettings("Picdis=1\n", {picture});
  x.SetRootColor(0x00ff00);
  const pid_t pid = bench::Spawn({ORVALO_PROGRAM, "/S"}, {"SDL_AUDIODRIVER=dummy"});
  const auto waitFor = [&](auto done, const char* what) {
    bench::WaitOrEnd(pid, done, what, 2000);
  };
  waitFor([&] { return x.Pixel(960, 540) == 0; }, "a black window");
  const long shownKb = bench::ResidentKb(pid);
  if (busy.residentKb > 0) {
    waitFor([&] { return bench::ResidentKb(pid) >= shownKb + busy.residentKb; },
            "a load under way");
  } else if (busy.cpuMs > 0) {
    waitFor([&] { return HasOpen(pid, picture); }, "a load under way");
    const long opened = CpuMs(pid);
    waitFor([&] { return CpuMs(pid) >= opened + busy.cpuMs; }, "a busy decoder");
  } else {
    waitFor([&] { return x.Pixel(960, 540) != 0; }, "the first picture");
    usleep(300000);  // the show is idle: the next tick is 15 s away
  }
  const double started = bench::NowSeconds();
  if (ending == Ending::Key) {
    x.Key(kSpaceKeycode);
  } else {
    kill(pid, SIGTERM);
  }
  return bench::SecondsToEnd(pid, started);
}

// The reference start: a minimal Qt program with a black full-screen window.
int BlackWindow(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  bench::MakeBlackFullScreenWindow(window);
  window.showFullScreen();
  return app.exec();
}

// Seconds from exec of `argv` until the middle of the screen leaves the root's green.
double TimeFirstFrame(bench::XServer& x, const std::vector<std::string>& argv) {
  x.SetRootColor(0x00ff00);
  while (x.Pixel(960, 540) != 0x00ff00) {
    usleep(1000);
  }
  const double started = bench::NowSeconds();
  const pid_t pid = bench::Spawn(argv, {"SDL_AUDIODRIVER=dummy"});
  while (x.Pixel(960, 540) == 0x00ff00) {
    if (bench::NowSeconds() - started > 30) {
      (void)std::fprintf(stderr, "no first frame from %s\n", argv[0].c_str());
      std::exit(2);
    }
  }
  const double seconds = bench::NowSeconds() - started;
  kill(pid, SIGTERM);
  bench::WaitStatus(pid);
  return seconds;
}

struct Picture {
  const char* name;
  std::string path;
  Busy busy;
};

// The pictures the runs show, written into `dir`; exits when they cannot be.
std::vector<Picture> MakePictures(const std::string& dir) {
  // The show decodes only what it draws, so a load is seen by the CPU it spends
  // with the file open, not by the memory it takes.
  const std::vector<Picture> pictures = {
      {"idle", dir + "/small.jpg", {}},
      {"24 MP load", dir + "/photo-24mp.jpg", {0, 30}},
      {"100 MP load", dir + "/photo-100mp.jpg", {0, 100}},
      {"23 KB progressive file of 11585 x 11585", dir + "/claims-134mp.jpg", {0, 20}},
  };
  const bool made =
      bench::PhotoLike(320, 240, 1).save(QString::fromStdString(pictures[0].path), "JPG") &&
      bench::PhotoLike(6000, 4000, 2).save(QString::fromStdString(pictures[1].path), "JPG", 90) &&
      bench::PhotoLike(10000, 10000, 3).save(QString::fromStdString(pictures[2].path), "JPG", 90) &&
      WriteClaimingJpeg(pictures[3].path);
  if (!made) {
    (void)std::fprintf(stderr, "cannot write the pictures\n");
    std::exit(2);
  }
  for (const Picture& p : pictures) {
    std::printf("%-40s %10.1f KB\n", p.path.c_str(),
                static_cast<double>(std::filesystem::file_size(p.path)) / 1e3);
  }
  return pictures;
}

// The start-up with nothing to show against the minimal program, alternating;
// true when within its limit.
bool ReportStartUp(bench::XServer& x, int rounds) {
  std::vector<double> starts;
  std::vector<double> references;
  bench::WriteSettings("Picdis=1\n", {});
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  for (int round = 0; round < 2 * rounds + 1; ++round) {
    starts.push_back(TimeFirstFrame(x, {ORVALO_PROGRAM, "/S"}));
    references.push_back(TimeFirstFrame(x, {self, "--black-window"}));
  }
  return bench::Report("orvalo /S with no pictures to first frame / minimal Qt window",
                       {bench::Median(starts), bench::Median(references)}, 1.15);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--black-window") {
    return BlackWindow(argc, argv);
  }
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
  const std::string dir = bench::BenchFolder("orvalo-bench-show-keys");
  int qtArgc = 1;
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication app(qtArgc, argv);  // the JPEG writer needs Qt's image plugins

  const std::vector<Picture> pictures = MakePictures(dir);

  bench::XServer x(1920, 1080);
  struct Case {
    std::string name;
    std::size_t picture;
    Ending ending;
    std::vector<double> seconds;
  };
  std::vector<Case> cases = {
      {"key, idle", 0, Ending::Key, {}},
      {"key during the 24 MP load", 1, Ending::Key, {}},
      {"key during the 100 MP load", 2, Ending::Key, {}},
      {"key during the claiming progressive file", 3, Ending::Key, {}},
      {"SIGTERM, idle", 0, Ending::Term, {}},
      {"SIGTERM during the 100 MP load", 2, Ending::Term, {}},
  };
  for (int round = 0; round < rounds; ++round) {
    for (Case& c : cases) {
      c.seconds.push_back(
          TimeEnding(x, pictures[c.picture].path, pictures[c.picture].busy, c.ending));
    }
  }
  bool ok = ReportStartUp(x, rounds);
  for (Case& c : cases) {
    if (c.picture == 0) {
      std::printf("%-58s %9.3f ms\n", c.name.c_str(), bench::Median(c.seconds) * 1000);
      continue;
    }
    const Case& idle = c.ending == Ending::Key ? cases[0] : cases[4];
    ok = bench::Report(c.name + " / idle", {bench::Median(c.seconds), bench::Median(idle.seconds)},
                       1.5) &&
         ok;
    const double ms = bench::Median(c.seconds) * 1000;
    std::printf("%-58s %9.3f ms (at most 200)\n", c.name.c_str(), ms);
    ok = ms <= 200 && ok;
  }
  std::filesystem::remove_all(dir);
  return ok ? 0 : 1;
}
