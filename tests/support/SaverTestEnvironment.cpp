#include "tests/support/SaverTestEnvironment.h"

#include <QCursor>
#include <QGuiApplication>
#include <cstdlib>

#include "platform/app/Cursor.h"
#include "platform/app/ErrorBox.h"
#include "settings/Settings.h"

namespace orvalo::test {

SaverTestEnvironment::SaverTestEnvironment() {
  setenv("XDG_CONFIG_HOME", folder_.Path().c_str(), 1);
  SetErrorBoxPresenter(
      [this](const QString&, const QString& text) { errors.push_back(text.toStdString()); });
}

SaverTestEnvironment::~SaverTestEnvironment() {
  SetErrorBoxPresenter({});
  int count = ShowCursor(true);
  while (count < 0) {
    count = ShowCursor(true);
  }
  while (count > 0) {
    count = ShowCursor(false);
  }
}

std::string SettingsText(const std::string& options, const std::vector<std::string>& pictures,
                         const std::vector<std::string>& sounds) {
  std::string text = "[Options]\n" + options;
  const auto list = [&](const char* section, const std::vector<std::string>& values) {
    text += std::string("[") + section + "]\n";
    for (int slot = 1; slot <= kSlotCount; ++slot) {
      const std::size_t index = static_cast<std::size_t>(slot - 1);
      text += SlotKey(slot) + "=" + (index < values.size() ? values[index] : kNullSlot) + "\n";
    }
  };
  list(kJpegConfig, pictures);
  list(kWavConfig, sounds);
  return text;
}

bool PointerHidden() {
  const QCursor* cursor = QGuiApplication::overrideCursor();
  return cursor != nullptr && cursor->shape() == Qt::BlankCursor;
}

}  // namespace orvalo::test
