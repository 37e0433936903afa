#pragma once

#include <QCursor>
#include <QString>

namespace orvalo {

// The pointer's display count, as the old platform kept it: each ShowCursor(false)
// takes one off, each ShowCursor(true) adds one back, and the pointer is hidden over
// every window of the program while the count is below 0. Returns the new count.
int ShowCursor(bool show);

// The cursor that hides the pointer on the platform named `platformName` (Qt's
// platform plugin name): the blank cursor, or a 1 x 1 fully transparent picture
// where the platform ignores the blank cursor (Wayland leaves the compositor's
// arrow up for it).
QCursor HiddenPointerCursor(const QString& platformName);

}  // namespace orvalo
