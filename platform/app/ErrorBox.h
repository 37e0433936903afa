#pragma once

#include <QString>
#include <functional>

namespace orvalo {

// The general error box's text: the error text, with a full stop appended when its
// last character sorts after ".".
QString ErrorBoxText(const QString& errorText);

// Shows the modal error box: `title`, a stop icon, the text and one "OK" button;
// once it closes, the keyboard is back where it was (ModalFocusReturn).
void ShowErrorBox(const QString& title, const QString& errorText);

// Tests replace the box: while a presenter is set, ShowErrorBox calls it with the
// title and the box's finished text instead of showing anything.
using ErrorBoxPresenter = std::function<void(const QString& title, const QString& text)>;
void SetErrorBoxPresenter(ErrorBoxPresenter presenter);

}  // namespace orvalo
