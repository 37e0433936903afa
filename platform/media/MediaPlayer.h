#pragma once

#include <functional>
#include <memory>
#include <string>

namespace orvalo {

// The player's mode: what the saver tests before it plays or stops.
enum class PlayerMode { NotReady, Stopped, Playing };

// The sound player the slide show drives. At most one file is open at a time.
class MediaPlayer {
 public:
  virtual ~MediaPlayer() = default;

  // The path that the next Open opens.
  virtual void SetFileName(const std::string& path) = 0;
  // Closes a file still open, then opens FileName at its start, choosing the
  // back end by the name's extension (.wav, .mid). Throws
  // orvalo::Exception with the reason when the file cannot be opened.
  virtual void Open() = 0;
  // Starts playing from the start and returns at once. Throws "No MCI device open"
  // when nothing is open; a play that fails is not raised and the player stays
  // stopped.
  virtual void Play() = 0;
  // Stops playing and waits. Throws "No MCI device open" when nothing is open.
  virtual void Stop() = 0;
  // NotReady when nothing is open, else Stopped or Playing. A sound that has played
  // out reports Playing until its notification is delivered, so the mode and the
  // notification never disagree within one handler.
  virtual PlayerMode Mode() const = 0;

  // Does ahead of time the slow part of opening the first MIDI file (the audio
  // device and the sound font), so that it does not fall into a timer tick. Never
  // throws; a failure shows again at the Open that needs it. The default does nothing.
  virtual void PrepareMidi() {}

  // Raised once for every Play when it ends (played out, stopped, closed,
  // superseded or failed), from the application's event queue on the GUI thread,
  // never inside another handler. Not raised after the player is destroyed.
  std::function<void()> OnNotify;
};

}  // namespace orvalo

namespace orvalo {

// The system's player: SDL2_mixer from the sound module, which it loads at its
// first Open or PrepareMidi; the audio device opens at the first Open.
std::unique_ptr<MediaPlayer> CreateSystemMediaPlayer();

// Whether dtAutoSelect plays `path` as MIDI: it ends in .mid, .midi, .kar or .rmi,
// in any letter case.
bool IsMidiFileName(const std::string& path);

}  // namespace orvalo
