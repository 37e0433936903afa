/*
 * Hides and shows the pointer through Qt's application-wide override cursor, with one flag
 * remembering the current state.
 */
#include "platform/app/Cursor.h"

#include <QGuiApplication>
#include <QPixmap>

namespace orvalo {

namespace {
bool pointerHidden = false;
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

void ShowCursor(bool show) {
  // Qt stacks override cursors: a second push would need a second restore, so a repeated request
  // stops here.
  if (show == !pointerHidden) {
    return;
  }
  pointerHidden = !show;
  if (pointerHidden) {
    QGuiApplication::setOverrideCursor(HiddenPointerCursor(QGuiApplication::platformName()));
  } else {
    QGuiApplication::restoreOverrideCursor();
  }
}

}  // namespace orvalo
