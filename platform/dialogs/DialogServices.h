#pragma once

#include <QString>
#include <functional>
#include <memory>

#include "platform/app/ErrorBox.h"
#include "platform/app/Screen.h"
#include "platform/dialogs/DialogAnswerer.h"

namespace orvalo {

// What the settings windows take from outside; tests replace any of it.
struct DialogServices {
  std::shared_ptr<const Screen> screen;
  // Answers the message boxes and file-open dialogs; null shows the real ones.
  std::shared_ptr<DialogAnswerer> answerer;
  // Shows the general error box for an error that ended one of the window's
  // handlers, with the box's title and finished text.
  ErrorBoxPresenter presentError;
  // Hands a web address to the desktop; whether it took it.
  std::function<bool(const QString& url)> openUrl;
};

// The primary screen, the real boxes and dialogs, the real error box and the
// desktop's URL opener.
DialogServices SystemDialogServices();

}  // namespace orvalo
