// A top-level widget presented as a dialog reads as one, named by its title, to
// assistive technology, whatever the toolkit asked about it before: the interface
// the toolkit may have made and kept for it earlier is a plain filler.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QPushButton>
#include <QWidget>
#include <ostream>
#include <string>

#include "platform/dialogs/Accessible.h"

namespace orvalo {
namespace {

const QString kTitle = QStringLiteral("Some Settings");

struct Before {
  const char* name;
  bool title;     // the title is set before PresentAsDialog
  bool children;  // the window's controls are made before it
  bool asked;     // the window's interface was asked for before it (what Qt 6.8
                  // does as a title is set, and any accessibility event does)
};

void PrintTo(const Before& before, std::ostream* os) {
  *os << before.name;
}

class AccessibleDialogTest : public ::testing::TestWithParam<Before> {};

TEST_P(AccessibleDialogTest, ReadsAsDialogNamedByItsTitle) {
  const Before& before = GetParam();
  QWidget window(nullptr, Qt::Dialog);
  QPushButton* button = nullptr;
  const auto makeChildren = [&] { button = new QPushButton(QStringLiteral("OK"), &window); };
  if (before.title) {
    window.setWindowTitle(kTitle);
  }
  if (before.children) {
    makeChildren();
  }
  if (before.asked) {
    ASSERT_NE(QAccessible::queryAccessibleInterface(&window), nullptr);
  }
  PresentAsDialog(&window);
  if (!before.title) {
    window.setWindowTitle(kTitle);
  }
  if (!before.children) {
    makeChildren();
  }

  QAccessibleInterface* dialog = QAccessible::queryAccessibleInterface(&window);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->role(), QAccessible::Dialog);
  EXPECT_EQ(dialog->text(QAccessible::Name), kTitle);
  // The controls hang under the dialog, not under an interface dropped on the way.
  QAccessibleInterface* control = QAccessible::queryAccessibleInterface(button);
  ASSERT_NE(control, nullptr);
  EXPECT_EQ(control->parent(), dialog);
  ASSERT_EQ(dialog->childCount(), 1);
  EXPECT_EQ(dialog->child(0), control);
}

INSTANTIATE_TEST_SUITE_P(Orders, AccessibleDialogTest,
                         ::testing::Values(Before{"NothingBefore", false, false, false},
                                           Before{"TitleBefore", true, false, false},
                                           Before{"TitleAskedBefore", true, false, true},
                                           Before{"AllBefore", true, true, true},
                                           Before{"ChildrenAskedBefore", false, true, true}),
                         [](const ::testing::TestParamInfo<Before>& info) {
                           return std::string(info.param.name);
                         });

// Only the windows presented so read: another top-level widget, asked for after
// the factory is in place, stays what the toolkit makes of it.
TEST(AccessibleDialogScope, OtherWindowsStayWhatTheyAre) {
  QWidget dialog;
  PresentAsDialog(&dialog);
  QWidget other;
  other.setWindowTitle(kTitle);
  QAccessibleInterface* interface = QAccessible::queryAccessibleInterface(&other);
  ASSERT_NE(interface, nullptr);
  EXPECT_NE(interface->role(), QAccessible::Dialog);
}

}  // namespace
}  // namespace orvalo
