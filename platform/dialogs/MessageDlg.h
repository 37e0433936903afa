#pragma once

#include <QFlags>
#include <QString>

class QWidget;

namespace orvalo {

// The kinds of message box; each has its own title and icon.
enum class MsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation };

// The buttons a box may offer.
enum class MsgDlgBtn { mbOK = 0x1, mbCancel = 0x2 };
Q_DECLARE_FLAGS(MsgDlgButtons, MsgDlgBtn)
Q_DECLARE_OPERATORS_FOR_FLAGS(MsgDlgButtons)

// Which button closed a box.
enum class ModalResult { mrNone = 0, mrOk = 1, mrCancel = 2 };

// "Warning", "Error", "Information" or "Confirm".
QString MessageTitle(MsgDlgType kind);

class DialogAnswerer;

// Shows a modal message box centred on the screen: the kind's title and icon, the
// text wrapped at half the screen's width, and the buttons asked for ("OK" always,
// as the default button). Esc and the window's close control answer "Cancel" when
// it is offered, else "OK". Returns the button that closed the box, with the
// keyboard back on the control that had it (ModalFocusReturn). Given an answerer
// (DialogAnswerer.h), it answers instead and nothing shows.
ModalResult MessageDlg(const QString& text, MsgDlgType kind, MsgDlgButtons buttons,
                       DialogAnswerer* answerer = nullptr);

}  // namespace orvalo
