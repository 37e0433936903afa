#pragma once

#include <QApplication>
#include <QPointer>
#include <QString>
#include <QWidget>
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

  // Creates a window of class Form from `args` and stores it in `reference`, which
  // clears itself when the window is destroyed; the first window created becomes
  // MainForm. Runs the window's FormCreate() (when it has one) guarded, as every
  // handler runs, so the window exists even when creation fails, then its
  // CreationDone() (when it has one), which lets a window show itself.
  template <class Form, class... Args>
  void CreateForm(QPointer<Form>& reference, Args&&... args) {
    Form* form = new Form(std::forward<Args>(args)...);
    reference = form;
    forms_.emplace_back(form);
    if (mainForm_ == nullptr) {
      mainForm_ = form;
    }
    if constexpr (requires(Form * f) { f->FormCreate(); }) {
      RunGuarded(form, [&] { form->FormCreate(); });
    }
    if constexpr (requires(Form * f) { f->CreationDone(); }) {
      // A run ended while its creation handler's error box was up shows nothing.
      if (!terminating_) {
        RunGuarded(form, [&] { form->CreationDone(); });
      }
    }
  }

  QWidget* MainForm() const { return mainForm_; }
  bool ShowMainForm = true;

  // Shows MainForm when ShowMainForm is true, then processes events until MainForm
  // closes; closing MainForm ends the loop. Returns the loop's exit code, or 0 at
  // once after Terminate.
  int Run();

  // Ends the run from wherever it stands: every modal box is closed as if
  // cancelled, every event loop ends (the main one and those of modal boxes), no
  // window created is shown any more and Run returns at once. For a host's signal,
  // which must end the program also while a box is up.
  void Terminate();

  // Sees every input event (keys, mouse buttons, movement, wheel) addressed to any
  // widget of the process, before it is delivered. It cannot consume the event.
  // Input to a modal box (an error box, a message box) is the box's own and does
  // not reach the hook: a key that answers the box must not also end the slide
  // show behind it. The window that sets the hook runs it guarded, as its other
  // handlers. A button press reaches it also where Qt makes it a double click
  // with a press on another window (the click that closed a box, then one on the
  // window behind it): Qt then delivers no press to the second window, only the
  // double click, which the hook sees as the press it stands for.
  std::function<void(QWidget* receiver, const QEvent& event)> OnMessage;

  // The last resort for errors: every handler of ours runs guarded (RunGuarded),
  // so only an error raised outside any of them reaches the general error box
  // from here.
  bool notify(QObject* receiver, QEvent* event) override;

 private:
  QString title_;
  bool terminating_ = false;
  QPointer<QWidget> mainForm_;
  // The window of the last button press delivered, which a double click pairs with.
  QPointer<QWidget> lastPressWindow_;
  std::vector<QPointer<QWidget>> forms_;
};

// The application object of this process.
inline TApplication* Application() {
  return TApplication::Instance();
}

}  // namespace orvalo
