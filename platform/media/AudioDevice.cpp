#include "platform/media/AudioDevice.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <type_traits>
#include <vector>

#include "platform/app/Log.h"
#include "platform/fs/Exception.h"
#include "platform/fs/FileBytes.h"
#include "platform/media/LibraryMessages.h"
#include "platform/media/TMediaPlayer.h"

namespace orvalo {

namespace {

// The General MIDI sound fonts that Linux distributions install, most usual first:
// the system's default (Debian's alternatives), then the fonts by their own names.
constexpr std::array<const char*, 10> kSoundFontCandidates = {
    "/usr/share/sounds/sf3/default-GM.sf3",        "/usr/share/sounds/sf2/default-GM.sf2",
    "/usr/share/sounds/sf2/FluidR3_GM.sf2",        "/usr/share/sounds/sf2/TimGM6mb.sf2",
    "/usr/share/sounds/sf3/MuseScore_General.sf3", "/usr/share/sounds/sf3/FluidR3Mono_GM.sf3",
    "/usr/share/soundfonts/default.sf2",           "/usr/share/soundfonts/FluidR3_GM.sf2",
    "/usr/share/soundfonts/FluidR3_GM2-2.sf2",     "/usr/share/soundfonts/default.sf3",
};

// The shortest standard MIDI file: one track holding only its end. Loading it sets
// up the synthesiser and reads the sound font, which is what PrepareMidi is for.
constexpr unsigned char kEmptyMidi[] = {
    'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0,    0,    1, 0, 96,  // format 0, one track, 96 ticks
    'M', 'T', 'r', 'k', 0, 0, 0, 4, 0, 0xFF, 0x2F, 0,         // end of track
};

// FluidSynth, which SDL_mixer plays MIDI files with, asked whether it can read a
// sound font. SDL_mixer itself does not tell: a font FluidSynth cannot load leaves
// a synthesiser with no instruments, and every MIDI file "plays" in silence. The
// library is the one SDL_mixer uses (linked to it, or loaded by it at its first
// MIDI file), opened by its name; where it is missing, no font is judged here.
// It is never unloaded: FluidSynth's libraries register GLib types, which a
// second load cannot register again (the next synthesiser then hangs).
class SynthFontCheck {
 public:
  static SynthFontCheck& Process() {
    static SynthFontCheck check;
    return check;
  }

  SynthFontCheck(const SynthFontCheck&) = delete;
  SynthFontCheck& operator=(const SynthFontCheck&) = delete;

 private:
  SynthFontCheck() {
    library_ = dlopen("libfluidsynth.so.3", RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (library_ == nullptr) {
      return;
    }
    bool all = true;
    const auto find = [&](auto& function, const char* name) {
      function =
          reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(library_, name));
      all = all && function != nullptr;
    };
    find(newSettings_, "new_fluid_settings");
    find(setInt_, "fluid_settings_setint");
    find(deleteSettings_, "delete_fluid_settings");
    find(newSynth_, "new_fluid_synth");
    find(deleteSynth_, "delete_fluid_synth");
    find(loadFont_, "fluid_synth_sfload");
    find(setLog_, "fluid_set_log_function");
    if (!all) {
      library_ = nullptr;
    }
  }

 public:
  // Why FluidSynth cannot load the font named `path` (a name it can open), in
  // FluidSynth's own words; empty when it can, or when there is no FluidSynth.
  // Only the font's headers are read: the samples wait until a note needs them.
  std::string Refusal(const std::string& path) {
    if (library_ == nullptr) {
      return {};
    }
    void* settings = newSettings_();
    if (settings == nullptr) {
      return {};
    }
    setInt_(settings, "synth.dynamic-sample-loading", 1);
    void* synth = newSynth_(settings);
    if (synth == nullptr) {
      deleteSettings_(settings);
      return {};
    }
    // FluidSynth's errors are gathered for the one log line instead of printed.
    std::string errors;
    constexpr int kError = 1;  // FLUID_ERR
    const LogFunction before = setLog_(kError, &Gather, &errors);
    constexpr int kFailed = -1;  // FLUID_FAILED
    // The libraries FluidSynth tries the font with (libinstpatch) print their own
    // complaints: they go into the one line too.
    LibraryMessages printed;
    const bool loaded = loadFont_(synth, path.c_str(), 0) != kFailed;
    setLog_(kError, before, nullptr);
    if (loaded) {
      printed.Release();
    } else if (const std::string said = printed.Take(); !said.empty()) {
      errors = said + (errors.empty() ? "" : "; ") + errors;
    }
    deleteSynth_(synth);
    deleteSettings_(settings);
    if (loaded) {
      return {};
    }
    return errors.empty() ? "FluidSynth cannot load it" : errors;
  }

 private:
  using LogFunction = void (*)(int level, const char* message, void* data);

  static void Gather(int, const char* message, void* data) {
    auto& errors = *static_cast<std::string*>(data);
    if (message != nullptr && errors.find(message) == std::string::npos) {
      errors += (errors.empty() ? "" : "; ") + std::string(message);
    }
  }

  void* library_ = nullptr;
  void* (*newSettings_)() = nullptr;
  int (*setInt_)(void*, const char*, int) = nullptr;
  void (*deleteSettings_)(void*) = nullptr;
  void* (*newSynth_)(void*) = nullptr;
  void (*deleteSynth_)(void*) = nullptr;
  int (*loadFont_)(void*, const char*, int) = nullptr;
  LogFunction (*setLog_)(int, LogFunction, void*) = nullptr;
};

struct AudioDevice {
  AudioDevice() = default;
  AudioDevice(const AudioDevice&) = delete;
  AudioDevice& operator=(const AudioDevice&) = delete;
  ~AudioDevice() { FinishClosing(); }

  // Waits for the last device's close, when one is under way.
  void FinishClosing() {
    std::unique_lock lock(closeMutex);
    closeDone.wait(lock, [this] { return !closing; });
  }

  bool open = false;
  bool fontsSet = false;
  // The fonts in use as the user named them, for error texts.
  std::string fonts;
  // Their checked descriptors, open for as long as SDL_mixer may load a MIDI file.
  std::vector<RegularFile> fontFiles;
  bool midiPrepared = false;
  // Why none of the fonts asked for can be used, when none can.
  std::string refusals;
  // Closing a device waits for its audio thread, which waits out the buffer it is
  // playing: on a thread of its own, so that nothing else waits for it. The next
  // open waits for it first; a process that ends meanwhile leaves the device to
  // its end, which frees it. The thread is detached, and says here when it is done.
  std::mutex closeMutex;
  std::condition_variable closeDone;
  bool closing = false;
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
  device.FinishClosing();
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
  // Silent at once: what is still in the buffers is not heard.
  Mix_HaltMusic();
  SDL_PauseAudio(1);
  Mix_SetSoundFonts(nullptr);
  device.open = false;
  device.fontsSet = false;  // the next device reads the user's choice again
  device.fonts.clear();
  device.refusals.clear();
  device.midiPrepared = false;
  // Every music is freed by now: nothing loads a font any more.
  device.fontFiles.clear();
  const auto close = [&device] {
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    const std::lock_guard lock(device.closeMutex);
    device.closing = false;
    device.closeDone.notify_all();
  };
  {
    const std::lock_guard lock(device.closeMutex);
    device.closing = true;
  }
  try {
    std::thread(close).detach();
  } catch (const std::system_error&) {
    close();  // no thread to be had: the close waits here
  }
}

namespace {

// The paths of a list in SDL_SOUNDFONTS' form, joined by ';'.
std::vector<std::string> SplitFontList(std::string_view list) {
  std::vector<std::string> paths;
  std::size_t start = 0;
  while (start <= list.size()) {
    const std::size_t end = std::min(list.find(';', start), list.size());
    if (end > start) {
      paths.emplace_back(list.substr(start, end - start));
    }
    start = end + 1;
  }
  return paths;
}

// Takes the usable fonts of `paths` into `device`, each one of them or only the
// first; adds the path and the reason of each one left out to `refusals`.
enum class Take { Each, First };
void TakeUsableFonts(AudioDevice& device, const std::vector<std::string>& paths, Take take,
                     std::string& forSynth, std::vector<std::string>& refusals) {
  for (const std::string& path : paths) {
    RegularFile file(path);
    if (!file.IsOpen()) {
      refusals.push_back(path);
      refusals.back().append(" cannot be used: ").append(file.Reason());
      continue;
    }
    const std::string name = "/proc/self/fd/" + std::to_string(file.Descriptor());
    if (const std::string refusal = SynthFontCheck::Process().Refusal(name); !refusal.empty()) {
      refusals.push_back(path);
      refusals.back().append(" cannot be used: ").append(refusal);
      continue;
    }
    device.fonts += (device.fonts.empty() ? "" : ";") + path;
    forSynth += (forSynth.empty() ? "" : ";") + name;
    device.fontFiles.push_back(std::move(file));
    if (take == Take::First) {
      return;
    }
  }
}

std::string Joined(const std::vector<std::string>& refusals) {
  std::string joined;
  for (const std::string& refusal : refusals) {
    joined += (joined.empty() ? "sound font " : "; sound font ") + refusal;
  }
  return joined;
}

}  // namespace

bool SetSoundFonts() {
  AudioDevice& device = Device();
  if (device.fontsSet) {
    return !device.fontFiles.empty();
  }
  device.fontsSet = true;
  // FluidSynth opens its fonts by name, with a blocking open, at every MIDI load.
  // It is given the names of descriptors opened here without blocking and checked
  // to be regular files: /proc/self/fd/N opens the very file checked, whatever its
  // own name names meanwhile, and a pipe or a device never reaches it. A font
  // FluidSynth cannot read counts as unusable too. The user's fonts are all
  // judged; of the system's, the first usable one is taken, also when none of the
  // user's is usable, so that MIDI still plays.
  //
  // The log: a line for each font left out while another is used; one line in
  // all when the system's font stands in for the user's; none when no font is
  // left, for the MIDI file's own failure, the one line the saver logs, then
  // says why (SoundFontRefusals).
  const char* chosen = std::getenv("SDL_SOUNDFONTS");
  const bool usersChoice = chosen != nullptr && *chosen != '\0';
  std::string forSynth;
  std::vector<std::string> refusals;
  if (usersChoice) {
    TakeUsableFonts(device, SplitFontList(chosen), Take::Each, forSynth, refusals);
  }
  if (device.fontFiles.empty()) {
    std::vector<std::string> usersRefusals;
    usersRefusals.swap(refusals);
    TakeUsableFonts(device, SystemSoundFonts(), Take::First, forSynth, refusals);
    if (device.fontFiles.empty()) {
      refusals.insert(refusals.begin(), usersRefusals.begin(), usersRefusals.end());
    } else if (usersChoice) {
      qCWarning(lcSound, "No sound font SDL_SOUNDFONTS names can be used (%s): MIDI plays with %s",
                Joined(usersRefusals).c_str(), device.fonts.c_str());
    }
  }
  device.refusals.clear();
  if (device.fontFiles.empty()) {
    device.refusals = Joined(refusals);
    return false;
  }
  for (const std::string& refusal : refusals) {
    qCWarning(lcSound, "Sound font %s", refusal.c_str());
  }
  Mix_SetSoundFonts(forSynth.c_str());
  return true;
}

const std::string& SoundFontRefusals() {
  return Device().refusals;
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

std::vector<std::string> SystemSoundFonts() {
  std::vector<std::string> found;
  for (const char* candidate : kSoundFontCandidates) {
    std::error_code error;
    if (std::filesystem::is_regular_file(candidate, error)) {
      found.emplace_back(candidate);
    }
  }
  return found;
}

}  // namespace orvalo
