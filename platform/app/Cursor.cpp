#include "platform/app/Cursor.h"

#include <QCursor>
#include <QGuiApplication>

namespace orvalo {

namespace {
int displayCount = 0;
}

int ShowCursor(bool show) {
  const bool wasHidden = displayCount < 0;
  displayCount += show ? 1 : -1;
  const bool hidden = displayCount < 0;
  if (hidden && !wasHidden) {
    QGuiApplication::setOverrideCursor(Qt::BlankCursor);
  } else if (!hidden && wasHidden) {
    QGuiApplication::restoreOverrideCursor();
  }
  return displayCount;
}

}  // namespace orvalo
