// The end of a run while a sound plays: the real program on a private Xvfb, a
// WAV file listed and playing through SDL's disk driver (which plays in real
// time), ended by a key. Against the same run with sound off, measured in the
// same process, alternating:
//
// - every one of the trials with sound ends within 20 ms of the key (the audio
//   device is not closed in a way that waits out its buffers);
// - the median with sound is at most 1.5 times the median without.
//
//   bench_sound_exit [trials]   (default 50)

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/support/Bench.h"
#include "bench/support/XServer.h"
#include "settings/Settings.h"
#include "tests/sound/SoundFiles.h"

namespace {

using namespace orvalo;
namespace fs = std::filesystem;

constexpr std::uint8_t kSpaceKeycode = 65;
constexpr double kLimitSeconds = 0.020;

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The settings: no pictures (the white window), and `sound` listed when given.
void WriteSettings(const std::string& sound) {
  std::string text = std::string("[Options]\nSound=") + (sound.empty() ? "0" : "1") +
                     "\nSeq=1\nTime=1\n[JpegConfig]\n";
  std::string sounds = "[WavConfig]\n";
  for (int slot = 1; slot <= kSlotCount; ++slot) {
    text += SlotKey(slot) + "=Null\n";
    sounds += SlotKey(slot) + "=" + (slot == 1 && !sound.empty() ? sound : "Null") + "\n";
  }
  WriteText(SettingsPath(), text + sounds);
}

// Seconds from the key to the end of a run; with `sound`, the key goes once the
// sine is heard in the disk driver's output.
double TimeExit(bench::XServer& x, const std::string& dir, const std::string& sound) {
  WriteSettings(sound);
  const std::string output = dir + "/out.raw";
  fs::remove(output);
  x.SetRootColor(0x00ff00);
  bench::WaitOrEnd(
      0, [&] { return x.Pixel(500, 500) == 0x00ff00; }, "the root's green");
  const pid_t pid =
      bench::Spawn({ORVALO_PROGRAM, "/S"}, {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + output});
  bench::WaitOrEnd(
      pid, [&] { return x.Pixel(500, 500) == 0xffffff; }, "the white window");
  if (!sound.empty()) {
    bench::WaitOrEnd(
        pid, [&] { return test::PeakSample(ReadText(output)) > 1000; }, "the sound");
  }
  const double started = bench::NowSeconds();
  x.Key(kSpaceKeycode);
  return bench::SecondsToEnd(pid, started);
}

}  // namespace

int main(int argc, char** argv) {
  const int trials = argc > 1 ? std::atoi(argv[1]) : 50;
  const std::string dir =
      (fs::temp_directory_path() / ("orvalo-bench-sound-exit-" + std::to_string(getpid())))
          .string();
  fs::create_directories(dir);
  fs::permissions(dir, fs::perms::owner_all);
  setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
  setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
  const std::string sound = dir + "/sine.wav";
  WriteText(sound, test::SineWav(60000));

  bench::XServer x(1024, 768);
  std::vector<double> withSound;
  std::vector<double> silent;
  for (int trial = 0; trial < trials; ++trial) {
    withSound.push_back(TimeExit(x, dir, sound));
    silent.push_back(TimeExit(x, dir, {}));
  }
  const double slowest = *std::max_element(withSound.begin(), withSound.end());
  const auto over = std::count_if(withSound.begin(), withSound.end(),
                                  [](double seconds) { return seconds > kLimitSeconds; });
  std::printf("exit during a sound: slowest %.1f ms, median %.1f ms; %ld of %d over %.0f ms\n",
              slowest * 1000, bench::Median(withSound) * 1000, static_cast<long>(over), trials,
              kLimitSeconds * 1000);
  std::printf("exit with sound off: slowest %.1f ms\n",
              *std::max_element(silent.begin(), silent.end()) * 1000);
  bool ok = bench::Report("exit during a sound / exit with sound off",
                          {bench::Median(withSound), bench::Median(silent)}, 1.5);
  ok = ok && over == 0;
  fs::remove_all(dir);
  return ok ? 0 : 1;
}
