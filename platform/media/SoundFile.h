#pragma once

#include <cstddef>
#include <string>

namespace orvalo {

// How a sound file is played, chosen from its extension so that the settings'
// lists mean what their names say: .wav as a WAV file, .mid, .midi, .kar and .rmi
// as MIDI; any other name is left to SDL_mixer's detection from the content.
enum class SoundKind { Wave, Midi, ByContent };

SoundKind KindFromName(const std::string& path);

// Whether the file's first `length` bytes (up to 12) are those of `kind`: RIFF
// WAVE for Wave, a standard MIDI header or RIFF MIDI for Midi; anything for
// ByContent.
bool HeaderFits(SoundKind kind, const char (&head)[12], std::size_t length);

}  // namespace orvalo
