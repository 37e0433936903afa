#include "platform/shell/Shell.h"

#include <QDesktopServices>
#include <QUrl>

namespace orvalo {

bool OpenUrl(const QString& url) {
  // QDesktopServices goes through the desktop's opener (xdg-open or the portal)
  // with the address as one argument; no shell parses it.
  return QDesktopServices::openUrl(QUrl(url, QUrl::StrictMode));
}

}  // namespace orvalo
