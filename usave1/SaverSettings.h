#pragma once

#include <optional>
#include <string>

#include "usave1/SaverState.h"

namespace orvalo {

// The label's text when no picture is listed. Two blanks after the "!": the text
// is the system's own.
inline constexpr const char* kNoPicturesText =
    "You have not entered any pictures for display!  Go into screensaver \"settings\" for "
    "\"Orvalo\", and enter some pictures for viewing.";

// The label's text for a listed picture that does not exist.
std::string MissingPictureText(const std::string& listedValue);

// True when `path` names an existing regular file (a directory does not count).
bool ListedFileExists(const std::string& path);

// Writes Status = 1, reads the options into `state`, and scans both slot lists
// in one pass, keeping the listed files that exist. A missing picture ends the
// scan with PicCount 0 and gives the label's text for it; a missing sound ends
// the scan with WavCount 0 and sound off. Throws when the Status write fails.
std::optional<std::string> ReadSaverSettings(SaverState& state, const std::string& settingsPath);

}  // namespace orvalo
