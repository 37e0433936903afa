// A listed folder of 20,000 small pictures in 200 sub-folders, against a list of
// one picture, on a private 1920 x 1080 Xvfb with the real program:
//
// - from exec to the first picture on the screen: at most 1.2 times the one-picture
//   list's figure (the scan runs beside the show and never delays the first tick);
// - from a key press during the scan of a slow library to the exit: at most 1.5
//   times the same key on the idle show of one picture. The slow library is the
//   same 20,000 pictures as links into a store of hidden folders, as annexed
//   libraries keep them, so that every file costs the scan a look-up of its own;
//   the benchmark checks that the scan thread is still running when the key goes.
//
//   bench_show_folder [rounds]

#include <dirent.h>

#include <QGuiApplication>
#include <QImage>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/show/ShowBenchSupport.h"
#include "bench/support/Bench.h"
#include "bench/support/XServer.h"
#include "platform/files/FolderScan.h"
#include "platform/files/PathList.h"

namespace {

using namespace orvalo;
namespace fs = std::filesystem;

constexpr std::uint8_t kSpaceKeycode = 65;
constexpr int kFolders = 200;
constexpr int kFilesPerFolder = 100;

bool IsRed(std::uint32_t rgb) {
  return (rgb >> 16) > 200 && ((rgb >> 8) & 0xff) < 60 && (rgb & 0xff) < 60;
}

// Whether process `pid` has a thread named `name`.
bool HasThread(pid_t pid, const std::string& name) {
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  std::error_code error;
  for (const fs::directory_entry& task : fs::directory_iterator(tasks, error)) {
    std::ifstream comm(task.path() / "comm");
    std::string line;
    if (std::getline(comm, line) && line == name) {
      return true;
    }
  }
  return false;
}

// Seconds from exec to the first (red) picture in the middle of the screen.
double TimeFirstPicture(bench::XServer& x, const std::string& listed) {
  bench::WriteSettings("Picdis=1\n", {listed});
  x.SetRootColor(0x00ff00);
  bench::WaitOrEnd(
      0, [&] { return x.Pixel(960, 540) == 0x00ff00; }, "the root's green");
  const double started = bench::NowSeconds();
  const pid_t pid = bench::Spawn({ORVALO_PROGRAM, "/S"}, {"SDL_AUDIODRIVER=dummy"});
  bench::WaitOrEnd(
      pid, [&] { return IsRed(x.Pixel(960, 540)); }, "the first picture");
  const double seconds = bench::NowSeconds() - started;
  kill(pid, SIGTERM);
  bench::WaitStatus(pid);
  return seconds;
}

enum class KeyAt { Idle, DuringScan };

// Seconds from a key press to the exit: on the idle show once its first picture is
// on the screen, or as soon as the window is up while the scan still runs.
double TimeKey(bench::XServer& x, const std::string& listed, KeyAt at, bool& duringScan) {
  bench::WriteSettings("Picdis=1\n", {listed});
  x.SetRootColor(0x00ff00);
  bench::WaitOrEnd(
      0, [&] { return x.Pixel(960, 540) == 0x00ff00; }, "the root's green");
  const pid_t pid = bench::Spawn({ORVALO_PROGRAM, "/S"}, {"SDL_AUDIODRIVER=dummy"});
  bench::WaitOrEnd(
      pid, [&] { return x.Pixel(960, 540) != 0x00ff00; }, "a window");
  if (at == KeyAt::Idle) {
    bench::WaitOrEnd(
        pid, [&] { return IsRed(x.Pixel(960, 540)); }, "the first picture");
    usleep(300000);  // idle: the next tick is 15 s away
  }
  duringScan = HasThread(pid, "orvalo-scan");
  const double started = bench::NowSeconds();
  x.Key(kSpaceKeycode);
  return bench::SecondsToEnd(pid, started);
}

double ScanSeconds(const std::string& folder, int& found) {
  found = 0;
  return bench::TimeOnce(
      [&] { ScanFolder(folder, ListKind::Pictures, [&](std::string_view) { ++found; }); });
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
  const std::string dir = bench::BenchFolder("orvalo-bench-show-folder");
  int qtArgc = 1;
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication app(qtArgc, argv);  // the JPEG writer needs Qt's image plugins

  QImage red(160, 120, QImage::Format_RGB888);
  red.fill(Qt::red);
  const std::string single = dir + "/single.jpg";
  if (!red.save(QString::fromStdString(single), "JPG", 90)) {
    (void)std::fprintf(stderr, "cannot write the picture\n");
    return 2;
  }
  const std::string library = dir + "/library";
  const std::string linked = dir + "/linked";
  for (int f = 1; f <= kFolders; ++f) {
    const std::string album =
        "/" + std::to_string(2000 + f / 12) + "-" + std::to_string(f % 12 + 1);
    const std::string store = linked + "/.annex/" + std::to_string(f) + "/";
    fs::create_directories(library + album);
    fs::create_directories(linked + album);
    fs::create_directories(store);
    for (int i = 1; i <= kFilesPerFolder; ++i) {
      const std::string name = "/IMG_" + std::to_string(i) + ".jpg";
      fs::copy_file(single, library + album + name);
      const std::string key = store + "SHA256E-s4096--" + std::to_string(f * 1000 + i) + ".jpg";
      fs::copy_file(single, key);
      fs::create_symlink(key, linked + album + name);
    }
  }
  int found = 0;
  const double plainScan = ScanSeconds(library, found);
  std::printf("%d pictures in %d folders: one scan in this process %.1f ms\n", found, kFolders,
              plainScan * 1000);
  const double linkedScan = ScanSeconds(linked, found);
  std::printf("%d pictures as links: one scan in this process %.1f ms\n", found, linkedScan * 1000);

  // What a list of 100,000 paths costs: the library five times over.
  {
    const long before = bench::StatusKb("VmRSS");
    PathList paths;
    std::size_t textBytes = 0;
    ExpandEntries(std::vector<ListEntry>(5, ListEntry{library, true}), ListKind::Pictures,
                  [&](std::string_view path) {
                    paths.Add(path);
                    textBytes += path.size();
                  });
    std::printf("%d paths (%.1f MB of text): the list holds %.1f MB more\n", paths.Count(),
                static_cast<double>(textBytes) / 1e6,
                static_cast<double>(bench::StatusKb("VmRSS") - before) / 1e3);
  }

  bench::XServer x(1920, 1080);
  std::vector<double> singleFirst;
  std::vector<double> folderFirst;
  std::vector<double> idleKey;
  std::vector<double> scanKey;
  int keysDuringScan = 0;
  for (int round = 0; round < rounds; ++round) {
    singleFirst.push_back(TimeFirstPicture(x, single));
    folderFirst.push_back(TimeFirstPicture(x, library + "/"));
    bool duringScan = false;
    idleKey.push_back(TimeKey(x, single, KeyAt::Idle, duringScan));
    scanKey.push_back(TimeKey(x, linked + "/", KeyAt::DuringScan, duringScan));
    keysDuringScan += duringScan ? 1 : 0;
  }
  bool ok = bench::Report("exec to the first picture: folder of 20,000 / one picture",
                          {bench::Median(folderFirst), bench::Median(singleFirst)}, 1.2);
  std::printf("keys sent while the scan ran: %d of %d\n", keysDuringScan, rounds);
  ok = bench::Report("key during the scan / key on the idle show",
                     {bench::Median(scanKey), bench::Median(idleKey)}, 1.5) &&
       ok && keysDuringScan == rounds;
  fs::remove_all(dir);
  return ok ? 0 : 1;
}
