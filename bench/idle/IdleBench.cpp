// orvalo-idle watched from outside on a private Xvfb (no session bus: the X
// server's idle time is the source):
// - from the end of the idle time (the last XTest key plus --idle 1) to the
//   show's first frame on the screen, against `orvalo /S` started directly, from
//   exec to its first frame: at most 1.2;
// - SIGTERM to orvalo-idle while its show runs, until both have ended: within
//   100 ms, against SIGTERM to `orvalo /S` started directly until it has ended;
// - while it waits, its wake-ups (context switches of all its threads, from
//   /proc/PID/task/*/status) over a window of 60 s: none;
// - its resident memory while it waits (VmRSS, with the proportional share and
//   the private pages beside it): below 10 MiB.
//
//   bench_idle [rounds] [window seconds]

#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/support/Bench.h"
#include "bench/support/XServer.h"

namespace {

using namespace orvalo;

constexpr std::uint8_t kShiftKeycode = 50;
constexpr std::uint32_t kGreen = 0x00ff00;

// The sum of the voluntary and involuntary context switches of every thread of `pid`.
long ContextSwitches(pid_t pid) {
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  long total = 0;
  for (const auto& task : std::filesystem::directory_iterator(tasks)) {
    std::ifstream status(task.path() / "status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
          line.rfind("nonvoluntary_ctxt_switches:", 0) == 0) {
        total += std::atol(line.c_str() + line.find(':') + 1);
      }
    }
  }
  return total;
}

// Field `name` ("Pss:") of /proc/PID/smaps_rollup in KiB.
long RollupKb(pid_t pid, const std::string& name) {
  std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string line;
  long total = 0;
  while (std::getline(rollup, line)) {
    if (line.rfind(name, 0) == 0) {
      total += std::atol(line.c_str() + name.size());
    }
  }
  return total;
}

// A fresh folder (mode 0700) for the settings and run-time files.
std::string MakeFolder() {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "orvalo-bench-idle-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    std::exit(2);
  }
  return pattern;
}

void WaitForGreen(bench::XServer& x) {
  x.SetRootColor(kGreen);
  bench::WaitOrEnd(
      0, [&] { return x.Pixel(640, 512) == kGreen; }, "saw the root turn green");
}

struct Timing {
  double startSeconds;
  double endSeconds;
};

// The first child of `pid` (the show orvalo-idle runs), or 0.
pid_t FirstChild(pid_t pid) {
  std::ifstream children("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) +
                         "/children");
  pid_t child = 0;
  children >> child;
  return child;
}

bool Gone(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string pidText, name, state;
  stat >> pidText >> name >> state;
  return !stat || state == "Z";
}

// Seconds from exec of `orvalo /S` to its first frame, and from SIGTERM to its end.
Timing DirectStart(bench::XServer& x) {
  WaitForGreen(x);
  const double started = bench::NowSeconds();
  const pid_t show = bench::Spawn({ORVALO_PROGRAM, "/S"}, {"SDL_AUDIODRIVER=dummy"});
  bench::WaitOrEnd(
      show, [&] { return x.Pixel(640, 512) != kGreen; }, "saw orvalo's first frame");
  const double seconds = bench::NowSeconds() - started;
  const double terminated = bench::NowSeconds();
  kill(show, SIGTERM);
  bench::WaitStatus(show);
  return {seconds, bench::NowSeconds() - terminated};
}

// Seconds from the end of the idle time to the show's first frame, with
// orvalo-idle --idle 1 started afresh, and from SIGTERM to orvalo-idle until it
// and its show have ended.
Timing IdleStart(bench::XServer& x) {
  WaitForGreen(x);
  const pid_t idle = bench::Spawn({ORVALO_IDLE_PROGRAM, "--idle", "1"}, {"SDL_AUDIODRIVER=dummy"});
  usleep(200'000);  // let it start and look at the idle time once
  x.Key(kShiftKeycode);
  const double idleEnds = bench::NowSeconds() + 1;
  bench::WaitOrEnd(
      idle, [&] { return x.Pixel(640, 512) != kGreen; }, "saw the idle show's first frame");
  const double seconds = bench::NowSeconds() - idleEnds;
  const pid_t show = FirstChild(idle);
  const double terminated = bench::NowSeconds();
  kill(idle, SIGTERM);
  bench::WaitStatus(idle);
  if (show > 0) {
    bench::WaitOrEnd(
        0, [&] { return Gone(show); }, "saw the show end with orvalo-idle", 100);
  }
  return {seconds, bench::NowSeconds() - terminated};
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
  const int windowSeconds = argc > 2 ? std::atoi(argv[2]) : 60;
  const std::string dir = MakeFolder();
  setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
  setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  bench::XServer x(1280, 1024);

  std::vector<double> idleStarts;
  std::vector<double> directStarts;
  std::vector<double> idleEnds;
  std::vector<double> directEnds;
  DirectStart(x);  // the first run writes the settings file
  for (int round = 0; round < rounds; ++round) {
    const Timing idle = IdleStart(x);
    const Timing direct = DirectStart(x);
    idleStarts.push_back(idle.startSeconds);
    idleEnds.push_back(idle.endSeconds);
    directStarts.push_back(direct.startSeconds);
    directEnds.push_back(direct.endSeconds);
  }
  bool ok = bench::Report("idle time's end to first frame / orvalo /S exec to first frame",
                          {bench::Median(idleStarts), bench::Median(directStarts)}, 1.2);
  const double slowestEnd = *std::max_element(idleEnds.begin(), idleEnds.end());
  std::printf("%-58s %9.3f ms (slowest %.3f ms; the show alone %.3f ms)  (limit 100)  %s\n",
              "SIGTERM to orvalo-idle until it and its show have ended",
              bench::Median(idleEnds) * 1000, slowestEnd * 1000, bench::Median(directEnds) * 1000,
              slowestEnd < 0.1 ? "ok" : "OVER");
  ok = ok && slowestEnd < 0.1;

  const pid_t idle = bench::Spawn({ORVALO_IDLE_PROGRAM, "--idle", "86400"});
  sleep(1);
  const long before = ContextSwitches(idle);
  sleep(static_cast<unsigned>(windowSeconds));
  const long wakeUps = ContextSwitches(idle) - before;
  const long residentKb = bench::ResidentKb(idle);
  const long pssKb = RollupKb(idle, "Pss:");
  const long privateKb = RollupKb(idle, "Private_Clean:") + RollupKb(idle, "Private_Dirty:");
  kill(idle, SIGTERM);
  bench::WaitStatus(idle);
  std::printf("%-58s %9ld in %d s  (limit 0)  %s\n", "orvalo-idle's wake-ups while waiting",
              wakeUps, windowSeconds, wakeUps == 0 ? "ok" : "OVER");
  const bool small = residentKb < 10 * 1024;
  std::printf("%-58s %9ld KiB  (limit %d)  %s;  proportional %ld KiB, private %ld KiB\n",
              "orvalo-idle's resident memory while waiting", residentKb, 10 * 1024,
              small ? "ok" : "OVER", pssKb, privateKb);
  ok = ok && wakeUps == 0 && small;
  std::filesystem::remove_all(dir);
  return ok ? 0 : 1;
}
