#include "platform/app/Handlers.h"

#include <QCoreApplication>

#include "platform/app/Application.h"
#include "platform/app/ErrorBox.h"

namespace orvalo {

namespace {

// The title a box takes when no application object of ours exists (some tests).
QString BoxTitle() {
  if (const TApplication* application = Application()) {
    return application->Title();
  }
  return QCoreApplication::applicationName();
}

}  // namespace

void ShowHandlerError(const std::exception& error) {
  ShowErrorBox(BoxTitle(), QString::fromUtf8(error.what()));
}

void ShowUnknownHandlerError() {
  ShowErrorBox(BoxTitle(), QStringLiteral("Unknown error"));
}

}  // namespace orvalo
