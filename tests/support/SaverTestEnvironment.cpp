/*
 * Points the settings folder at a temporary one and gathers error box texts in a list while an
 * environment lives. The free functions number values from 1, turn such numbered slots into
 * settings text, and tell whether the pointer is hidden.
 */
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
  // The presenter holds this object's address, so it must be replaced before errors is destroyed.
  SetErrorBoxPresenter({});
  ShowCursor(true);
}

std::string SettingsText(const std::string& options, const std::map<int, std::string>& pictures,
                         const std::map<int, std::string>& sounds, bool fillNull) {
  std::string text = "[Options]\n" + options;
  const auto section = [&](const char* name, const std::map<int, std::string>& entries) {
    text += std::string("[") + name + "]\n";
    // Goes by slot number, so entries outside 1 to kSlotCount are left out, and a gap is skipped
    // unless fillNull is set.
    for (int slot = 1; slot <= kSlotCount; ++slot) {
      const auto entry = entries.find(slot);
      if (entry != entries.end()) {
        text += SlotKey(slot) + "=" + entry->second + "\n";
      } else if (fillNull) {
        text += SlotKey(slot) + "=" + kNullSlot + "\n";
      }
    }
  };
  section(kJpegConfig, pictures);
  section(kWavConfig, sounds);
  return text;
}

std::map<int, std::string> FirstSlots(const std::vector<std::string>& values) {
  std::map<int, std::string> numbered;
  for (std::size_t i = 0; i < values.size(); ++i) {
    numbered.emplace(static_cast<int>(i) + 1, values[i]);
  }
  return numbered;
}

bool PointerHidden() {
  // Null when no override is set, which counts as visible.
  const QCursor* cursor = QGuiApplication::overrideCursor();
  return cursor != nullptr && cursor->shape() == Qt::BlankCursor;
}

}  // namespace orvalo::test
