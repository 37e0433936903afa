#include "platform/app/ModalFocus.h"

#include <QApplication>
#include <QWindow>

namespace orvalo {

namespace {

// The window the last box gave the keyboard back to. The window system makes it
// active again only some time after the box has gone, so a box that follows at
// once (the maximum message after the file dialog) finds no active window.
QPointer<QWidget>& LastOwner() {
  static QPointer<QWidget> owner;
  return owner;
}

QWidget* OwnerNow() {
  if (QWidget* active = QApplication::activeWindow()) {
    return active;
  }
  QWidget* last = LastOwner();
  return last != nullptr && last->isVisible() ? last : nullptr;
}

}  // namespace

ModalFocusReturn::ModalFocusReturn() : window_(OwnerNow()), control_(QApplication::focusWidget()) {}

void ModalFocusReturn::Own(QWidget& box) const {
  if (window_ == nullptr || window_ == &box || !box.isWindow() || !window_->isVisible()) {
    return;
  }
  // The native windows exist from here on, so the hint goes out with the map.
  window_->winId();
  box.winId();
  if (QWindow* owner = window_->windowHandle(); owner != nullptr && box.windowHandle() != nullptr) {
    box.windowHandle()->setTransientParent(owner);
  }
}

ModalFocusReturn::~ModalFocusReturn() {
  if (window_ == nullptr || !window_->isVisible()) {
    return;
  }
  window_->activateWindow();
  LastOwner() = window_;
  if (control_ != nullptr && control_->window() == window_ && control_->isVisible() &&
      control_->isEnabled()) {
    control_->setFocus(Qt::ActiveWindowFocusReason);
  }
}

}  // namespace orvalo
