#include "platform/app/HostWindow.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace orvalo {

std::optional<unsigned long> ParseWindowId(const std::string& text) {
  int base = 10;
  std::size_t start = 0;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    start = 2;
  }
  unsigned long id = 0;
  const char* first = text.data() + start;
  const char* last = text.data() + text.size();
  const auto [end, error] = std::from_chars(first, last, id, base);
  if (first == last || error != std::errc() || end != last || id == 0) {
    return std::nullopt;
  }
  return id;
}

std::optional<unsigned long> HostWindowFromEnvironment() {
  const char* value = std::getenv("XSCREENSAVER_WINDOW");
  return value == nullptr ? std::nullopt : ParseWindowId(value);
}

ScreenSize HostWindowScreen::PrimaryScreenSize() const {
  const std::unique_ptr<QWindow> host(QWindow::fromWinId(static_cast<WId>(windowId_)));
  const QSize logical = host->geometry().size();
  const qreal ratio = host->devicePixelRatio();
  return {static_cast<int>(std::lround(logical.width() * ratio)),
          static_cast<int>(std::lround(logical.height() * ratio))};
}

}  // namespace orvalo
