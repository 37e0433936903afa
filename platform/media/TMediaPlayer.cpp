#include "platform/media/TMediaPlayer.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <QMetaObject>
#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/app/Exception.h"

namespace orvalo {

namespace {

constexpr const char* kNothingOpenText = "No MCI device open";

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

// What SDL's hook reaches, shared with SDL's audio thread. `owner` is the player
// whose file the music stream holds; `armed` is the request the stream's end
// finishes, taken by whoever ends it first (the hook, or the player stopping it).
struct HookRoute {
  std::mutex mutex;
  TMediaPlayer* owner = nullptr;
  std::uint64_t armed = 0;
};

HookRoute& Route() {
  static HookRoute route;
  return route;
}

// Takes `request` from the hook; false when the hook has taken it already.
bool TakeArmed(std::uint64_t request) {
  HookRoute& route = Route();
  const std::lock_guard lock(route.mutex);
  if (request == 0 || route.armed != request) {
    return false;
  }
  route.armed = 0;
  return true;
}

void Arm(std::uint64_t request) {
  HookRoute& route = Route();
  const std::lock_guard lock(route.mutex);
  route.armed = request;
}

TMediaPlayer* Owner() {
  HookRoute& route = Route();
  const std::lock_guard lock(route.mutex);
  return route.owner;
}

void SetOwner(TMediaPlayer* player) {
  HookRoute& route = Route();
  const std::lock_guard lock(route.mutex);
  route.owner = player;
}

std::uint64_t NextRequest() {
  static std::uint64_t last = 0;  // GUI thread only
  return ++last;
}

// The process's audio device, touched on the GUI thread only.
struct AudioDevice {
  int players = 0;
  bool open = false;
  bool fontsSet = false;
  std::string fonts;
  bool midiPrepared = false;
};

AudioDevice& Device() {
  static AudioDevice device;
  return device;
}

std::string SdlError() {
  const char* text = SDL_GetError();
  return text != nullptr && *text != '\0' ? text : "unknown error";
}

void OpenDevice(void (*hook)()) {
  AudioDevice& device = Device();
  if (device.open) {
    return;
  }
  // Otherwise SDL takes over SIGINT and SIGTERM, and the saver ignores them.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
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

void CloseDevice() {
  AudioDevice& device = Device();
  if (!device.open) {
    return;
  }
  Mix_HookMusicFinished(nullptr);
  Mix_CloseAudio();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  device.open = false;
  device.fontsSet = false;  // the next device reads the user's choice again
  device.midiPrepared = false;
}

// Hands SDL_mixer the sound fonts once; false when there are none.
bool SetSoundFonts() {
  AudioDevice& device = Device();
  if (!device.fontsSet) {
    device.fonts = SoundFontPaths();
    device.fontsSet = true;
    if (!device.fonts.empty()) {
      Mix_SetSoundFonts(device.fonts.c_str());
    }
  }
  return !device.fonts.empty();
}

enum class SoundKind { Wave, Midi, ByContent };

// The extension of the file name, ASCII letters in lower case; empty when none.
std::string LowerExtension(const std::string& path) {
  const std::size_t dot = path.rfind('.');
  const std::size_t slash = path.rfind('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
    return {};
  }
  std::string extension = path.substr(dot);
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return extension;
}

// The device chosen from the file's extension, as the old platform's automatic
// choice did; other extensions are left to SDL_mixer.
SoundKind KindFromName(const std::string& path) {
  if (IsMidiFileName(path)) {
    return SoundKind::Midi;
  }
  return LowerExtension(path) == ".wav" ? SoundKind::Wave : SoundKind::ByContent;
}

// Whether the file's first bytes are those of `kind`.
bool HeaderFits(SoundKind kind, const char (&head)[12], std::size_t length) {
  const bool riff = length >= 12 && std::memcmp(head, "RIFF", 4) == 0;
  switch (kind) {
    case SoundKind::Wave:
      return riff && std::memcmp(head + 8, "WAVE", 4) == 0;
    case SoundKind::Midi:
      return (length >= 4 && std::memcmp(head, "MThd", 4) == 0) ||
             (riff && std::memcmp(head + 8, "RMID", 4) == 0);
    case SoundKind::ByContent:
      return true;
  }
  return false;
}

// The reason a file that opened could not be loaded as `kind`, for the error text.
std::string WhyNot(const std::string& path, SoundKind kind, const std::string& loaderError) {
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) {
    return "The sound file " + path + " is a folder";
  }
  char head[12] = {};
  std::ifstream in(path, std::ios::binary);
  in.read(head, sizeof head);
  if (!HeaderFits(kind, head, static_cast<std::size_t>(in.gcount()))) {
    return "The sound file " + path +
           (kind == SoundKind::Wave ? " is not a WAV file" : " is not a MIDI file");
  }
  return "The sound file " + path + " cannot be played: " + loaderError;
}

}  // namespace

bool IsMidiFileName(const std::string& path) {
  const std::string extension = LowerExtension(path);
  return extension == ".mid" || extension == ".midi" || extension == ".kar" || extension == ".rmi";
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

TMediaPlayer::TMediaPlayer() {
  ++Device().players;
}

TMediaPlayer::~TMediaPlayer() {
  Close();
  if (--Device().players == 0) {
    CloseDevice();
  }
  // QObject's destructor then drops any notification still queued for this player.
}

void TMediaPlayer::MusicFinished() {
  HookRoute& route = Route();
  const std::lock_guard lock(route.mutex);
  // Holding the lock keeps the owner alive: it leaves the route under the same lock.
  if (route.armed != 0 && route.owner != nullptr) {
    route.owner->PostEnded(route.armed);
    route.armed = 0;
  }
}

void TMediaPlayer::PostEnded(std::uint64_t request) {
  QMetaObject::invokeMethod(
      this, [this, request] { PlayEnded(request); }, Qt::QueuedConnection);
}

void TMediaPlayer::PlayEnded(std::uint64_t request) {
  if (request == request_) {
    request_ = 0;  // played to its end
  }
  if (OnNotify) {
    OnNotify();
  }
}

void TMediaPlayer::EndPlay() {
  if (request_ == 0) {
    return;
  }
  const std::uint64_t request = std::exchange(request_, 0);
  // When the hook took the request first, its notification is queued already.
  if (TakeArmed(request)) {
    PostEnded(request);
  }
  // The stream is halted after the request is taken, so the hook that
  // Mix_HaltMusic calls finds nothing armed.
  Mix_HaltMusic();
}

void TMediaPlayer::Close() {
  if (Mix_Music* music = Detach(); music != nullptr) {
    Mix_FreeMusic(music);
  }
}

_Mix_Music* TMediaPlayer::Detach() {
  EndPlay();
  if (Owner() == this) {
    SetOwner(nullptr);
  }
  return std::exchange(music_, nullptr);
}

void TMediaPlayer::Open() {
  // The file before is closed at once (its play ends, with its notification) but
  // freed only after the next is loaded: while one synthesiser holds the sound font,
  // FluidSynth takes its samples from its cache, which makes a MIDI load about an
  // eighth faster.
  const std::unique_ptr<Mix_Music, void (*)(Mix_Music*)> previous(Detach(), &Mix_FreeMusic);
  const std::string& path = fileName_;
  if (path.empty()) {
    throw Exception("No sound file name given");
  }
  const SoundKind kind =
      deviceType_ == DeviceType::dtAutoSelect ? KindFromName(path) : SoundKind::ByContent;
  // Owned here until SDL_mixer takes it, even when it fails.
  std::unique_ptr<SDL_RWops, int (*)(SDL_RWops*)> source(SDL_RWFromFile(path.c_str(), "rb"),
                                                         &SDL_RWclose);
  if (source == nullptr) {
    std::error_code error;
    if (!std::filesystem::exists(path, error)) {
      throw Exception("The sound file " + path + " does not exist");
    }
    throw Exception("The sound file " + path + " cannot be read: " + SdlError());
  }
  // SDL_mixer loads any bytes as MIDI and plays them as a sound that ends at once,
  // so a MIDI file's header is checked here. Every other kind is checked by its
  // loader, and only a failed load asks the file why.
  if (kind == SoundKind::Midi) {
    char head[12] = {};
    const std::size_t length = SDL_RWread(source.get(), head, 1, sizeof head);
    if (!HeaderFits(kind, head, length) || SDL_RWseek(source.get(), 0, RW_SEEK_SET) != 0) {
      throw Exception(WhyNot(path, kind, ""));
    }
  }

  OpenDevice(&TMediaPlayer::MusicFinished);
  if (kind == SoundKind::Midi && !SetSoundFonts()) {
    throw Exception("The MIDI file " + path +
                    " cannot be played: no General MIDI sound font is installed (install "
                    "timgm6mb-soundfont, or name one in SDL_SOUNDFONTS)");
  }
  if (kind == SoundKind::ByContent) {
    SetSoundFonts();
  }

  // The stream is the process's: the file another player holds is closed first.
  if (TMediaPlayer* other = Owner(); other != nullptr && other != this) {
    other->Close();
  }
  const Mix_MusicType type = kind == SoundKind::Wave   ? MUS_WAV
                             : kind == SoundKind::Midi ? MUS_MID
                                                       : MUS_NONE;
  // With freesrc SDL_mixer closes the source whether or not the load succeeds.
  SDL_RWops* taken = source.release();
  Mix_Music* music = type == MUS_NONE ? Mix_LoadMUS_RW(taken, SDL_TRUE)
                                      : Mix_LoadMUSType_RW(taken, type, SDL_TRUE);
  if (music == nullptr) {
    std::string reason = SdlError();
    if (kind == SoundKind::Midi) {
      // SDL_mixer's last word is often its fallback synthesiser's, not the font's.
      reason += " (sound font " + Device().fonts + ")";
    }
    throw Exception(WhyNot(path, kind, reason));
  }
  music_ = music;
  SetOwner(this);
}

void TMediaPlayer::Play() {
  if (music_ == nullptr) {
    throw Exception(kNothingOpenText);
  }
  // A play over a play supersedes it. Halting first also makes sure no late hook
  // of the sound before can take the new request.
  EndPlay();
  const std::uint64_t request = NextRequest();
  request_ = request;
  Arm(request);
  if (Mix_PlayMusic(music_, 1) != 0) {
    // Not raised: the request fails, the player stays stopped, and the
    // notification tells the end of the request like any other.
    request_ = 0;
    if (TakeArmed(request)) {
      PostEnded(request);
    }
  }
}

void TMediaPlayer::Stop() {
  if (music_ == nullptr) {
    throw Exception(kNothingOpenText);
  }
  EndPlay();
}

PlayerMode TMediaPlayer::Mode() const {
  if (music_ == nullptr) {
    return PlayerMode::NotReady;
  }
  return request_ != 0 ? PlayerMode::Playing : PlayerMode::Stopped;
}

void TMediaPlayer::PrepareMidi() {
  try {
    OpenDevice(&TMediaPlayer::MusicFinished);
  } catch (const Exception&) {
    return;  // the Open that needs the device reports it
  }
  AudioDevice& device = Device();
  if (device.midiPrepared || !SetSoundFonts()) {
    return;
  }
  device.midiPrepared = true;
  // Keeping this synthesiser made later loads no faster, so it goes at once.
  if (Mix_Music* empty =
          Mix_LoadMUSType_RW(SDL_RWFromConstMem(kEmptyMidi, sizeof kEmptyMidi), MUS_MID, SDL_TRUE);
      empty != nullptr) {
    Mix_FreeMusic(empty);
  }
}

std::unique_ptr<MediaPlayer> CreateSystemMediaPlayer() {
  return std::make_unique<TMediaPlayer>();
}

}  // namespace orvalo
