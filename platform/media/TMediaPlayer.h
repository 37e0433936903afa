#pragma once

#include <SDL_mixer.h>

#include <QObject>
#include <cstdint>
#include <string>

#include "platform/media/MediaPlayer.h"

namespace orvalo {

// The system's player over SDL2_mixer's music stream, which plays one file at a
// time for the whole process: opening a file in one player closes the file of any
// other. The audio device is opened at the first Open (or PrepareMidi) and closed
// when the last player is destroyed. Create and use players on the GUI thread only.
//
// SDL calls the end-of-music hook on its audio thread (or inside Mix_HaltMusic);
// the hook only posts the finished request's number to the player's event queue,
// so every notification and every change of mode happens on the GUI thread, and a
// destroyed player's pending notifications are dropped with it.
class TMediaPlayer final : public QObject, public MediaPlayer {
  Q_OBJECT

 public:
  TMediaPlayer();
  // Closes the open file, which ends a sound still playing; no notification
  // follows.
  ~TMediaPlayer() override;
  TMediaPlayer(const TMediaPlayer&) = delete;
  TMediaPlayer& operator=(const TMediaPlayer&) = delete;

  void SetFileName(const std::string& path) override { fileName_ = path; }
  // A file ending in .wav must be a RIFF WAVE file and one ending in .mid, .midi,
  // .kar or .rmi a standard MIDI file (or RIFF MIDI); other names are left to
  // SDL_mixer's own detection.
  void Open() override;
  void Play() override;
  void Stop() override;
  PlayerMode Mode() const override;
  // Opens the audio device and loads an empty MIDI file once, which sets up the
  // synthesiser and reads the sound font: the first MIDI Open after it takes about
  // half as long.
  void PrepareMidi() override;

 private:
  // The hook SDL_mixer calls when the music stream ends.
  static void MusicFinished();

  void Close();
  // Ends the play request in progress and gives up the open file's music without
  // freeing it; nullptr when nothing was open.
  Mix_Music* Detach();
  // Ends the play request in progress (stop, supersede, close) with its
  // notification.
  void EndPlay();
  // Queues PlayEnded(request) for the GUI thread, from any thread. By the slot's
  // name, so that Qt copies the number into its own event: the hand-over to the
  // GUI thread is Qt's alone (and no object of ours is shared across threads).
  void PostEnded(std::uint64_t request);
  Q_INVOKABLE void PlayEnded(quint64 request);

  std::string fileName_;
  Mix_Music* music_ = nullptr;
  // The play request in progress, 0 for none. Numbers are unique in the process.
  std::uint64_t request_ = 0;
};

}  // namespace orvalo
