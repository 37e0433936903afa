#pragma once

#include <string>

#include "platform/fs/AtomicFile.h"

namespace orvalo {

// The single-instance look-up: "a saver window of this program exists" for this
// user. A saver window holds a SaverWindowMarker from its creation until it closes;
// the marker is an advisory lock, so a crashed saver leaves no marker behind. The
// lock file is the marker's own: it is made when the marker is taken and removed
// when the marker is given up, so the look-up makes no file and the folder keeps
// none of a run that has ended. `hostWindow` names the window a screen-saver host gave the saver to
// draw into (empty for a saver of its own): savers for other host windows do not count.

// True while a marker for `hostWindow` is held by any process of this user.
bool SaverWindowExists(const std::string& hostWindow = {});

class SaverWindowMarker {
 public:
  explicit SaverWindowMarker(const std::string& hostWindow = {});
  ~SaverWindowMarker();
  SaverWindowMarker(const SaverWindowMarker&) = delete;
  SaverWindowMarker& operator=(const SaverWindowMarker&) = delete;

  // False when the lock could not be taken (no folder for it, or held already).
  bool Held() const { return lock_.Held(); }
  // Gives the marker up and removes its lock file, before the object goes (when
  // the window closes) or as it goes.
  void Release();

 private:
  std::string path_;
  FileLock lock_;
};

// The lock file for `hostWindow`; empty when there is no folder for it (then no
// marker is ever held and no saver window is found).
std::string SaverLockPath(const std::string& hostWindow);

}  // namespace orvalo
