#include "platform/app/ModalFocus.h"

#include <QApplication>

namespace orvalo {

ModalFocusReturn::ModalFocusReturn()
    : window_(QApplication::activeWindow()), control_(QApplication::focusWidget()) {}

ModalFocusReturn::~ModalFocusReturn() {
  if (window_ == nullptr || !window_->isVisible()) {
    return;
  }
  window_->activateWindow();
  if (control_ != nullptr && control_->window() == window_ && control_->isVisible() &&
      control_->isEnabled()) {
    control_->setFocus(Qt::ActiveWindowFocusReason);
  }
}

}  // namespace orvalo
