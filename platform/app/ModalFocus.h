#pragma once

#include <QPointer>
#include <QWidget>

namespace orvalo {

// Gives the keyboard back to the window and the control that had it before a modal
// box or dialog of ours, once the box has closed. A window manager does that by
// itself; without one the input focus goes to the root window as the box's window
// goes, and the next key would reach nothing. Held on the stack round the box's
// exec(); a window or control gone or hidden meanwhile is left alone.
class ModalFocusReturn final {
 public:
  ModalFocusReturn();
  ~ModalFocusReturn();
  ModalFocusReturn(const ModalFocusReturn&) = delete;
  ModalFocusReturn& operator=(const ModalFocusReturn&) = delete;

 private:
  QPointer<QWidget> window_;
  QPointer<QWidget> control_;
};

}  // namespace orvalo
