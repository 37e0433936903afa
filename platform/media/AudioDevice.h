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
bool AudioDeviceOpen();

// Hands SDL_mixer the sound fonts once per device; false when there are none.
bool SetSoundFonts();
// The sound fonts handed to SDL_mixer, as SoundFontPaths gave them.
const std::string& SoundFontsInUse();

// Loads an empty MIDI file once per device, which sets up the synthesiser and reads
// the sound font. Needs the device open and the sound fonts set.
void PrepareMidiSynth();

// The text of SDL's last error, never empty.
std::string SdlError();

}  // namespace orvalo
