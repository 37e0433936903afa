#pragma once

#include <string>

namespace orvalo {

// The process's one audio device and the sound fonts SDL_mixer plays MIDI with.
// GUI thread only.

// Opens the device once, with `hook` as SDL_mixer's end-of-music hook; does
// nothing when it is open. Throws orvalo::Exception "No sound output device: ..."
// when it cannot be opened.
void OpenAudioDevice(void (*hook)());
// Closes the device when it is open; the next one reads the sound-font choice again.
void CloseAudioDevice();

// Hands SDL_mixer the sound fonts of SoundFontPaths once per device, each opened
// without blocking and checked to be a regular file; one that is not is left out
// with a line in the log. False when none is left.
bool SetSoundFonts();
// The sound fonts handed to SDL_mixer, by the names the user gave them.
const std::string& SoundFontsInUse();

// Loads an empty MIDI file once per device, which sets up the synthesiser and reads
// the sound font. Needs the device open and the sound fonts set.
void PrepareMidiSynth();

// The text of SDL's last error, never empty.
std::string SdlError();

}  // namespace orvalo
