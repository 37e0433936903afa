#pragma once

#include <QFont>
#include <QString>

namespace orvalo {

// The fonts the windows were designed with, or the closest face this system has.
// "MS Sans Serif" is used where the system has it as a scalable face (so that bold
// and every size exist); else Liberation Sans (Debian's fonts-liberation2), whose
// widths match the design's closely enough that no caption is cut; else the
// system's sans-serif face. "Terminal" is used where the system has it; else the
// Fixedsys face that Debian's fonts-wine ships is loaded from its folder; else the
// system's fixed-width face. Where the face found has bitmaps only (fonts-wine's
// Fixedsys, a bitmap "MS Sans Serif") and the screen is scaled (a device pixel
// ratio above 1), a scalable face of the same kind stands in, sized and stretched
// to the bitmap face's line height and text width. `pixelHeight` is the
// character height in pixels.
QFont DesignFont(const QString& family, int pixelHeight, bool bold = false);

// Runs the font configuration's start-up (the look-up of the system's fonts, which
// the first font looked up needs) on a thread of its own, so that the first font
// looked up afterwards finds it done instead of holding up the GUI thread, and the
// input with it, for its whole length. The thread is never joined: for a process
// that ends with _exit. Needs the application object.
void PrepareFontsBeside();

}  // namespace orvalo
