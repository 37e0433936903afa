// The application object's promises: the general error box for errors that escape
// a handler, creation that survives a failing creation handler, the input hook
// that sees every input event once and consumes none, and closing MainForm.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/app/Application.h"
#include "platform/app/ErrorBox.h"
#include "platform/app/Handlers.h"
#include "platform/fs/Exception.h"
#include "tests/support/Sanitizers.h"

namespace orvalo {
namespace {

// Takes the place of the error box for its lifetime and keeps each message as "title|text". The
// presenter holds `this`, so a recorder must stay where it was built. The destructor sets an empty
// presenter instead of restoring an earlier one, so recorders must not be nested.
class ErrorBoxRecorder {
 public:
  ErrorBoxRecorder() {
    SetErrorBoxPresenter([this](const QString& title, const QString& text) {
      shown.push_back(title.toStdString() + "|" + text.toStdString());
    });
  }
  ~ErrorBoxRecorder() { SetErrorBoxPresenter({}); }
  std::vector<std::string> shown;
};

// The cases sit on both sides of the full stop, 0x2E: a slash is 0x2F and gets one, a dash is 0x2D
// and gets none. Empty text has no last character and stays empty.
TEST(ErrorBoxTest, AFullStopIsAppendedOnlyAfterCharactersThatSortAfterIt) {
  const struct {
    const char* text;
    const char* shown;
  } cases[] = {
      {"Unable to write to /home/u/.config/orvalo23.ini",
       "Unable to write to /home/u/.config/orvalo23.ini."},
      {"Ends with a digit 7", "Ends with a digit 7."},
      {"Ends with a slash/", "Ends with a slash/."},
      {"Already ends.", "Already ends."},
      {"Exclaims!", "Exclaims!"},
      {"Ends with a dash-", "Ends with a dash-"},
      {"Ends with a comma,", "Ends with a comma,"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ErrorBoxText(QString::fromUtf8(c.text)).toStdString(), c.shown);
  }
}

TEST(ApplicationTest, AnErrorEscapingAnEventHandlerIsShownAndTheProgramCarriesOn) {
  // The last resort catches the error after it has unwound Qt's frames, which
  // leaves the event they were delivering allocated.
  const test::LeaksIgnored leaksIgnored;
  ErrorBoxRecorder boxes;
  Application()->SetTitle(QStringLiteral("Orvalo Screensaver"));
  QPushButton button;
  int clicks = 0;
  // A plain connect, not ConnectHandler, so nothing stops the error at the handler and it escapes
  // through the signal into Qt.
  QObject::connect(&button, &QPushButton::clicked, [&] {
    ++clicks;
    throw Exception("Unable to write to /x/orvalo23.ini");
  });
  button.show();
  QTest::mouseClick(&button, Qt::LeftButton);
  // The second click shows that the button and event delivery still work after the first error.
  QTest::mouseClick(&button, Qt::LeftButton);
  EXPECT_EQ(clicks, 2);
  EXPECT_EQ(boxes.shown, (std::vector<std::string>(
                             2, "Orvalo Screensaver|Unable to write to /x/orvalo23.ini.")));

  bool later = false;
  // Both timers are due at once. The second must still fire after the first has thrown, which
  // shows that the event loop outlives the error.
  QTimer::singleShot(0, [] { throw std::runtime_error("timer failed"); });
  QTimer::singleShot(0, [&] { later = true; });
  QTest::qWait(20);
  EXPECT_TRUE(later);
  // The two click errors are still in the list, so the timer's message is looked for at its end.
  EXPECT_EQ(boxes.shown.back(), "Orvalo Screensaver|timer failed.");
}

TEST(ApplicationTest, AGuardedHandlerShowsTheBoxAndTheSignalCarriesOn) {
  ErrorBoxRecorder boxes;
  Application()->SetTitle(QStringLiteral("Orvalo Screensaver"));
  struct Case {
    const char* name;
    std::function<void()> raise;
    const char* shown;
  };
  // One case for each kind of throw: the program's own exception, a standard one, and a value with
  // no message, which gets the fixed text "Unknown error".
  const Case cases[] = {
      {"our error", [] { throw Exception("Unable to write to /x/orvalo23.ini"); },
       "Orvalo Screensaver|Unable to write to /x/orvalo23.ini."},
      {"a library's error", [] { throw std::length_error("vector"); },
       "Orvalo Screensaver|vector."},
      {"no error object", [] { throw 7; }, "Orvalo Screensaver|Unknown error."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    boxes.shown.clear();
    QWidget window;
    auto* button = new QPushButton(QStringLiteral("OK"), &window);
    int handled = 0;
    ConnectHandler(button, &QPushButton::clicked, &window, [&] {
      ++handled;
      c.raise();
    });
    // Connected after the handler: it runs only if the error stopped short of the
    // signal's own code, which then goes on to the next receiver.
    int later = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++later; });
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::mouseClick(button, Qt::LeftButton);
    // Both clicks must reach both receivers: the first error may neither disconnect the handler
    // nor cut the signal short.
    EXPECT_EQ(handled, 2);
    EXPECT_EQ(later, 2);
    EXPECT_FALSE(button->isDown());
    EXPECT_EQ(boxes.shown, std::vector<std::string>(2, c.shown));

    // A handler called back as a plain function is guarded the same way.
    boxes.shown.clear();
    // Guarded hands the window to the wrapped function and returns a callable without arguments.
    // The error must become a box inside that callable, so its caller sees no exception.
    const std::function<void()> callback = Guarded(&window, [&](QWidget*) { c.raise(); });
    EXPECT_NO_THROW(callback());
    EXPECT_EQ(boxes.shown, std::vector<std::string>(1, c.shown));
  }
}

// No recorder is set here, so a real QMessageBox opens. The tags and the double space in the path
// would be lost if the text were taken as rich text.
TEST(ErrorBoxTest, TheRealBoxShowsItsTextAsPlainText) {
  const QString text =
      QStringLiteral("Unable to write to /home/me/<b>Best of</b>  2023/orvalo23.ini");
  QString shownText;
  Qt::TextFormat format = Qt::AutoText;
  // Queued before ShowErrorBox, which blocks until the box is closed; the timer fires inside the
  // box's own loop. Text and format are copied out there, while the box is known to exist, and the
  // click on OK lets ShowErrorBox return.
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    // A failed assertion returns from this lambda alone, which still keeps the null pointer from
    // being used.
    ASSERT_NE(box, nullptr);
    shownText = box->text();
    format = box->textFormat();
    box->button(QMessageBox::Ok)->click();
  });
  ShowErrorBox(QStringLiteral("Orvalo Screensaver"), text);
  EXPECT_EQ(shownText, text + QLatin1Char('.'));
  EXPECT_EQ(format, Qt::PlainText);
}

// Each step is recorded before anything is thrown, so the list shows how far creation went.
struct FailingForm : QWidget {
  void FormCreate() {
    steps.push_back("create");
    throw Exception("creation failed");
  }
  void CreationDone() { steps.push_back("done"); }
  std::vector<std::string> steps;
};

TEST(ApplicationTest, AWindowWhoseCreationFailsIsStillCreatedAndShowsTheError) {
  ErrorBoxRecorder boxes;
  QPointer<FailingForm> reference;
  Application()->CreateForm(reference);
  FailingForm* const form = reference.data();
  ASSERT_NE(form, nullptr);
  // "done" after "create" shows that CreationDone runs even though FormCreate threw.
  EXPECT_EQ(form->steps, (std::vector<std::string>{"create", "done"}));
  EXPECT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(Application()->MainForm(), form);
  // Closing MainForm ends the loop.
  QTimer::singleShot(0, form, [form] { form->close(); });
  form->show();
  // The close had to be queued beforehand, since exec returns only once the loop has ended. A
  // result of 0 means a normal end, despite the earlier error.
  EXPECT_EQ(Application()->exec(), 0);
}

// A window whose services take its handlers' errors, as the dialogs' do.
struct PresentingForm : QWidget {
  // The presenter keeps the pointer, so the vector must outlive the form.
  explicit PresentingForm(std::vector<std::string>* presented)
      : presenter([presented](const QString& title, const QString& text) {
          presented->push_back(title.toStdString() + "|" + text.toStdString());
        }) {}
  const ErrorBoxPresenter& HandlerErrors() const { return presenter; }
  void FormCreate() { throw Exception("creation failed"); }
  // Throws as well, unlike FailingForm's, so that errors from both creation steps are checked.
  void CreationDone() { throw std::runtime_error("showing failed"); }
  void Fail() { throw Exception("Unable to write to /home/u/orvalo23.ini"); }
  ErrorBoxPresenter presenter;
};

TEST(ApplicationTest, EveryHandlersErrorIsShownOnceWhereItsWindowShowsErrors) {
  Application()->SetTitle(QStringLiteral("Orvalo Screensaver"));
  // Stands in for the general box and must still be empty at the end: errors go to the window's
  // own presenter instead.
  ErrorBoxRecorder generalBox;
  std::vector<std::string> presented;
  QPointer<PresentingForm> reference;
  // The arguments after the reference go to the form's constructor.
  Application()->CreateForm(reference, &presented);
  PresentingForm* const form = reference.data();
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(presented, (std::vector<std::string>{"Orvalo Screensaver|creation failed.",
                                                 "Orvalo Screensaver|showing failed."}));

  auto* button = new QPushButton(QStringLiteral("OK"), form);
  ConnectHandler(button, &QPushButton::clicked, form, &PresentingForm::Fail);
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
  struct Case {
    const char* name;
    std::function<void()> run;
  };
  // Four routes to the same Fail: a connected signal, a guarded member function, a guarded lambda
  // that is given the window, and a direct run.
  const Case cases[] = {
      {"a click", [&] { QTest::mouseClick(button, Qt::LeftButton); }},
      {"a callback", [&] { Guarded(form, &PresentingForm::Fail)(); }},
      {"a callback taking the window",
       [&] { Guarded(form, [](PresentingForm* f) { f->Fail(); })(); }},
      {"a handler run directly", [&] { RunGuarded(form, [&] { form->Fail(); }); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    presented.clear();
    c.run();
    // Comparing the whole list catches an error shown twice as well as one not shown.
    EXPECT_EQ(presented, std::vector<std::string>{
                             "Orvalo Screensaver|Unable to write to /home/u/orvalo23.ini."});
  }
  EXPECT_TRUE(generalBox.shown.empty()) << "the window's errors went to the general box too";
  // A QPointer does not own its form, so the test deletes it; the button goes with it as its
  // child.
  delete form;
}

TEST(ApplicationTest, TheInputHookSeesEachInputEventOnceAndConsumesNone) {
  QWidget window;
  QPushButton* button = new QPushButton(QStringLiteral("x"), &window);
  button->setGeometry(10, 10, 80, 30);
  window.resize(200, 100);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  int clicks = 0;
  QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
  std::vector<std::pair<QWidget*, QEvent::Type>> seen;
  // The hook writes to a local vector, so it must be cleared before the test returns. The event's
  // type is copied because the event itself lasts only for its delivery.
  Application()->OnMessage = [&](QWidget* receiver, const QEvent& event) {
    seen.emplace_back(receiver, event.type());
  };
  QTest::mouseClick(button, Qt::LeftButton);
  QTest::keyClick(&window, Qt::Key_A);
  Application()->OnMessage = nullptr;

  // The click still reached the button, so the hook did not swallow it.
  EXPECT_EQ(clicks, 1);
  const auto count = [&](QWidget* receiver, QEvent::Type type) {
    return std::count(seen.begin(), seen.end(), std::make_pair(receiver, type));
  };
  EXPECT_EQ(count(button, QEvent::MouseButtonPress), 1);
  EXPECT_EQ(count(button, QEvent::MouseButtonRelease), 1);
  // The key press may be seen at the window or at the button, but the sum must be 1: one reported
  // for both would fail.
  EXPECT_EQ(count(&window, QEvent::KeyPress) + count(button, QEvent::KeyPress), 1);
}

TEST(ApplicationTest, InputToAModalBoxIsTheBoxsOwnAndNeverReachesTheHook) {
  // The saver's hook ends the run on any mouse button: a click on a box's OK must
  // close the box and nothing else.
  QWidget window;
  window.resize(200, 100);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  std::vector<QEvent::Type> seen;
  Application()->OnMessage = [&](QWidget* /*receiver*/, const QEvent& event) {
    seen.push_back(event.type());
  };
  QMessageBox box(QMessageBox::Critical, QStringLiteral("t"), QStringLiteral("Unable to write."),
                  QMessageBox::Ok);
  // Runs inside box.exec, which blocks until OK is clicked. The mouse move is there because the
  // hook records every type of event it is given, not just buttons.
  QTimer::singleShot(0, &box, [&box] {
    QTest::mouseMove(box.button(QMessageBox::Ok));
    QTest::mouseClick(box.button(QMessageBox::Ok), Qt::LeftButton);
  });
  EXPECT_EQ(box.exec(), QMessageBox::Ok);
  // A second box, answered from the keyboard.
  QMessageBox second(QMessageBox::Critical, QStringLiteral("t"), QStringLiteral("Again."),
                     QMessageBox::Ok);
  // Return presses the box's only button, so this box closes without the mouse.
  QTimer::singleShot(0, &second, [&second] { QTest::keyClick(&second, Qt::Key_Return); });
  EXPECT_EQ(second.exec(), QMessageBox::Ok);
  // Taken before the click on the window, so it counts only what the hook saw while the boxes were
  // open.
  const std::size_t inBoxes = seen.size();
  // Once the boxes are gone, the hook sees input again.
  QTest::mouseClick(&window, Qt::LeftButton);
  Application()->OnMessage = nullptr;

  EXPECT_EQ(inBoxes, 0u);
  // The one press is the click on the window. It also shows that the hook was working, so the zero
  // above does not come from a hook that sees nothing.
  EXPECT_EQ(std::count(seen.begin(), seen.end(), QEvent::MouseButtonPress), 1);
}

}  // namespace
}  // namespace orvalo
