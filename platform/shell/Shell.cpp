#include "platform/shell/Shell.h"

#include <QDesktopServices>
#include <QUrl>
#include <utility>

namespace orvalo {

namespace {

std::function<bool(const QString&)>& TestOpener() {
  static std::function<bool(const QString&)> opener;
  return opener;
}

}  // namespace

bool OpenUrl(const QString& url) {
  if (TestOpener()) {
    return TestOpener()(url);
  }
  // QDesktopServices goes through the desktop's opener (xdg-open or the portal)
  // with the address as one argument; no shell parses it.
  return QDesktopServices::openUrl(QUrl(url, QUrl::StrictMode));
}

void SetUrlOpenerForTesting(std::function<bool(const QString&)> opener) {
  TestOpener() = std::move(opener);
}

}  // namespace orvalo
