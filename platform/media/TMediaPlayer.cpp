#include "platform/media/TMediaPlayer.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <unistd.h>

#include <QMetaObject>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/fs/Exception.h"
#include "platform/fs/FileBytes.h"
#include "platform/media/AudioDevice.h"
#include "platform/media/LibraryMessages.h"
#include "platform/media/SoundFile.h"
#include "platform/media/WaveHeader.h"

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

// A sound file open for SDL: SDL reads it through the descriptor that was checked
// to be a regular file, never by its name, which may meanwhile name something else.
struct SoundSource {
  std::unique_ptr<SDL_RWops, int (*)(SDL_RWops*)> stream{nullptr, &SDL_RWclose};
  // The stream's descriptor, open as long as the stream is, for checks by pread().
  int descriptor = -1;
  char head[12] = {};
  std::size_t headLength = 0;
};

SoundSource OpenSoundSource(const std::string& path) {
  RegularFile file(path);
  switch (file.Why()) {
    case RegularFile::Failure::None:
      break;
    case RegularFile::Failure::Missing:
      throw Exception("The sound file " + path + " does not exist");
    case RegularFile::Failure::Folder:
      throw Exception("The sound file " + path + " is a folder");
    case RegularFile::Failure::Special:
      throw Exception("The sound file " + path + " is not a regular file");
    case RegularFile::Failure::System:
      throw Exception("The sound file " + path + " cannot be read: " + file.Reason());
  }
  SoundSource source;
  const ssize_t length = ::pread(file.Descriptor(), source.head, sizeof source.head, 0);
  if (length < 0) {
    throw Exception("The sound file " + path + " cannot be read: " + std::strerror(errno));
  }
  source.headLength = static_cast<std::size_t>(length);
  std::FILE* stream = ::fdopen(file.Descriptor(), "rb");
  if (stream == nullptr) {
    throw Exception("The sound file " + path + " cannot be read: " + std::strerror(errno));
  }
  source.descriptor = file.Release();
  source.stream.reset(SDL_RWFromFP(stream, SDL_TRUE));
  if (source.stream == nullptr) {
    // Only read from: its close has nothing to flush that could fail.
    static_cast<void>(std::fclose(stream));
    throw Exception("The sound file " + path + " cannot be read: " + SdlError());
  }
  return source;
}

// The reason a file that opened could not be loaded as `kind`, for the error text.
std::string WhyNot(const std::string& path, SoundKind kind, const SoundSource& source,
                   const std::string& loaderError) {
  if (!HeaderFits(kind, source.head, source.headLength)) {
    return "The sound file " + path +
           (kind == SoundKind::Wave ? " is not a WAV file" : " is not a MIDI file");
  }
  return "The sound file " + path + " cannot be played: " + loaderError;
}

// Refuses a file whose header SDL_mixer would not check, or would trust too far.
void CheckHeader(const std::string& path, SoundKind kind, const SoundSource& source) {
  // SDL_mixer loads any bytes as MIDI and plays them as a sound that ends at once,
  // so a MIDI file's header is checked here. Every other kind is checked by its
  // loader, and only a failed load asks the header why.
  if (kind == SoundKind::Midi && !HeaderFits(kind, source.head, source.headLength)) {
    throw Exception(WhyNot(path, kind, source, ""));
  }
  // SDL_mixer's WAV loader trusts the header it reads, and some headers crash it.
  if (kind == SoundKind::Wave || (kind == SoundKind::ByContent &&
                                  HeaderFits(SoundKind::Wave, source.head, source.headLength))) {
    if (const WaveFault fault = CheckWaveFile(source.descriptor); fault != WaveFault::None) {
      throw Exception(fault == WaveFault::NotWave
                          ? WhyNot(path, kind, source, "")
                          : "The sound file " + path +
                                " cannot be played: " + WaveFaultText(fault));
    }
  }
}

// Sets the sound fonts a file of `kind` plays with; without one a MIDI file fails.
// The audio device is open.
void ChooseSoundFonts(const std::string& path, SoundKind kind, const SoundSource& source) {
  // Without a font of ours SDL_mixer would take SDL_SOUNDFONTS by name, unchecked,
  // so content that SDL_mixer detects as MIDI needs one too.
  const bool needsFont =
      kind == SoundKind::Midi ||
      (kind == SoundKind::ByContent && HeaderFits(SoundKind::Midi, source.head, source.headLength));
  if (needsFont && !SetSoundFonts()) {
    throw Exception("The MIDI file " + path + " cannot be played: " +
                    (SoundFontRefusals().empty()
                         ? std::string("no General MIDI sound font is installed (install "
                                       "timgm6mb-soundfont, or name one in SDL_SOUNDFONTS)")
                         : SoundFontRefusals()));
  }
  if (kind == SoundKind::ByContent) {
    SetSoundFonts();
  }
}

// Loads the music from `source`, whose stream SDL_mixer takes and closes.
Mix_Music* LoadMusic(const std::string& path, SoundKind kind, SoundSource& source) {
  const Mix_MusicType type = kind == SoundKind::Wave   ? MUS_WAV
                             : kind == SoundKind::Midi ? MUS_MID
                                                       : MUS_NONE;
  // With freesrc SDL_mixer closes the source whether or not the load succeeds.
  SDL_RWops* taken = source.stream.release();
  // A decoder's own complaint about the file (libmpg123's about a file cut short)
  // goes into the one line that says the file cannot be played.
  LibraryMessages printed;
  Mix_Music* music = type == MUS_NONE ? Mix_LoadMUS_RW(taken, SDL_TRUE)
                                      : Mix_LoadMUSType_RW(taken, type, SDL_TRUE);
  const std::string said = music == nullptr ? printed.Take() : std::string();
  printed.Release();
  if (music == nullptr) {
    std::string reason = SdlError();
    if (!said.empty()) {
      reason += " (" + said + ")";
    }
    if (kind == SoundKind::Midi) {
      // SDL_mixer's last word is often its fallback synthesiser's, not the font's.
      reason += " (sound font " + SoundFontsInUse() + ")";
    }
    throw Exception(WhyNot(path, kind, source, reason));
  }
  return music;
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
  QMetaObject::invokeMethod(this, "PlayEnded", Qt::QueuedConnection,
                            Q_ARG(quint64, static_cast<quint64>(request)));
}

void TMediaPlayer::PlayEnded(quint64 request) {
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

Mix_Music* TMediaPlayer::Detach() {
  EndPlay();
  if (Owner() == this) {
    SetOwner(nullptr);
  }
  return std::exchange(music_, nullptr);
}

void TMediaPlayer::Open() {
  // The file before is closed at once (its play ends, with its notification) but
  // freed only after the next is loaded: while one synthesiser holds the sound font,
  // FluidSynth takes its samples from its cache, which shortens the gap between two
  // MIDI files.
  const std::unique_ptr<Mix_Music, void (*)(Mix_Music*)> previous(Detach(), &Mix_FreeMusic);
  const std::string& path = fileName_;
  if (path.empty()) {
    throw Exception("No sound file name given");
  }
  const SoundKind kind = KindFromName(path);
  // Owned here until SDL_mixer takes it, even when it fails.
  SoundSource source = OpenSoundSource(path);
  CheckHeader(path, kind, source);
  OpenAudioDevice(&TMediaPlayer::MusicFinished);
  ChooseSoundFonts(path, kind, source);
  // The stream is the process's: the file another player holds is closed first.
  if (TMediaPlayer* other = Owner(); other != nullptr && other != this) {
    other->Close();
  }
  music_ = LoadMusic(path, kind, source);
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

}  // namespace orvalo
