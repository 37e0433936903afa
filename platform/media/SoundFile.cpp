#include "platform/media/SoundFile.h"

#include <cstring>

#include "platform/fs/AsciiText.h"
#include "platform/media/MediaPlayer.h"

namespace orvalo {

namespace {

// The extension in lower case. Only "/" ends the folder part: the name is the
// file system's, handed to SDL as it stands.
std::string LowerExtension(const std::string& path) {
  return LowerCaseAscii(FileExtension(path, PathSeparators::Slash));
}

}  // namespace

bool IsMidiFileName(const std::string& path) {
  const std::string extension = LowerExtension(path);
  return extension == "mid" || extension == "midi" || extension == "kar" || extension == "rmi";
}

SoundKind KindFromName(const std::string& path) {
  if (IsMidiFileName(path)) {
    return SoundKind::Midi;
  }
  return LowerExtension(path) == "wav" ? SoundKind::Wave : SoundKind::ByContent;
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
