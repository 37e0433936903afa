// What the About and the More Software windows share: they are shown modally
// over the settings dialog, which takes no input meanwhile, and every showing
// looks like the first.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <memory>
#include <vector>

#include "Udownld/BitButton.h"
#include "Udownld/TFrmdownld.h"
#include "Usave5/Tfrmdisc.h"
#include "tests/aux/ModalRun.h"

namespace orvalo {
namespace {

// One auxiliary window, created as the settings run creates it.
struct AuxWindow {
  std::unique_ptr<QDialog> window;
  std::function<int()> show;
  std::function<void()> close;
};

AuxWindow MakeAbout() {
  auto* about = new Tfrmdisc;
  return {std::unique_ptr<QDialog>(about), [about] { return about->ShowModal(); },
          [about] { about->Button1Click(); }};
}

AuxWindow MakeMoreSoftware() {
  auto* more = new TFrmdownld;
  more->FormCreate();
  return {std::unique_ptr<QDialog>(more), [more] { return more->ShowModal(); },
          [more] { more->BitBtn1->click(); }};
}

struct WindowCase {
  const char* name;
  AuxWindow (*make)();
};

const WindowCase kWindows[] = {{"About", &MakeAbout}, {"MoreSoftware", &MakeMoreSoftware}};

// Every visible text of the window with its place in window coordinates.
struct Shown {
  QString name;
  QRect place;
  QString text;
  bool operator==(const Shown&) const = default;
};

std::vector<Shown> Snapshot(QDialog& window) {
  std::vector<Shown> shown;
  // The window's own place is compared by size only: the offscreen platform
  // nudges a framed window whose client area starts above the screen each time
  // it is shown again. The end-to-end test checks the place on a real X server.
  shown.push_back({QStringLiteral("window"),
                   window.windowFlags().testFlag(Qt::FramelessWindowHint)
                       ? window.frameGeometry()
                       : QRect(QPoint(), window.frameGeometry().size()),
                   window.windowTitle()});
  for (QWidget* child : window.findChildren<QWidget*>()) {
    QString text;
    if (auto* label = qobject_cast<QLabel*>(child)) {
      text = label->text();
    } else if (auto* button = qobject_cast<QAbstractButton*>(child)) {
      text = button->text();
    } else if (auto* box = qobject_cast<QGroupBox*>(child)) {
      text = box->title();
    } else if (auto* memo = qobject_cast<QPlainTextEdit*>(child)) {
      text = memo->toPlainText();
    } else {
      continue;
    }
    shown.push_back(
        {child->objectName(), QRect(child->mapTo(&window, QPoint(0, 0)), child->size()), text});
  }
  return shown;
}

class AuxWindowsTest : public testing::TestWithParam<WindowCase> {};

TEST_P(AuxWindowsTest, SecondShowingHasTheSameTextsInTheSamePlaces) {
  AuxWindow aux = GetParam().make();
  std::vector<Shown> first;
  std::vector<Shown> second;
  test::RunModal(
      *aux.window, aux.show, [&] { first = Snapshot(*aux.window); }, aux.close);
  EXPECT_FALSE(aux.window->isVisible());
  test::RunModal(
      *aux.window, aux.show, [&] { second = Snapshot(*aux.window); }, aux.close);
  ASSERT_GT(first.size(), 5u);
  ASSERT_EQ(first.size(), second.size());
  for (std::size_t i = 0; i < first.size(); ++i) {
    SCOPED_TRACE(first[i].name.toStdString());
    EXPECT_EQ(first[i].place, second[i].place);
    EXPECT_EQ(first[i].text, second[i].text);
  }
}

TEST_P(AuxWindowsTest, TheDialogBehindTakesNoInputWhileTheWindowIsShown) {
  // A stand-in for the settings dialog: a main window with one button.
  QWidget dialog;
  auto* button = new QPushButton(QStringLiteral("About"), &dialog);
  dialog.setGeometry(0, 0, 200, 100);
  button->setGeometry(10, 10, 100, 30);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  int clicks = 0;
  QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });

  AuxWindow aux = GetParam().make();
  bool modal = false;
  test::RunModal(
      *aux.window, aux.show,
      [&] {
        modal = QApplication::activeModalWidget() == aux.window.get() &&
                aux.window->windowModality() == Qt::ApplicationModal;
        // Through the window system, as a real click arrives.
        QTest::mouseClick(dialog.windowHandle(), Qt::LeftButton, {}, QPoint(50, 25));
        QTest::keyClick(dialog.windowHandle(), Qt::Key_Space);
        QApplication::processEvents();
      },
      aux.close);
  EXPECT_TRUE(modal);
  EXPECT_EQ(clicks, 0);

  // Once the window is closed the dialog takes input again.
  QTest::mouseClick(dialog.windowHandle(), Qt::LeftButton, {}, QPoint(50, 25));
  EXPECT_EQ(clicks, 1);
}

INSTANTIATE_TEST_SUITE_P(Windows, AuxWindowsTest, testing::ValuesIn(kWindows),
                         [](const testing::TestParamInfo<WindowCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace orvalo
