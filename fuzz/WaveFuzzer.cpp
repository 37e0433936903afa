// Fuzzes the WAV header check together with SDL_mixer's WAV loader, which it
// guards: every input is checked, and every input the check lets through is
// loaded by the real loader on SDL's dummy audio driver, as the player loads a
// sound file. A crash, hang or sanitizer report in the loader is a header the
// check should have refused. Also checked: the check gives the same answer over an
// open file as over the bytes.

#include <SDL.h>
#include <SDL_mixer.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/media/WaveHeader.h"

namespace {

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "property broken: %s\n", what);
    std::abort();
  }
}

// The audio device, opened once as the player opens it.
bool OpenAudio() {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_Init(SDL_INIT_AUDIO) != 0 ||
      Mix_OpenAudio(MIX_DEFAULT_FREQUENCY, MIX_DEFAULT_FORMAT, 2, 2048) != 0) {
    std::fprintf(stderr, "no audio device: %s\n", SDL_GetError());
    std::abort();
  }
  return true;
}

// A file in memory for the descriptor form of the check.
int MemoryFile() {
  static const int fd = memfd_create("wave-fuzz", MFD_CLOEXEC);
  Check(fd >= 0, "the fuzzer's own file is made");
  return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool audio = OpenAudio();
  (void)audio;
  const orvalo::WaveFault fault = orvalo::CheckWaveHeader({data, size});

  const int fd = MemoryFile();
  Check(ftruncate(fd, 0) == 0 && pwrite(fd, data, size, 0) == static_cast<ssize_t>(size),
        "the fuzzer's own file is written");
  Check(orvalo::CheckWaveFile(fd) == fault, "an open file is checked as its bytes are");

  if (fault != orvalo::WaveFault::None) {
    return 0;
  }
  SDL_RWops* stream = SDL_RWFromConstMem(data, static_cast<int>(size));
  Check(stream != nullptr, "SDL takes the bytes");
  if (Mix_Music* music = Mix_LoadMUSType_RW(stream, MUS_WAV, SDL_TRUE)) {
    Mix_FreeMusic(music);
  }
  return 0;
}
