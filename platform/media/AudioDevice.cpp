#include "platform/media/AudioDevice.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/app/Exception.h"
#include "platform/app/Log.h"
#include "platform/fs/FileBytes.h"
#include "platform/media/TMediaPlayer.h"

namespace orvalo {

namespace {

// The General MIDI sound fonts that Linux distributions install, most usual first.
constexpr std::array<const char*, 7> kSoundFontCandidates = {
    "/usr/share/sounds/sf3/default-GM.sf3",    "/usr/share/sounds/sf2/default-GM.sf2",
    "/usr/share/sounds/sf2/FluidR3_GM.sf2",    "/usr/share/sounds/sf2/TimGM6mb.sf2",
    "/usr/share/soundfonts/default.sf2",       "/usr/share/soundfonts/FluidR3_GM.sf2",
    "/usr/share/soundfonts/FluidR3_GM2-2.sf2",
};

// The shortest standard MIDI file: one track holding only its end. Loading it sets
// up the synthesiser and reads the sound font, which is what PrepareMidi is for.
constexpr unsigned char kEmptyMidi[] = {
    'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0,    0,    1, 0, 96,  // format 0, one track, 96 ticks
    'M', 'T', 'r', 'k', 0, 0, 0, 4, 0, 0xFF, 0x2F, 0,         // end of track
};

struct AudioDevice {
  bool open = false;
  bool fontsSet = false;
  // The fonts in use as the user named them, for error texts.
  std::string fonts;
  // Their checked descriptors, open for as long as SDL_mixer may load a MIDI file.
  std::vector<RegularFile> fontFiles;
  bool midiPrepared = false;
};

AudioDevice& Device() {
  static AudioDevice device;
  return device;
}

}  // namespace

std::string SdlError() {
  const char* text = SDL_GetError();
  return text != nullptr && *text != '\0' ? text : "unknown error";
}

void OpenAudioDevice(void (*hook)()) {
  AudioDevice& device = Device();
  if (device.open) {
    return;
  }
  // Hints are set before the device's thread starts, which reads them unlocked.
  // Otherwise SDL takes over SIGINT and SIGTERM, and the saver ignores them.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // The fonts are ours alone: with this hint set SDL_mixer would prefer
  // SDL_SOUNDFONTS, unchecked, to the checked ones it is given.
  SDL_SetHintWithPriority("SDL_FORCE_SOUNDFONTS", "0", SDL_HINT_OVERRIDE);
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    throw Exception("No sound output device: " + SdlError());
  }
  // 1024 frames (23 ms) a buffer: closing the device waits for about two of them,
  // and a host that ends the saver with a signal wants it gone within 100 ms.
  constexpr int kChunkFrames = 1024;
  if (Mix_OpenAudio(MIX_DEFAULT_FREQUENCY, MIX_DEFAULT_FORMAT, MIX_DEFAULT_CHANNELS,
                    kChunkFrames) != 0) {
    const std::string reason = SdlError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    throw Exception("No sound output device: " + reason);
  }
  Mix_HookMusicFinished(hook);
  device.open = true;
}

void CloseAudioDevice() {
  AudioDevice& device = Device();
  if (!device.open) {
    return;
  }
  Mix_HookMusicFinished(nullptr);
  Mix_CloseAudio();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  device.open = false;
  device.fontsSet = false;  // the next device reads the user's choice again
  device.fonts.clear();
  device.fontFiles.clear();
  Mix_SetSoundFonts(nullptr);
  device.midiPrepared = false;
}

bool SetSoundFonts() {
  AudioDevice& device = Device();
  if (device.fontsSet) {
    return !device.fontFiles.empty();
  }
  device.fontsSet = true;
  // FluidSynth opens its fonts by name, with a blocking open, at every MIDI load.
  // It is given the names of descriptors opened here without blocking and checked
  // to be regular files: /proc/self/fd/N opens the very file checked, whatever its
  // own name names meanwhile, and a pipe or a device never reaches it.
  std::string forSynth;
  const std::string chosen = SoundFontPaths();
  std::size_t start = 0;
  while (start <= chosen.size()) {
    const std::size_t end = std::min(chosen.find(';', start), chosen.size());
    const std::string path = chosen.substr(start, end - start);
    start = end + 1;
    if (path.empty()) {
      continue;
    }
    RegularFile file(path);
    if (!file.IsOpen()) {
      qCWarning(lcSound, "Sound font %s cannot be used: %s", path.c_str(), file.Reason().c_str());
      continue;
    }
    device.fonts += (device.fonts.empty() ? "" : ";") + path;
    forSynth +=
        (forSynth.empty() ? "" : ";") + ("/proc/self/fd/" + std::to_string(file.Descriptor()));
    device.fontFiles.push_back(std::move(file));
  }
  if (device.fontFiles.empty()) {
    return false;
  }
  Mix_SetSoundFonts(forSynth.c_str());
  return true;
}

const std::string& SoundFontsInUse() {
  return Device().fonts;
}

void PrepareMidiSynth() {
  AudioDevice& device = Device();
  if (device.midiPrepared) {
    return;
  }
  device.midiPrepared = true;
  // Only the sound font's loading is wanted ahead: the synthesiser goes at once.
  if (Mix_Music* empty =
          Mix_LoadMUSType_RW(SDL_RWFromConstMem(kEmptyMidi, sizeof kEmptyMidi), MUS_MID, SDL_TRUE);
      empty != nullptr) {
    Mix_FreeMusic(empty);
  }
}

std::string SoundFontPaths() {
  if (const char* chosen = std::getenv("SDL_SOUNDFONTS"); chosen != nullptr && *chosen != '\0') {
    return chosen;
  }
  for (const char* candidate : kSoundFontCandidates) {
    std::error_code error;
    if (std::filesystem::is_regular_file(candidate, error)) {
      return candidate;
    }
  }
  return {};
}

}  // namespace orvalo
