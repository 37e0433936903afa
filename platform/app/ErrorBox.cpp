#include "platform/app/ErrorBox.h"

#include <QMessageBox>
#include <utility>

namespace orvalo {

namespace {

ErrorBoxPresenter& Presenter() {
  static ErrorBoxPresenter presenter;
  return presenter;
}

}  // namespace

QString ErrorBoxText(const QString& errorText) {
  if (!errorText.isEmpty() && errorText.back() > QLatin1Char('.')) {
    return errorText + QLatin1Char('.');
  }
  return errorText;
}

void ShowErrorBox(const QString& title, const QString& errorText) {
  const QString text = ErrorBoxText(errorText);
  if (Presenter()) {
    Presenter()(title, text);
    return;
  }
  QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok);
  box.exec();
}

void SetErrorBoxPresenter(ErrorBoxPresenter presenter) {
  Presenter() = std::move(presenter);
}

}  // namespace orvalo
