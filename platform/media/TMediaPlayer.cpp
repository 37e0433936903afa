#include "platform/media/TMediaPlayer.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <QMetaObject>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/app/Exception.h"
#include "platform/media/AudioDevice.h"
#include "platform/media/SoundFile.h"

namespace orvalo {

namespace {

constexpr const char* kNothingOpenText = "No MCI device open";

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

// Players alive in the process; the last one to go closes the audio device.
int& Players() {
  static int players = 0;  // GUI thread only
  return players;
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

TMediaPlayer::TMediaPlayer() {
  ++Players();
}

TMediaPlayer::~TMediaPlayer() {
  Close();
  if (--Players() == 0) {
    CloseAudioDevice();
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

  OpenAudioDevice(&TMediaPlayer::MusicFinished);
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
      reason += " (sound font " + SoundFontsInUse() + ")";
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
    OpenAudioDevice(&TMediaPlayer::MusicFinished);
  } catch (const Exception&) {
    return;  // the Open that needs the device reports it
  }
  if (SetSoundFonts()) {
    PrepareMidiSynth();
  }
}

std::unique_ptr<MediaPlayer> CreateSystemMediaPlayer() {
  return std::make_unique<TMediaPlayer>();
}

}  // namespace orvalo
