// The settings dialog from the keyboard: it opens active with OK focused, Enter
// presses the focused button, Tab enters each radio group at its checked button
// and the arrow keys move the check, and every control that takes the focus shows
// it clearly on the blue window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <memory>
#include <string>

#include "tests/dialog/DialogFixture.h"
#include "tests/dialog/ModalAnswer.h"
#include "tests/support/FocusMarks.h"

namespace orvalo {
namespace {

using test::DialogTest;
using test::SettingsText;
using test::WriteFile;

// A file listing one picture and one sound, with an option checked in each group
// that is not its group's first button.
void WriteSpreadOptions(const std::string& path, bool withSound) {
  WriteFile(path, SettingsText("Sound=1\nSeq=0\nColor=2\nPicdis=9\nTime=3\nHeight=30\nWidth=40\n",
                               {{1, "/p/a.jpg"}, {2, "/p/b.jpg"}},
                               withSound ? std::map<int, std::string>{{1, "/s/a.wav"}}
                                         : std::map<int, std::string>{}));
}

class KeyboardTest : public DialogTest {
 protected:
  TForm2& OpenActive() {
    TForm2& form = Open();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
    return form;
  }

  // The name of the widget that has the focus now.
  static std::string Focused() {
    const QWidget* widget = QApplication::focusWidget();
    return widget != nullptr ? widget->objectName().toStdString() : "<none>";
  }

  // Sends `key` where a user's key goes: to the widget with the focus.
  static void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* target = QApplication::focusWidget();
    ASSERT_NE(target, nullptr);
    QTest::keyClick(target, key, modifiers);
    QApplication::processEvents();
  }
};

TEST_F(KeyboardTest, OpensActiveWithOkFocusedSoThatEnterSavesAndCloses) {
  struct Case {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
  };
  const Case cases[] = {{"Return", Qt::Key_Return, Qt::NoModifier},
                        {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteSpreadOptions(Path(), true);
    TForm2& form = OpenActive();
    EXPECT_TRUE(form.isActiveWindow());
    EXPECT_EQ(Focused(), "cmdclose");
    TIniFile(Path()).WriteString(kOptions, kTime, "1");
    Press(c.key, c.modifiers);
    EXPECT_FALSE(form.isVisible()) << "Enter on OK closes the dialog";
    EXPECT_EQ(Option(kTime), "3") << "and writes the options shown";
    EXPECT_EQ(Option(kPicdis), "5");
  }
}

TEST_F(KeyboardTest, EnterPressesTheFocusedButtonAndNothingElse) {
  WriteFile(Path(), SettingsText("Sound=0\n", {}, {}));
  struct Case {
    const char* button;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    std::function<void(test::ScriptedAnswerer&)> expect;  // what the press asks
  };
  const auto info = [](test::ScriptedAnswerer& a) { a.ExpectMessage(ModalResult::mrOk); };
  const auto file = [](test::ScriptedAnswerer& a) { a.ExpectOpenFile(std::nullopt); };
  const auto nothing = [](test::ScriptedAnswerer&) {};
  const Case cases[] = {
      {"Button2", Qt::Key_Return, Qt::NoModifier, file},
      {"Button3", Qt::Key_Enter, Qt::KeypadModifier, info},
      {"cmdwav", Qt::Key_Enter, Qt::KeypadModifier, file},
      {"cmdwavd", Qt::Key_Return, Qt::NoModifier, info},
      {"cmdwavd", Qt::Key_Space, Qt::NoModifier, info},
      // No button has the focus, and the dialog has no default button.
      {"radpicti", Qt::Key_Return, Qt::NoModifier, nothing},
      {"ListBox1", Qt::Key_Enter, Qt::KeypadModifier, nothing},
      {"ScrollBarW", Qt::Key_Return, Qt::NoModifier, nothing},
  };
  TForm2& form = OpenActive();
  for (const Case& c : cases) {
    const std::unique_ptr<char[]> keyName(QTest::toString(c.key));
    SCOPED_TRACE(std::string(c.button) + " " + keyName.get());
    auto* target = form.findChild<QWidget*>(QString::fromLatin1(c.button));
    ASSERT_NE(target, nullptr);
    target->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(Focused(), c.button);
    const std::size_t asked = answers.messages.size() + answers.files.size();
    c.expect(answers);
    const bool expectsSomething = !answers.ScriptDone();
    Press(c.key, c.modifiers);
    EXPECT_TRUE(answers.ScriptDone());
    EXPECT_EQ(answers.messages.size() + answers.files.size(), asked + (expectsSomething ? 1 : 0));
    EXPECT_TRUE(form.isVisible());
  }
  EXPECT_TRUE(errors.empty());
}

TEST_F(KeyboardTest, TabEntersEachRadioGroupAtItsCheckedButton) {
  struct Case {
    const char* name;
    bool withSound;
    std::vector<std::string> stops;
  };
  const Case cases[] = {
      {"a sound listed",
       true,
       {"cmdclose", "ListBox1", "Button2", "Button3", "cmdwav", "radsndon", "cmdwavd", "radtime3",
        "radcol2", "cmdhelp", "ScrollBarH", "ScrollBarW", "Radpictcust", "Radran", "ListBox2",
        "cmdmore"}},
      // The sound switch is disabled: Tab passes it by.
      {"no sound listed",
       false,
       {"cmdclose", "ListBox1", "Button2", "Button3", "cmdwav", "cmdwavd", "radtime3", "radcol2",
        "cmdhelp", "ScrollBarH", "ScrollBarW", "Radpictcust", "Radran", "ListBox2", "cmdmore"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteSpreadOptions(Path(), c.withSound);
    OpenActive();
    std::vector<std::string> forward{Focused()};
    for (std::size_t i = 0; i < c.stops.size(); ++i) {
      Press(Qt::Key_Tab);
      forward.push_back(Focused());
    }
    std::vector<std::string> expected = c.stops;
    expected.push_back("cmdclose");
    EXPECT_EQ(forward, expected);

    std::vector<std::string> backward{Focused()};
    for (std::size_t i = 0; i < c.stops.size(); ++i) {
      Press(Qt::Key_Backtab, Qt::ShiftModifier);
      backward.push_back(Focused());
    }
    std::reverse(expected.begin(), expected.end());
    EXPECT_EQ(backward, expected);
  }
}

TEST_F(KeyboardTest, ArrowKeysMoveTheCheckWithinTheGroupAndWrap) {
  WriteSpreadOptions(Path(), true);
  TForm2& form = OpenActive();
  struct Step {
    Qt::Key key;
    const char* focused;  // and checked
  };
  struct Case {
    const char* start;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"radtime3",
       {{Qt::Key_Down, "Radtime4"},
        {Qt::Key_Down, "radtime1"},
        {Qt::Key_Up, "Radtime4"},
        {Qt::Key_Left, "radtime3"},
        {Qt::Key_Right, "Radtime4"}}},
      // The scroll bars between the display modes are no part of the group.
      {"radpicti", {{Qt::Key_Down, "Radpictcust"}, {Qt::Key_Down, "radpicst"}}},
      {"radsndon", {{Qt::Key_Right, "radsndof"}, {Qt::Key_Right, "radsndon"}}},
      {"Radran", {{Qt::Key_Up, "Radseq"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    auto* start = form.findChild<QRadioButton*>(QString::fromLatin1(c.start));
    ASSERT_NE(start, nullptr);
    start->setChecked(true);
    start->setFocus(Qt::TabFocusReason);
    for (const Step& step : c.steps) {
      SCOPED_TRACE(step.focused);
      Press(step.key);
      EXPECT_EQ(Focused(), step.focused);
      std::vector<std::string> checkedInGroup;
      for (QObject* child : start->parent()->children()) {
        if (auto* radio = qobject_cast<QRadioButton*>(child); radio && radio->isChecked()) {
          checkedInGroup.push_back(radio->objectName().toStdString());
        }
      }
      EXPECT_EQ(checkedInGroup, std::vector<std::string>{step.focused});
    }
  }
  // The other groups kept their checks.
  EXPECT_TRUE(form.radcol2->isChecked());
}

TEST_F(KeyboardTest, EveryControlThatTakesTheFocusShowsItClearly) {
  WriteFile(Path(), SettingsText("Sound=1\n", {{1, "/p/a.jpg"}}, {}));
  TForm2& form = OpenActive();
  // Every stop of the focus chain, the empty sound list and disabled sound switch
  // aside (enabled here so that they can take the focus).
  form.radsndon->setEnabled(true);
  form.radsndof->setEnabled(true);
  std::vector<QWidget*> controls;
  for (QWidget* w = form.cmdclose;;) {
    if ((w->focusPolicy() & Qt::TabFocus) != 0 && w->window() == &form) {
      controls.push_back(w);
    }
    w = w->nextInFocusChain();
    if (w == form.cmdclose) {
      break;
    }
  }
  ASSERT_EQ(controls.size(), 28u);
  for (QWidget* control : controls) {
    SCOPED_TRACE(control->objectName().toStdString());
    QWidget* elsewhere = control == form.cmdclose ? form.cmdhelp : form.cmdclose;
    EXPECT_GE(test::FocusMarks(control, elsewhere), 20);
  }
}

}  // namespace
}  // namespace orvalo
