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

// What a listed value names: an existing regular file or folder (with or without
// a trailing "/"); nothing when it names neither.
std::optional<ListEntry> ListedEntry(const std::string& path);

// Adds an existing entry at the end of a list: a file goes straight into the
// list while no folder comes before it, anything else waits for the scan.
void AddListed(PathList& list, int& count, std::vector<ListEntry>& toScan, ListEntry entry);

// Adds what the scan of a list found at the list's end; `done`: the scan has
// found everything, and the list is complete.
void AddScanned(PathList& list, int& count, bool& scanning, const PathList& found, bool done);

// Writes Status = 1, reads the options into `state`, and scans both slot lists
// in one pass, keeping the listed files and folders that exist (see SaverState).
// A missing picture ends the scan with no pictures and gives the label's text for
// it; a missing sound ends the scan with no sounds and sound off. Throws when the
// Status write fails.
std::optional<std::string> ReadSaverSettings(SaverState& state, const std::string& settingsPath);

}  // namespace orvalo
