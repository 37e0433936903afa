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
//    the other (skipped, and said so, where feh is not installed), started from
//    a small process of its own (see RunFeh);
//  - the same peak over five different 24-megapixel HEIC (one coded image, as
//    heif-enc writes it with x265), PNG and lossy WebP pictures, in every mode:
//    at most the empty show plus 4 frames and the largest file, for a HEIC that
//    is not a grid plus the decoder's own planes of it as well (libde265's and
//    libheif's, 3 bytes a pixel in all); and below feh's peak for the same files
//    (a kind that feh cannot show is said so, and not compared);
//  - a small HEIC grid (four 64 x 64 tiles, a few kilobytes) declaring a canvas of
//    11000 x 12000, in every mode: its peak below the empty show plus 4 frames;
//  - a 166 MB PNG followed by 10 ticks of small pictures, in every mode: resident
//    memory (VmRSS) while the show runs on, within 8 MiB of the same show's
//    without the large file. Measured once the show has ended, memory it kept would
//    not show; against the empty show, the frames of the pictures on the screen
//    and decoded ahead would (two screen frames when they are stretched), which
//    is printed beside it for the record.
//
//   bench_show_memory [ticks]

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QImageWriter>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/show/ShowBenchSupport.h"
#include "bench/support/XServer.h"
#include "platform/app/Application.h"
#include "platform/picture/Picture.h"
#include "tests/picture/PictureFixtures.h"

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

// Prints "VmHWM VmRSS" in KiB after `ticks` ticks of display mode `kind` ("1" to
// "5") over the pictures `files` in their order, or of a show with nothing to show
// ("empty"), or of one decode alone ("decode-one").
int PeakChild(const std::string& kind, int ticks, const std::vector<std::string>& files) {
  const std::string dir = bench::BenchFolder("orvalo-bench-show-peak");
  int argc = 1;
  char name[] = "bench_show_memory";
  char* argv[] = {name, nullptr};
  TApplication app(argc, argv);
  // VmRSS while the show still runs: what it keeps, its picture on the screen
  // and the next one decoded ahead.
  long residentKb = 0;
  if (kind == "decode-one") {
    TPicture picture;
    picture.LoadFromFile(files.front());
  } else if (kind == "empty") {
    bench::WriteSettings("Picdis=1\n", {});
    std::unique_ptr<TForm1> form = bench::ShownSaver(1920, 1080);
    QApplication::processEvents();
    residentKb = bench::StatusKb("VmRSS");
  } else {
    bench::WriteSettings("Picdis=" + kind + "\nColor=1\nWidth=1500\nHeight=1000\n", files);
    std::unique_ptr<TForm1> form = bench::ShownSaver(1920, 1080);
    for (int i = 0; i < ticks; ++i) {
      Tick(*form);
    }
    residentKb = bench::StatusKb("VmRSS");
  }
  std::printf("%ld %ld\n", bench::StatusKb("VmHWM"), residentKb);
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

bool FehInstalled() {
  return std::system("command -v feh >/dev/null 2>&1") == 0;
}

// What feh did with a list of files: its peak resident memory in KiB, or why it
// gave no figure for them.
struct FehRun {
  double peakKb = 0;
  std::string failure;
};

// feh showing `files` full screen, each twice in turn, on the X server of DISPLAY
// (1920 x 1080). A file it cannot read is only warned about and left out, which
// would make its figure that of fewer pictures: such a warning fails the run too.
// Run it from a small process (FehChild): one started with posix_spawn shares its
// parent's memory until it execs, and the kernel takes that memory's peak as the
// new program's maximum resident size too, so feh started by this benchmark
// itself would report the benchmark's own peak wherever that is higher.
FehRun RunFeh(const std::vector<std::string>& files, const std::string& errorsPath) {
  std::vector<std::string> args = {
      "feh", "--fullscreen", "--hide-pointer", "--on-last-slide", "quit", "--slideshow-delay",
      "0.1"};
  for (int round = 0; round < 2; ++round) {
    args.insert(args.end(), files.begin(), files.end());
  }
  std::vector<char*> argv;
  for (const std::string& a : args) {
    argv.push_back(const_cast<char*>(a.c_str()));
  }
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorsPath.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, "feh", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    return {0, "cannot start feh"};
  }
  int status = 0;
  rusage usage{};
  const bool waited = wait4(pid, &status, 0, &usage) == pid;
  std::ifstream errors(errorsPath);
  std::string line;
  std::string firstError;
  while (std::getline(errors, line)) {
    const bool namesAFile = std::any_of(files.begin(), files.end(), [&](const std::string& f) {
      return line.find(f) != std::string::npos;
    });
    if (firstError.empty() && (namesAFile || line.find("ERROR") != std::string::npos)) {
      firstError = line;
    }
  }
  if (!waited || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return {0,
            "feh ended with status " +
                std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status)) +
                (firstError.empty() ? "" : ": " + firstError)};
  }
  if (!firstError.empty()) {
    return {0, firstError};
  }
  return {static_cast<double>(usage.ru_maxrss), ""};
}

// Prints "peakKb starterPeakKb" and, on a second line, why feh gave no figure.
int FehChild(const std::vector<std::string>& files) {
  const std::string errors = std::filesystem::temp_directory_path() /
                             ("orvalo-bench-feh-errors-" + std::to_string(getpid()));
  const long starterKb = bench::StatusKb("VmHWM");
  const FehRun run = RunFeh(files, errors);
  std::filesystem::remove(errors);
  std::printf("%.0f %ld\n%s\n", run.peakKb, starterKb, run.failure.c_str());
  return 0;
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

// VmHWM and VmRSS in KiB of a show child (PeakChild) run with `ticks` ticks of
// `kind` over `files`.
struct ChildMemory {
  double peakKb = 0;
  double residentKb = 0;
};

ChildMemory ShowChild(const std::string& kind, int ticks, const std::vector<std::string>& files) {
  std::vector<std::string> args = {"--child", "peak", kind, std::to_string(ticks)};
  args.insert(args.end(), files.begin(), files.end());
  const std::string out = RunChild(args);
  ChildMemory memory;
  if (std::sscanf(out.c_str(), "%lf %lf", &memory.peakKb, &memory.residentKb) != 2) {
    (void)std::fprintf(stderr, "unreadable child output: %s\n", out.c_str());
    std::exit(2);
  }
  return memory;
}

// feh's run over `files` (FehChild), its peak said in a line of its own.
FehRun FehOf(const char* kind, const std::vector<std::string>& files) {
  std::vector<std::string> args = {"--child", "feh"};
  args.insert(args.end(), files.begin(), files.end());
  const std::string out = RunChild(args);
  FehRun run;
  long starterKb = 0;
  if (std::sscanf(out.c_str(), "%lf %ld", &run.peakKb, &starterKb) != 2) {
    (void)std::fprintf(stderr, "unreadable child output: %s\n", out.c_str());
    std::exit(2);
  }
  const std::size_t newline = out.find('\n');
  run.failure = out.substr(newline + 1);
  while (!run.failure.empty() && run.failure.back() == '\n') {
    run.failure.pop_back();
  }
  if (run.failure.empty()) {
    char name[96];
    (void)std::snprintf(name, sizeof name, "peak RSS of feh, 24 MP %s", kind);
    std::printf("%-58s %9.1f MiB (started from a process of %.1f MiB)\n", name, run.peakKb / 1024,
                static_cast<double>(starterKb) / 1024);
  }
  return run;
}

// Whether a HEIF file declares a grid item: its item information, which comes
// before the coded data, names the item type "grid".
bool DeclaresGrid(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::string head(64 * 1024, '\0');
  file.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<std::size_t>(file.gcount()));
  return head.substr(0, head.find("mdat")).find("grid") != std::string::npos;
}

// Five 24-megapixel pictures of one kind other than JPEG.
struct PictureKind {
  const char* name;
  const char* extension;
  std::vector<std::string> files;
  std::uintmax_t largestFile = 0;
  // The decoder's own planes of a HEIF picture that is not a grid: 3 bytes a pixel.
  double planesKb = 0;
  double modeKb[6] = {};
};

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 4 && std::string(argv[1]) == "--child" && std::string(argv[2]) == "cycle") {
    return CycleChild(std::atoi(argv[3]), argc > 4 ? std::atoi(argv[4]) : 2000);
  }
  if (argc >= 4 && std::string(argv[1]) == "--child" && std::string(argv[2]) == "feh") {
    return FehChild(std::vector<std::string>(argv + 3, argv + argc));
  }
  if (argc >= 6 && std::string(argv[1]) == "--child" && std::string(argv[2]) == "peak") {
    return PeakChild(argv[3], std::atoi(argv[4]), std::vector<std::string>(argv + 5, argv + argc));
  }
  const double started = bench::NowSeconds();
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
    std::vector<PictureKind> kinds = {
        {"HEIC", "heic", {}}, {"PNG", "png", {}}, {"WebP", "webp", {}}};
    int qtArgc = 1;
    QApplication app(qtArgc, argv);  // the JPEG and PNG writers need Qt's image plugins
    std::uintmax_t largestFile = 0;
    const double filesStarted = bench::NowSeconds();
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
      for (PictureKind& kind : kinds) {
        kind.files.push_back(dir + "/photo-" + std::to_string(i) + "." + kind.extension);
      }
      // The PNG is heif-enc's input as well: x265 codes it as one image.
      const std::string& heic = kinds[0].files.back();
      const std::string& png = kinds[1].files.back();
      const std::string& webp = kinds[2].files.back();
      if (!picture.save(QString::fromStdString(png), "PNG")) {
        (void)std::fprintf(stderr, "cannot write %s\n", png.c_str());
        return 2;
      }
      test::WriteBytes(webp, test::EncodeWebp(picture, false));
      if (!test::Shell("heif-enc -q 80 '" + png + "' -o '" + heic + "'")) {
        (void)std::fprintf(stderr, "heif-enc failed (is libheif-examples installed?)\n");
        return 2;
      }
      for (PictureKind& kind : kinds) {
        kind.largestFile =
            std::max(kind.largestFile, std::filesystem::file_size(kind.files.back()));
      }
    }
    const bool heicIsGrid = std::any_of(kinds[0].files.begin(), kinds[0].files.end(), DeclaresGrid);
    if (!heicIsGrid) {
      kinds[0].planesKb = 3.0 * kBigWidthPx * kBigHeightPx / 1024;
    }
    std::printf("five 24 MP files of each kind written in %.0f s; largest JPEG %.1f MiB",
                bench::NowSeconds() - filesStarted, static_cast<double>(largestFile) / (1 << 20));
    for (const PictureKind& kind : kinds) {
      std::printf(", %s %.1f MiB", kind.name, static_cast<double>(kind.largestFile) / (1 << 20));
    }
    std::printf("; the HEIC files are %s\n", heicIsGrid ? "grids" : "single coded images");

    const auto peakKb = [&](const std::string& kind, const std::vector<std::string>& files) {
      return ShowChild(kind, 10, files).peakKb;
    };
    const double oneKb = peakKb("decode-one", jpegs);
    const ChildMemory empty = ShowChild("empty", 0, jpegs);
    const double emptyKb = empty.peakKb;
    std::printf("%-58s %9.1f MiB\n", "peak RSS of one 24-megapixel decode alone", oneKb / 1024);
    std::printf("%-58s %9.1f MiB\n", "peak RSS of an empty show", emptyKb / 1024);
    std::printf("%-58s %9.1f MiB\n", "RSS of an empty show", empty.residentKb / 1024);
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

    for (PictureKind& kind : kinds) {
      for (int mode = 1; mode <= 5; ++mode) {
        const double kb = peakKb(std::to_string(mode), kind.files);
        kind.modeKb[mode] = kb;
        const double limitKb =
            emptyKb + 4 * kFrameKb + static_cast<double>(kind.largestFile) / 1024 + kind.planesKb;
        const std::string name = std::string(kind.name) + " " + kModeNames[mode] +
                                 " 24 MP: peak / (empty + 4 frames + file" +
                                 (kind.planesKb > 0 ? " + planes 3 B/px)" : ")");
        ok = ReportRatio(name.c_str(), kb / 1024, limitKb / 1024, "MiB", 1.0) && ok;
      }
    }

    // A grid of four 64 x 64 tiles declaring a canvas of 11000 x 12000: what the
    // tiles do not cover is black and costs nothing.
    {
      std::vector<QImage> tiles;
      for (unsigned i = 0; i < 4; ++i) {
        tiles.push_back(test::PhotoLikeImage(64, 64, i));
      }
      const std::string canvas = dir + "/canvas.heic";
      test::WriteBytes(canvas, test::HeifGridFile(tiles, 2, 2, QSize(11000, 12000)));
      const std::string bytes = std::to_string(std::filesystem::file_size(canvas));
      for (int mode = 1; mode <= 5; ++mode) {
        const double kb = peakKb(std::to_string(mode), {canvas});
        const std::string name = bytes + "-byte HEIC grid on 11000x12000, " + kModeNames[mode] +
                                 ": peak / (empty + 4 frames)";
        ok =
            ReportRatio(name.c_str(), kb / 1024, (emptyKb + 4 * kFrameKb) / 1024, "MiB", 1.0) && ok;
      }
    }

    // A PNG of noise stored without compression, 7440 x 7440 pixels (166 MB), then
    // ten small pictures: what the show keeps once it has passed. The list goes on
    // with small pictures, so that the one decoded ahead after the last tick is
    // small too.
    {
      const std::string large = dir + "/large.png";
      {
        const QImage noise = orvalo::test::NoiseImage(7440);
        if (!noise.save(QString::fromStdString(large), "PNG", 100)) {
          (void)std::fprintf(stderr, "cannot write %s\n", large.c_str());
          return 2;
        }
      }
      std::vector<std::string> small;
      for (int i = 0; i < 10; ++i) {
        small.push_back(dir + "/small-" + std::to_string(i) + ".jpg");
        bench::PhotoLike(64 + i, 48 + i, static_cast<unsigned>(i))
            .save(QString::fromStdString(small.back()), "JPG", 90);
      }
      std::vector<std::string> afterLarge = {large};
      std::vector<std::string> withoutLarge = {small.back()};
      for (int round = 0; round < 2; ++round) {
        afterLarge.insert(afterLarge.end(), small.begin(), small.end());
        withoutLarge.insert(withoutLarge.end(), small.begin(), small.end());
      }
      const double largeMB = static_cast<double>(std::filesystem::file_size(large)) / 1e6;
      constexpr double kAboveUsualKb = 8 * 1024;
      for (int mode = 1; mode <= 5; ++mode) {
        const ChildMemory after = ShowChild(std::to_string(mode), 11, afterLarge);
        const double withoutKb = ShowChild(std::to_string(mode), 11, withoutLarge).residentKb;
        const double aboveKb = after.residentKb - withoutKb;
        const bool settled = aboveKb <= kAboveUsualKb;
        char name[128];
        (void)std::snprintf(name, sizeof name,
                            "%s: RSS after a %.0f MB PNG + 10 small / without the PNG",
                            kModeNames[mode], largeMB);
        std::printf(
            "%-58s %9.1f MiB vs %9.1f MiB  %+.1f MiB (limit +8.0; peak %.1f MiB, empty show "
            "%.1f MiB)  %s\n",
            name, after.residentKb / 1024, withoutKb / 1024, aboveKb / 1024, after.peakKb / 1024,
            empty.residentKb / 1024, settled ? "ok" : "OVER");
        ok = settled && ok;
      }
      std::filesystem::remove(large);
    }

    // Last: the X server it starts is this process's display from then on.
    if (!FehInstalled()) {
      std::printf("feh is not installed: no comparison with it\n");
    } else {
      const bench::XServer server(1920, 1080);
      const FehRun jpegFeh = FehOf("JPEG", jpegs);
      if (!jpegFeh.failure.empty()) {
        (void)std::fprintf(stderr, "feh failed: %s\n", jpegFeh.failure.c_str());
        return 2;
      }
      for (int mode = 1; mode <= 5; ++mode) {
        const std::string name = std::string(kModeNames[mode]) + " 1920x1080, 24 MP: peak / feh's";
        ok =
            ReportRatio(name.c_str(), modeKb[mode] / 1024, jpegFeh.peakKb / 1024, "MiB", 1.0) && ok;
      }
      for (const PictureKind& kind : kinds) {
        const FehRun feh = FehOf(kind.name, kind.files);
        if (!feh.failure.empty()) {
          std::printf("%s 24 MP: feh shows no figure (%s): not compared\n", kind.name,
                      feh.failure.c_str());
          continue;
        }
        for (int mode = 1; mode <= 5; ++mode) {
          const std::string name =
              std::string(kind.name) + " " + kModeNames[mode] + " 24 MP: peak / feh's";
          ok = ReportRatio(name.c_str(), kind.modeKb[mode] / 1024, feh.peakKb / 1024, "MiB", 1.0) &&
               ok;
        }
      }
    }
  }
  std::filesystem::remove_all(dir);
  std::printf("bench_show_memory took %.0f s\n", bench::NowSeconds() - started);
  return ok ? 0 : 1;
}
