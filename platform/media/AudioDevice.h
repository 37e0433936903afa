#pragma once

#include <string>
#include <vector>

namespace orvalo {

// The process's one audio device and the sound fonts SDL_mixer plays MIDI with.
// GUI thread only.

// Opens the device once, with `hook` as SDL_mixer's end-of-music hook; does
// nothing when it is open. Throws orvalo::Exception "No sound output device: ..."
// when it cannot be opened.
void OpenAudioDevice(void (*hook)());
// Closes the device when it is open; the next one reads the sound-font choice again.
void CloseAudioDevice();

// Hands SDL_mixer the sound fonts once per device: each usable font SDL_SOUNDFONTS
// names; where it names none that is usable (or is not set), the first of
// SystemSoundFonts that is, with one line in the log when SDL_SOUNDFONTS was set.
// A font is usable when it opens without blocking as a regular file and
// FluidSynth can load it; one that is not is left out with a line in the log.
// False when none is left.
bool SetSoundFonts();
// The General MIDI sound fonts installed where Linux distributions put them,
// the system's default first.
std::vector<std::string> SystemSoundFonts();
// The sound fonts handed to SDL_mixer, by the names the user gave them.
const std::string& SoundFontsInUse();

// Loads an empty MIDI file once per device, which sets up the synthesiser and reads
// the sound font. Needs the device open and the sound fonts set.
void PrepareMidiSynth();

// The text of SDL's last error, never empty.
std::string SdlError();

}  // namespace orvalo
