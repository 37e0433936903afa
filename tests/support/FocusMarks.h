#pragma once

// How plainly a control shows that it has the focus: the pixels round it that
// taking the focus turned into a colour standing out from what they showed before.

#include <QApplication>
#include <QImage>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace orvalo::test {

// The contrast ratio of two colours, 1 to 21, as accessibility guidelines define it.
inline double Contrast(const QColor& a, const QColor& b) {
  const auto luminance = [](const QColor& c) {
    const auto channel = [](double v) {
      v /= 255.0;
      return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
  };
  const double la = luminance(a);
  const double lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The number of pixels in and 3 pixels round `control` that change, when the focus
// moves from `elsewhere` (a widget of the same active window, or the window itself)
// to `control`, into a colour with a contrast of at least 3:1 (the least a focus
// mark needs) to the colour they had.
inline int FocusMarks(QWidget* control, QWidget* elsewhere) {
  QWidget* window = control->window();
  elsewhere->setFocus(Qt::TabFocusReason);
  QApplication::processEvents();
  const QRect area = QRect(control->mapTo(window, QPoint(0, 0)), control->size())
                         .adjusted(-3, -3, 3, 3)
                         .intersected(window->rect());
  const QImage before = window->grab(area).toImage();
  control->setFocus(Qt::TabFocusReason);
  QApplication::processEvents();
  if (!control->hasFocus()) {
    return -1;
  }
  const QImage after = window->grab(area).toImage();
  int marks = 0;
  for (int y = 0; y < std::min(before.height(), after.height()); ++y) {
    for (int x = 0; x < std::min(before.width(), after.width()); ++x) {
      marks += Contrast(before.pixelColor(x, y), after.pixelColor(x, y)) >= 3.0 ? 1 : 0;
    }
  }
  return marks;
}

}  // namespace orvalo::test
