#pragma once

#include "platform/media/MediaPlayer.h"
#include "usave1/RandomDraw.h"
#include "usave1/SaverState.h"

namespace orvalo {

// The sound sequence of the slide show. A sound that cannot start turns sound off
// for the rest of the run, silently; SoundOn never goes back to true.

// Opens and plays CurWav; any error turns sound off.
void StartSound(SaverState& state, MediaPlayer& player);

// The restart step of every tick: starts CurWav when sound is on and the player
// has stopped. The player is not asked anything while sound is off.
void SoundRestartStep(SaverState& state, MediaPlayer& player);

// The sound choice made with every picture choice, when sound is on and the list
// is not empty: a draw over the whole list, whatever the picture order, which may
// give the sound playing now or the one played last.
void PickNextSound(SaverState& state, RandomDraw& random);

// The player's end-of-play notification: stops a player that has a file open.
void MediaPlayer1Notify(MediaPlayer& player);

// Stops the player if it is playing (the mouse-button ending).
void StopIfPlaying(MediaPlayer& player);

}  // namespace orvalo
