/*
 * Sorts a sound by its path's extension and, separately, tests bytes the caller has read against
 * that kind; nothing here opens a file.
 */
#include "platform/media/SoundFile.h"

#include <cstring>

#include "platform/media/MediaPlayer.h"

namespace orvalo {

std::string LowerExtension(const std::string& path) {
  const std::size_t dot = path.rfind('.');
  const std::size_t slash = path.rfind('/');
  // A dot before the last slash belongs to a folder: "/a.b/song" has no extension, while
  // "/a.b/Song.MID" gives ".mid".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
    return {};
  }
  std::string extension = path.substr(dot);
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return extension;
}

bool IsMidiFileName(const std::string& path) {
  const std::string extension = LowerExtension(path);
  return extension == ".mid" || extension == ".midi" || extension == ".kar" || extension == ".rmi";
}

SoundKind KindFromName(const std::string& path) {
  if (IsMidiFileName(path)) {
    return SoundKind::Midi;
  }
  return LowerExtension(path) == ".wav" ? SoundKind::Wave : SoundKind::ByContent;
}

bool HeaderFits(SoundKind kind, const char (&head)[12], std::size_t length) {
  // Both RIFF forms are told apart by bytes 8 to 11, so a shorter read cannot match; "MThd" needs
  // just four.
  const bool riff = length >= 12 && std::memcmp(head, "RIFF", 4) == 0;
  switch (kind) {
    case SoundKind::Wave:
      return riff && std::memcmp(head + 8, "WAVE", 4) == 0;
    case SoundKind::Midi:
      return (length >= 4 && std::memcmp(head, "MThd", 4) == 0) ||
             (riff && std::memcmp(head + 8, "RMID", 4) == 0);
    case SoundKind::ByContent:
      return true;
  }
  return false;
}

}  // namespace orvalo
