#pragma once

#include <string>

namespace orvalo {

// The folder that holds the settings file: $XDG_CONFIG_HOME when it is set and
// absolute, else $HOME/.config, else the home folder from the password database
// followed by "/.config"; empty when there is no home folder at all. It need not
// exist yet.
std::string ConfigDirectory();

// Creates `folder` (mode 0700) when it is missing, as the last step of a path
// whose parent is a folder of this user's already: no parent is made (a missing
// home stays missing), nothing is made in another user's folder, and a name held
// by anything else (a dangling symbolic link among others) stays as it is. Returns
// false when `folder` is not a folder afterwards.
bool EnsureLeafDirectory(const std::string& folder);

// Whether $HOME names an existing folder of this user's: where it does not, no
// library may make one in its place.
bool HomeIsUsable();

// Keeps the libraries of the process from writing below $HOME when HomeIsUsable()
// is false: the font configuration would otherwise make $HOME/.cache/fontconfig,
// and so $HOME itself, to store its cache. Called before the application object.
void KeepLibrariesOutOfMissingHome();

// The per-user folder for run-time files: $XDG_RUNTIME_DIR when it is an absolute
// path to a folder owned by this user that nobody else may enter (as the base
// directory rules require), else ConfigDirectory(); empty when that is. The
// $XDG_RUNTIME_DIR meant is the one the process was started with, even after
// ChooseQtRuntimeDirectory has replaced it.
std::string RuntimeDirectory();

// The folder to give Qt as $XDG_RUNTIME_DIR, which Qt otherwise replaces by one it
// makes in /tmp: $XDG_RUNTIME_DIR itself when RuntimeDirectory() takes it, else
// ConfigDirectory() when that is this user's and closed to others, else its
// subfolder "orvalo-runtime", made with mode 0700. Empty when there is none. Both
// folders are made only as EnsureLeafDirectory makes them.
std::string QtRuntimeDirectory();

// Gives Qt QtRuntimeDirectory() for its run-time files, before the application
// object is made, when it differs from $XDG_RUNTIME_DIR. A relative
// $WAYLAND_DISPLAY, which names a socket in the old folder, is made absolute.
// With no such folder, and no existing folder in $XDG_RUNTIME_DIR, Qt is given
// a name that cannot be made, so that it makes no folder of its own in the shared
// temporary folder (or where a missing $XDG_RUNTIME_DIR points).
void ChooseQtRuntimeDirectory();

// Where ChooseQtRuntimeDirectory found no folder at all, Qt still falls back to a
// folder of its own in $TMPDIR: for a process that starts no other program (the
// saver), $TMPDIR is then given the same name that cannot be made.
void KeepQtOutOfSharedTemporaries();

}  // namespace orvalo
