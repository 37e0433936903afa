#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

namespace orvalo::test {

// Runs `answer` on the next modal window once it is up, from the event loop that
// the window's exec() runs. Fails the test when none comes up within about 5 s.
inline void WhenModal(std::function<void(QWidget*)> answer, int triesLeft = 500) {
  QTimer::singleShot(triesLeft == 500 ? 0 : 10, [answer = std::move(answer), triesLeft] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal != nullptr && modal->isVisible()) {
      answer(modal);
    } else if (triesLeft > 0) {
      WhenModal(answer, triesLeft - 1);
    } else {
      ADD_FAILURE() << "no modal window came up";
    }
  });
}

}  // namespace orvalo::test
