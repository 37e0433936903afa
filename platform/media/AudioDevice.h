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
// The sound stops at once; the close itself, which waits out the buffers the
// device plays, goes on beside the caller (the next OpenAudioDevice waits for it),
// so that a process ending now does not wait.
void CloseAudioDevice();

// Hands SDL_mixer the sound fonts once per device: each usable font SDL_SOUNDFONTS
// names; where it names none that is usable (or is not set), the first of
// SystemSoundFonts that is. A font is usable when it opens without blocking as a
// regular file and FluidSynth can load it. The log has a line for each font left
// out while another named is used, one line in all when the system's font stands
// in for the user's, and none when no font is left (SoundFontRefusals then says
// why, for the failure of the MIDI file). False when none is left.
bool SetSoundFonts();
// The General MIDI sound fonts installed where Linux distributions put them,
// the system's default first.
std::vector<std::string> SystemSoundFonts();
// The sound fonts handed to SDL_mixer, by the names the user gave them.
const std::string& SoundFontsInUse();
// When SetSoundFonts found no usable font among those asked for: each one and why
// ("sound font PATH cannot be used: REASON", joined by "; "), which is then said
// in the one line of the MIDI file that cannot play rather than in lines of their
// own. Empty when a font is used or none was found at all.
const std::string& SoundFontRefusals();

// Loads an empty MIDI file once per device, which sets up the synthesiser and reads
// the sound font. Needs the device open and the sound fonts set.
void PrepareMidiSynth();

// The text of SDL's last error, never empty.
std::string SdlError();

}  // namespace orvalo
