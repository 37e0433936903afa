#pragma once

#include <map>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"

namespace orvalo::test {

// What a saver window test runs in: a settings folder of its own (XDG_CONFIG_HOME),
// error boxes recorded instead of shown, and, when it goes, the pointer's display
// count back at 0 whatever the window did to it.
class SaverTestEnvironment {
 public:
  SaverTestEnvironment();
  ~SaverTestEnvironment();
  SaverTestEnvironment(const SaverTestEnvironment&) = delete;
  SaverTestEnvironment& operator=(const SaverTestEnvironment&) = delete;

  const TempDir& Folder() const { return folder_; }
  // The settings file's path in that folder.
  std::string SettingsFile() const { return folder_.File("orvalo23.ini"); }

  // The texts of the error boxes shown so far, full stop included.
  std::vector<std::string> errors;

 private:
  TempDir folder_;
};

// A settings file's text: the "[Options]" section holding `options` (whole lines),
// then both slot lists with the values given by slot number; with `fillNull` every
// other slot is "Null", else its key is missing.
std::string SettingsText(const std::string& options, const std::map<int, std::string>& pictures,
                         const std::map<int, std::string>& sounds, bool fillNull = true);

// `values` in slots 1, 2, ... in order.
std::map<int, std::string> FirstSlots(const std::vector<std::string>& values);

// True while the pointer is hidden over the program's windows.
bool PointerHidden();

}  // namespace orvalo::test
