/*
 * Multiplies the primary screen's logical size by its device pixel ratio and rounds: 1536 x 864 at
 * 1.25 gives 1920 x 1080, no screen 0 x 0.
 */
#include "platform/app/Screen.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>

namespace orvalo {

ScreenSize QtScreen::PrimaryScreenSize() const {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) {
    return {};
  }
  const QSize logical = screen->geometry().size();
  const qreal ratio = screen->devicePixelRatio();
  return {static_cast<int>(std::lround(logical.width() * ratio)),
          static_cast<int>(std::lround(logical.height() * ratio))};
}

}  // namespace orvalo
