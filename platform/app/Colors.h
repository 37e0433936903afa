#pragma once

#include <QColor>

namespace orvalo {

// The named colours of the windows and of the background colour sets.
inline const QColor clBlack(0, 0, 0);
inline const QColor clMaroon(128, 0, 0);
inline const QColor clGreen(0, 128, 0);
inline const QColor clNavy(0, 0, 128);
inline const QColor clPurple(128, 0, 128);
inline const QColor clGray(128, 128, 128);
inline const QColor clSilver(192, 192, 192);
inline const QColor clRed(255, 0, 0);
inline const QColor clYellow(255, 255, 0);
inline const QColor clAqua(0, 255, 255);
inline const QColor clFuchsia(255, 0, 255);
inline const QColor clWhite(255, 255, 255);

// The settings dialog's and the More Software window's own background.
inline const QColor kSettingsWindowColor(95, 115, 175);

}  // namespace orvalo
