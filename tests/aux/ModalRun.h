#pragma once

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <functional>

namespace orvalo::test {

// Runs `show` (a blocking modal showing) and, once its loop runs, `during`.
// If the window is still up after `during`, `close` ends the showing, so a
// failed expectation can never leave a test waiting. A second timer closes
// the window after five seconds in any case. Returns what `show` returned.
inline int RunModal(QDialog& window, const std::function<int()>& show,
                    const std::function<void()>& during, const std::function<void()>& close) {
  QTimer::singleShot(0, &window, [&] {
    during();
    if (window.isVisible()) {
      close();
    }
  });
  QTimer safety;
  safety.setSingleShot(true);
  QObject::connect(&safety, &QTimer::timeout, &window, [&] {
    if (window.isVisible()) {
      close();
    }
  });
  safety.start(5000);
  return show();
}

}  // namespace orvalo::test
