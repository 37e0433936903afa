#pragma once

#include <QCursor>
#include <QString>

namespace orvalo {

// Hides the pointer over every window of the program (false), so that nothing
// stands over the slide show, or shows it again (true). Hiding it twice hides it
// once: one ShowCursor(true) shows it again.
void ShowCursor(bool show);

// The cursor that hides the pointer on the platform named `platformName` (Qt's
// platform plugin name): the blank cursor, or a 1 x 1 fully transparent picture
// where the platform ignores the blank cursor (Wayland leaves the compositor's
// arrow up for it).
QCursor HiddenPointerCursor(const QString& platformName);

}  // namespace orvalo
