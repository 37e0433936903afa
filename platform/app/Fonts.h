#pragma once

#include <QFont>
#include <QString>

namespace orvalo {

// The fonts the windows were designed with. "MS Sans Serif" and "Terminal" are
// used where the system has them; else the faces that Debian's fonts-wine ships
// ("MS Sans Serif", and "Fixedsys" for "Terminal") are loaded from its folder;
// else the system's sans-serif or fixed-width face stands in.
// `pixelHeight` is the character height in pixels.
QFont DesignFont(const QString& family, int pixelHeight, bool bold = false);

}  // namespace orvalo
