#include "platform/app/Cursor.h"

#include <QGuiApplication>
#include <QPixmap>

namespace orvalo {

namespace {
int displayCount = 0;
}

QCursor HiddenPointerCursor(const QString& platformName) {
  // "wayland", "wayland-egl" and the like.
  if (platformName.startsWith(QStringLiteral("wayland"))) {
    QPixmap clear(1, 1);
    clear.fill(Qt::transparent);
    return QCursor(clear, 0, 0);
  }
  return QCursor(Qt::BlankCursor);
}

int ShowCursor(bool show) {
  const bool wasHidden = displayCount < 0;
  displayCount += show ? 1 : -1;
  const bool hidden = displayCount < 0;
  if (hidden && !wasHidden) {
    QGuiApplication::setOverrideCursor(HiddenPointerCursor(QGuiApplication::platformName()));
  } else if (!hidden && wasHidden) {
    QGuiApplication::restoreOverrideCursor();
  }
  return displayCount;
}

}  // namespace orvalo
