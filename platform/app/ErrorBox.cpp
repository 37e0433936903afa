#include "platform/app/ErrorBox.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <utility>

#include "platform/app/ModalFocus.h"

namespace orvalo {

namespace {

// Copies the box's title and text on the copy key, so that a user can paste the
// error into a report.
class CopyOnCopyKey final : public QObject {
 public:
  CopyOnCopyKey(QString title, QString text) : title_(std::move(title)), text_(std::move(text)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
      QGuiApplication::clipboard()->setText(title_ + QLatin1Char('\n') + text_);
      return true;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  QString title_;
  QString text_;
};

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
  const ModalFocusReturn focusReturn;
  QMessageBox box(QMessageBox::Critical, title, QString(), QMessageBox::Ok);
  // The text names files: it is shown as it stands, never as markup.
  box.setTextFormat(Qt::PlainText);
  box.setText(text);
  CopyOnCopyKey copier(title, text);
  box.installEventFilter(&copier);
  focusReturn.Own(box);
  box.exec();
}

void SetErrorBoxPresenter(ErrorBoxPresenter presenter) {
  Presenter() = std::move(presenter);
}

}  // namespace orvalo
