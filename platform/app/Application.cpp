#include "platform/app/Application.h"

#include <QCloseEvent>
#include <QDialog>
#include <QMouseEvent>
#include <QWidget>
#include <optional>

#include "platform/app/Handlers.h"

namespace orvalo {

namespace {

bool IsInputEvent(QEvent::Type type) {
  switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
      return true;
    default:
      return false;
  }
}

// Whether `widget` belongs to a modal box.
bool InModalBox(const QWidget& widget) {
  const QWidget* window = widget.window();
  return window != nullptr && window->isModal();
}

}  // namespace

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
  // Only closing MainForm ends the loop; hidden secondary windows do not count.
  setQuitOnLastWindowClosed(false);
}

TApplication::~TApplication() {
  for (auto form = forms_.rbegin(); form != forms_.rend(); ++form) {
    delete form->data();
  }
}

TApplication* TApplication::Instance() {
  return qobject_cast<TApplication*>(QCoreApplication::instance());
}

int TApplication::Run() {
  if (ShowMainForm && mainForm_ != nullptr) {
    mainForm_->show();
  }
  if (mainForm_ == nullptr || terminating_) {
    return 0;
  }
  return exec();
}

void TApplication::Terminate() {
  terminating_ = true;
  for (QWidget* widget : topLevelWidgets()) {
    if (!widget->isVisible() || !widget->isModal()) {
      continue;
    }
    // done() ends a box's exec() even when its buttons would refuse a close.
    if (auto* dialog = qobject_cast<QDialog*>(widget)) {
      dialog->done(QDialog::Rejected);
    } else {
      widget->close();
    }
  }
  // Ends every loop running now; Run() starts none afterwards.
  exit(0);
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
  bool handled = false;
  try {
    // Widgets see input after their top-level window; the hook sees it once, at the widget.
    if (receiver->isWidgetType() && IsInputEvent(event->type())) {
      auto* widget = static_cast<QWidget*>(receiver);
      const QEvent* seen = event;
      std::optional<QMouseEvent> press;
      if (event->type() == QEvent::MouseButtonDblClick && widget->window() != lastPressWindow_) {
        // Qt paired this click with one on another window and delivered no press.
        const auto* click = static_cast<const QMouseEvent*>(event);
        press.emplace(QEvent::MouseButtonPress, click->position(), click->scenePosition(),
                      click->globalPosition(), click->button(), click->buttons(),
                      click->modifiers(), click->pointingDevice());
        seen = &*press;
      }
      if (seen->type() == QEvent::MouseButtonPress) {
        lastPressWindow_ = widget->window();
      }
      if (OnMessage && !InModalBox(*widget)) {
        OnMessage(widget, *seen);
      }
    }
    handled = QApplication::notify(receiver, event);
  } catch (const std::exception& error) {
    PresentHandlerError({}, QString::fromUtf8(error.what()));
    return true;
  } catch (...) {
    PresentHandlerError({}, QStringLiteral("Unknown error"));
    return true;
  }
  if (event->type() == QEvent::Close && receiver == mainForm_.data() && event->isAccepted()) {
    quit();
  }
  return handled;
}

}  // namespace orvalo
