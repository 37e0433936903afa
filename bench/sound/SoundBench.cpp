// Sound: what starting a sound adds to a timer tick, and how long the first MIDI
// sound takes to be heard.
//
//   bench_sound [rounds]
//
// 1. For a WAV and a MIDI file, a tick that starts the sound against a tick that
//    does not (the sound already plays), and SDL_mixer's own close of the sound
//    before, load and play of the same file, all measured in this run, alternating.
//    The player may add no waiting of its own: start tick <= 1.1 x plain tick +
//    raw close-load-play, with 3% more for MIDI (see main).
// 2. The first MIDI sound of a process, from Open to the first sample SDL's disk
//    driver writes, with and without PrepareMidi beforehand (sound font load
//    included). Each is measured in a fresh child process, since only the first
//    MIDI load of a process pays for setting up the synthesiser. Reported, no limit.

#include <SDL.h>
#include <SDL_mixer.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/Bench.h"
#include "platform/app/Application.h"
#include "platform/media/TMediaPlayer.h"
#include "settings/Settings.h"
#include "tests/sound/SoundFiles.h"
#include "usave1/TForm1.h"

namespace {

using orvalo::bench::Median;
using orvalo::bench::TimeOnce;
using SteadyClock = std::chrono::steady_clock;

double MsSince(SteadyClock::time_point start) {
  return std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count();
}

// A 24-bit bitmap of a photo's usual size on screen: the tick's picture is the
// user's own, read and decoded at every tick, and a start tick is compared with a
// tick of the same show.
std::string Bitmap(int widthPx, int heightPx) {
  const int rowBytes = (widthPx * 3 + 3) / 4 * 4;
  std::string out = "BM";
  auto put = [&out](std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
      out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
  };
  const auto imageBytes = static_cast<std::uint32_t>(rowBytes * heightPx);
  put(54 + imageBytes, 4);
  put(0, 4);
  put(54, 4);
  put(40, 4);
  put(static_cast<std::uint32_t>(widthPx), 4);
  put(static_cast<std::uint32_t>(heightPx), 4);
  put(1, 2);
  put(24, 2);
  put(0, 4);
  put(imageBytes, 4);
  put(2835, 4);
  put(2835, 4);
  put(0, 4);
  put(0, 4);
  for (int y = 0; y < heightPx; ++y) {
    for (int x = 0; x < rowBytes; ++x) {
      out.push_back(static_cast<char>((x * 7 + y * 3) & 0xFF));
    }
  }
  return out;
}

struct FirstMidi {
  double prepareMs = 0;
  double openPlayMs = 0;
  double audibleMs = -1;  // -1: nothing was heard within the deadline
};

// Runs in a fresh child process: the first MIDI sound of the process.
FirstMidi MeasureFirstMidi(const std::string& folder, bool prepare) {
  const std::string output = folder + (prepare ? "/prepared.raw" : "/cold.raw");
  const std::string midi = folder + "/first.mid";
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);
  FirstMidi result;
  orvalo::TMediaPlayer player;
  if (prepare) {
    const auto start = SteadyClock::now();
    player.PrepareMidi();
    result.prepareMs = MsSince(start);
  }
  const auto start = SteadyClock::now();
  player.SetFileName(midi);
  player.Open();
  player.Play();
  result.openPlayMs = MsSince(start);
  while (MsSince(start) < 3000) {
    if (orvalo::test::PeakSample(orvalo::test::ReadFile(output)) > 0) {
      result.audibleMs = MsSince(start);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return result;
}

FirstMidi InChild(const std::string& folder, bool prepare) {
  int fds[2];
  if (pipe(fds) != 0) {
    std::perror("pipe");
    std::exit(2);
  }
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    const FirstMidi result = MeasureFirstMidi(folder, prepare);
    const bool written = write(fds[1], &result, sizeof result) == sizeof result;
    _exit(written ? 0 : 1);
  }
  close(fds[1]);
  FirstMidi result;
  if (read(fds[0], &result, sizeof result) != sizeof result) {
    result.audibleMs = -2;
  }
  close(fds[0]);
  waitpid(child, nullptr, 0);
  return result;
}

void WriteSettings(const std::string& folder, const std::string& sound) {
  std::string text = "[Options]\nSound=1\nTime=1\nPicdis=2\n[JpegConfig]\n";
  for (int slot = 1; slot <= orvalo::kSlotCount; ++slot) {
    text += orvalo::SlotKey(slot) + "=" + (slot == 1 ? folder + "/p.bmp" : "Null") + "\n";
  }
  text += "[WavConfig]\n";
  for (int slot = 1; slot <= orvalo::kSlotCount; ++slot) {
    text += orvalo::SlotKey(slot) + "=" + (slot == 1 ? sound : "Null") + "\n";
  }
  orvalo::test::WriteFile(folder + "/orvalo23.ini", text);
}

// Start tick, plain tick and raw load-and-play of `sound`, medians of `rounds`.
// `limit` is the ratio start tick / (1.1 x plain tick + raw) must stay within.
bool TickBench(const std::string& name, const std::string& folder, const std::string& sound,
               int rounds, double limit) {
  WriteSettings(folder, sound);
  orvalo::TForm1 form;
  form.FormCreate();
  form.Timer1().stop();  // the benchmark ticks by itself
  orvalo::MediaPlayer& player = form.MediaPlayer1();
  form.Timer1Timer();  // the first tick changes the interval once

  auto stopPlayer = [&] {
    if (player.Mode() == orvalo::PlayerMode::Playing) {
      player.Stop();
    }
    QCoreApplication::processEvents();
  };
  // SDL_mixer's own close of the sound before, load and play: what a start tick's
  // Open and Play must do. Its sound before was played and stopped, as the
  // player's was. The player's stopped file stays open meanwhile, so this load
  // finds the sound font in FluidSynth's cache, as the player's own Open does.
  auto rawStart = [&] {
    stopPlayer();
    Mix_Music* previous = Mix_LoadMUS(sound.c_str());
    Mix_PlayMusic(previous, 1);
    Mix_HaltMusic();
    Mix_Music* raw = nullptr;
    const double seconds = TimeOnce([&] {
      Mix_FreeMusic(previous);
      raw = Mix_LoadMUS(sound.c_str());
      Mix_PlayMusic(raw, 1);
    });
    Mix_HaltMusic();
    Mix_FreeMusic(raw);
    return seconds;
  };

  std::vector<double> startTicks;
  std::vector<double> plainTicks;
  std::vector<double> raws;
  bool started = true;
  for (int i = 0; i < rounds + 1; ++i) {
    // The order alternates, so that neither side always runs on warmer caches.
    double rawSeconds = i % 2 == 0 ? rawStart() : 0;
    stopPlayer();
    const double startSeconds = TimeOnce([&] { form.Timer1Timer(); });
    started = started && player.Mode() == orvalo::PlayerMode::Playing;
    const double plainSeconds = TimeOnce([&] { form.Timer1Timer(); });
    if (i % 2 == 1) {
      rawSeconds = rawStart();
    }
    if (i > 0) {  // the first round warms the caches
      raws.push_back(rawSeconds);
      startTicks.push_back(startSeconds);
      plainTicks.push_back(plainSeconds);
    }
  }
  player.Stop();
  QCoreApplication::processEvents();
  if (!started || raws.empty()) {
    std::printf("%s: the tick did not start the sound\n", name.c_str());
    return false;
  }
  const double start = Median(startTicks);
  const double plain = Median(plainTicks);
  const double rawMedian = Median(raws);
  std::printf(
      "%s: start tick %.3f ms, plain tick %.3f ms, raw close-load-play %.3f ms; the player's "
      "own share %.1f us\n",
      name.c_str(), start * 1000, plain * 1000, rawMedian * 1000,
      (start - plain - rawMedian) * 1e6);
  return orvalo::bench::Report(name + " start tick vs 1.1 x plain tick + raw",
                               {start, 1.1 * plain + rawMedian}, limit);
}

void SetDefault(const char* variable, const std::string& value) {
  const char* current = std::getenv(variable);
  if (current == nullptr || *current == '\0') {
    setenv(variable, value.c_str(), 1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(3, std::atoi(argv[1])) : 41;
  std::string folder = (std::filesystem::temp_directory_path() / "orvalo-bench-XXXXXX").string();
  if (mkdtemp(folder.data()) == nullptr) {
    std::perror("mkdtemp");
    return 2;
  }
  orvalo::test::WriteFile(folder + "/first.mid", orvalo::test::OneNoteMidi(500));
  orvalo::test::WriteFile(folder + "/s.mid", orvalo::test::OneNoteMidi(60000));
  orvalo::test::WriteFile(folder + "/s.wav", orvalo::test::SineWav(60000));
  orvalo::test::WriteFile(folder + "/p.bmp", Bitmap(800, 600));

  // Before this process starts any thread of its own.
  for (const bool prepare : {false, true}) {
    const FirstMidi first = InChild(folder, prepare);
    std::printf("first MIDI sound%s: Open+Play %.1f ms, Open to first sample written %.1f ms%s\n",
                prepare ? " after PrepareMidi" : "", first.openPlayMs, first.audibleMs,
                prepare
                    ? (" (PrepareMidi itself " + std::to_string(first.prepareMs) + " ms)").c_str()
                    : "");
  }

  SetDefault("QT_QPA_PLATFORM", "offscreen");
  SetDefault("SDL_AUDIODRIVER", "dummy");
  setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
  SetDefault("XDG_RUNTIME_DIR", folder);
  orvalo::TApplication app(argc, argv);

  // A WAV start costs microseconds, so it takes more rounds to steady its median.
  bool ok = TickBench("wav", folder, folder + "/s.wav", rounds * 8, 1.0);
  // Two things beside the player's own work move a MIDI start by a few percent,
  // far more than the tenth of a 1 ms tick the rule leaves: SDL_mixer's load
  // varies by about 2% between the two halves of one run, and the player loads the
  // next file before it frees the one before, which costs about 3% in fresh memory
  // (freeing first would cost some 15%, since FluidSynth then reads the sound
  // font's samples again). So the MIDI row allows 3%.
  ok = TickBench("midi", folder, folder + "/s.mid", rounds * 3 / 2, 1.03) && ok;
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return ok ? 0 : 1;
}
