#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/media/MediaPlayer.h"

namespace orvalo {

// The name of the function the sound module exports: it makes a new system player,
// which the caller owns and deletes.
inline constexpr const char* kSoundModuleFactory = "orvalo_sound_create_player";
extern "C" {
using SoundModuleFactory = MediaPlayer* (*)();
}

// The sound module, orvalo-sound.so, holds the SDL player and with it the whole
// sound stack, which the program does not map until a player first needs it. Loaded
// once, never unloaded.
struct SoundModule {
  SoundModuleFactory create = nullptr;
  // Why no module could be loaded, when `create` is null.
  std::string failure;
};

// Loads the first of `paths` that loads, RTLD_NOW | RTLD_LOCAL; `failure` names
// each path tried with its reason when none does. A path is opened as sound files
// are (never waiting, a regular file only), checked to be a whole shared object,
// and loaded through that descriptor: a pipe in its place cannot hang the caller
// and a file cut short cannot be mapped.
SoundModule LoadSoundModule(const std::vector<std::string>& paths);

// Where the program looks for the module, in this order: next to the program (the
// build tree), then the install's library folder relative to the program's folder
// (which also finds a staged install), then the library folder the build names.
std::vector<std::string> SoundModulePaths();

// A player that loads the sound module at its first Open or PrepareMidi, through
// `load`, and from then on forwards every call and the notification to a player
// from the module. Before that, and for good when the module cannot be loaded, it
// is a player with nothing open: Open throws orvalo::Exception with the reason.
std::unique_ptr<MediaPlayer> CreateLoadingMediaPlayer(const SoundModule& (*load)());

}  // namespace orvalo
