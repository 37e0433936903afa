#pragma once

#include <QApplication>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <exception>
#include <functional>
#include <utility>
#include <vector>

#include "platform/app/Handlers.h"

namespace orvalo {

// The application object: the title, the windows created through it, the message
// loop, the input hook, and the general error box for errors that escape a handler.
class TApplication final : public QApplication {
  Q_OBJECT

 public:
  TApplication(int& argc, char** argv);
  // Destroys the windows created through CreateForm, the last created first.
  ~TApplication() override;

  static TApplication* Instance();

  void SetTitle(const QString& title) { title_ = title; }
  const QString& Title() const { return title_; }

  // Creates a window of class Form and stores it in `reference`; the first window
  // created becomes MainForm. Runs the window's FormCreate() (when it has one) with
  // the error box as its guard, so the window exists even when creation fails,
  // then its CreationDone() (when it has one), which lets a window show itself.
  template <class Form>
  void CreateForm(Form*& reference) {
    reference = new Form();
    forms_.emplace_back(reference);
    if (mainForm_ == nullptr) {
      mainForm_ = reference;
    }
    if constexpr (requires(Form * f) { f->FormCreate(); }) {
      Guard([&] { reference->FormCreate(); });
    }
    if constexpr (requires(Form * f) { f->CreationDone(); }) {
      Guard([&] { reference->CreationDone(); });
    }
  }

  QWidget* MainForm() const { return mainForm_; }
  bool ShowMainForm = true;

  // Shows MainForm when ShowMainForm is true, then processes events until MainForm
  // closes; closing MainForm ends the loop. Returns the loop's exit code.
  int Run();

  // Sees every input event (keys, mouse buttons, movement, wheel) addressed to any
  // widget of the process, before it is delivered. It cannot consume the event.
  std::function<void(QWidget* receiver, const QEvent& event)> OnMessage;

  // Shows the general error box for an error that ended a handler.
  void ShowException(const std::exception& error);

  // Runs `handler`, showing any error it raises in the general error box.
  template <class Handler>
  void Guard(Handler&& handler) {
    RunGuarded(std::forward<Handler>(handler));
  }

  bool notify(QObject* receiver, QEvent* event) override;

 private:
  QString title_;
  QPointer<QWidget> mainForm_;
  std::vector<QPointer<QWidget>> forms_;
};

// The application object of this process.
inline TApplication* Application() {
  return TApplication::Instance();
}

}  // namespace orvalo
