#pragma once

// The settings dialog opened as the settings run opens it, in a private
// configuration folder, with scripted answers for its dialogs and the error boxes
// recorded.

#include <gtest/gtest.h>

#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/app/Application.h"
#include "platform/dialogs/Controls.h"
#include "platform/dialogs/DialogServices.h"
#include "platform/ini/IniFile.h"
#include "settings/Settings.h"
#include "tests/dialog/ScriptedAnswerer.h"
#include "tests/support/FixedScreen.h"
#include "tests/support/SaverTestEnvironment.h"
#include "tests/support/TempDir.h"
#include "usave2/TForm2.h"

namespace orvalo::test {

class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* previous = std::getenv("XDG_CONFIG_HOME")) {
      previousConfig_ = previous;
    }
    setenv("XDG_CONFIG_HOME", config_.Path().c_str(), 1);
    Application()->SetTitle(QStringLiteral("Orvalo Screensaver"));
  }

  void TearDown() override {
    delete Form2.data();
    if (previousConfig_) {
      setenv("XDG_CONFIG_HOME", previousConfig_->c_str(), 1);
    }
    EXPECT_TRUE(answers.ScriptDone()) << "a scripted answer was not asked for";
  }

  std::string Path() const { return config_.File("orvalo23.ini"); }
  std::string Folder() const { return config_.Path(); }

  // The screen, the scripted answers and the recorded error boxes.
  DialogServices Services() {
    return {fixedScreen, answerer_,
            [this](const QString& title, const QString& text) {
              errors.push_back({title.toStdString(), text.toStdString()});
            },
            [](const QString& url) {
              ADD_FAILURE() << "the settings dialog opened " << url.toStdString();
              return false;
            }};
  }

  // Creates and shows the dialog through the application object, as the settings
  // run does; a creation error reaches the error box.
  TForm2& Open() {
    delete Form2.data();
    Application()->CreateForm(Form2, Services());
    Form2->show();
    return *Form2;
  }

  // A click as the user makes it: an error escaping the handler reaches the error box.
  static void Click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton); }

  std::string Slot(const char* section, int slot) const {
    return TIniFile(Path()).ReadString(section, SlotKey(slot), "<missing>");
  }
  std::string Option(const char* key) const {
    return TIniFile(Path()).ReadString(kOptions, key, "<missing>");
  }

  static std::vector<std::string> Entries(TListBox* list) {
    std::vector<std::string> entries;
    for (int i = 0; i < list->Items().Count(); ++i) {
      entries.push_back(list->Items()[i].toStdString());
    }
    return entries;
  }

  // The selected radio buttons, in the window's order of creation.
  static std::vector<std::string> Checked(const TForm2& form) {
    std::vector<std::string> names;
    for (const QRadioButton* radio : form.findChildren<QRadioButton*>()) {
      if (radio->isChecked()) {
        names.push_back(radio->objectName().toStdString());
      }
    }
    return names;
  }

  struct ErrorBox {
    std::string title;
    std::string text;
  };
  std::vector<ErrorBox> errors;
  // Not the offscreen platform's own size, so that a dialog that asked Qt for the
  // screen instead of its services would show it.
  std::shared_ptr<FixedScreen> fixedScreen = std::make_shared<FixedScreen>(1280, 1024);

 private:
  std::shared_ptr<ScriptedAnswerer> answerer_ = std::make_shared<ScriptedAnswerer>();

 protected:
  ScriptedAnswerer& answers = *answerer_;

 private:
  TempDir config_;
  std::optional<std::string> previousConfig_;
};

}  // namespace orvalo::test
