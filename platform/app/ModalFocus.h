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

  // Makes `box`, a top-level window about to be shown, transient for the window
  // that was active: the window manager keeps it above that window and, when it
  // closes, hands the focus back there (xfwm4 keeps the focus on a window of its
  // own after a window that belongs to no other). On X11 Qt sends the hint only
  // for windows of the dialog kinds (Qt::Dialog, Qt::Tool, ...).
  void Own(QWidget& box) const;

 private:
  QPointer<QWidget> window_;
  QPointer<QWidget> control_;
};

}  // namespace orvalo
