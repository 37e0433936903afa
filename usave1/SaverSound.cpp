/*
 * Runs the sounds by polling: a tick starts CurWav only when the player reports Stopped, so a
 * newly drawn sound waits for that and never cuts off the one playing.
 */
#include "usave1/SaverSound.h"

#include <exception>

#include "platform/app/Log.h"

namespace orvalo {

void StartSound(SaverState& state, MediaPlayer& player) {
  try {
    player.SetFileName(state.CurWav);
    player.Open();
    player.Play();
  } catch (const std::exception& error) {
    // An error from any of the three calls lands here; clearing SoundOn also stops later restarts
    // and draws.
    qCWarning(lcSound, "Sound off for the rest of the run: %s", error.what());
    state.SoundOn = false;
  }
}

void SoundRestartStep(SaverState& state, MediaPlayer& player) {
  if (state.SoundOn && player.Mode() == PlayerMode::Stopped) {
    StartSound(state, player);
  }
}

void PickNextSound(SaverState& state, RandomDraw& random) {
  if (!state.SoundOn || state.WavCount <= 0) {
    return;
  }
  // Lists count from 1, so a draw of 0 picks entry 1.
  state.WavPos = random.Random(state.WavCount) + 1;
  state.CurWav = state.WavList[state.WavPos];
}

void MediaPlayer1Notify(MediaPlayer& player) {
  if (player.Mode() != PlayerMode::NotReady) {
    player.Stop();
  }
}

void StopIfPlaying(MediaPlayer& player) {
  if (player.Mode() == PlayerMode::Playing) {
    player.Stop();
  }
}

}  // namespace orvalo
