#include "platform/app/Handlers.h"

#include <QCoreApplication>

#include "platform/app/Application.h"

namespace orvalo {

void PresentHandlerError(const ErrorBoxPresenter& present, const QString& errorText) {
  // Without an application object of ours (some tests) the box takes Qt's name.
  const TApplication* application = Application();
  const QString title =
      application != nullptr ? application->Title() : QCoreApplication::applicationName();
  if (present) {
    present(title, ErrorBoxText(errorText));
  } else {
    ShowErrorBox(title, errorText);
  }
}

}  // namespace orvalo
