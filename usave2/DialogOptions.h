#pragma once

#include <optional>

#include "settings/Settings.h"

namespace orvalo {

class TIniFile;

// The smallest custom picture size the dialog shows and writes, in pixels.
inline constexpr int kMinimumSizePx = 25;

// The options as the dialog's buttons and size labels hold them. A group with no
// button selected (the dialog's creation failed before choosing) is nullopt.
struct DialogOptions {
  bool soundOn = false;
  bool inOrder = false;
  std::optional<ColorSet> colorSet;
  std::optional<DisplayMode> displayMode;
  // The `Time` code, 1 to 4 (15, 30, 45, 60 seconds).
  std::optional<int> delayCode;
  int heightPx = kMinimumSizePx;
  int widthPx = kMinimumSizePx;

  bool operator==(const DialogOptions&) const = default;
};

// A stored size as the dialog shows it: below 25 (or missing, -1) it shows 25.
int ShownSizePx(int storedPx);
// The `Time` code the dialog selects: 1 to 3 as they are, anything else 4.
int DelayCodeFromCode(int code);

// Reads, in this order, Sound, Seq, Color, Picdis, Time, Height and Width of
// section Options, each with the readers' fall-back; every group has a choice.
DialogOptions ReadDialogOptions(const TIniFile& ini);

// Writes, in this order, Sound, Seq, Color (4 when none is chosen), Picdis (not at
// all when none is chosen: it has no fall-back), Time (4 when none is chosen),
// Height and Width. A failed write throws and leaves the keys before it written.
void WriteDialogOptions(TIniFile& ini, const DialogOptions& options);

}  // namespace orvalo
