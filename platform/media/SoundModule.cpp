// The sound module's entry: the program loads this file only when a player first
// needs it, so that SDL and the libraries under it are not mapped at start.

#include "platform/media/LoadingMediaPlayer.h"
#include "platform/media/TMediaPlayer.h"

extern "C" __attribute__((visibility("default"))) orvalo::MediaPlayer*
orvalo_sound_create_player() {
  return new orvalo::TMediaPlayer();
}
