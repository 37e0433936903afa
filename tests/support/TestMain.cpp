// The main of every test program: it sets the headless defaults, creates the
// application object that the program itself uses, and runs the tests.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/app/Application.h"

namespace {

void SetDefault(const char* name, const std::string& value) {
  const char* current = std::getenv(name);
  if (current == nullptr || *current == '\0') {
    setenv(name, value.c_str(), 1);
  }
}

std::string MakeTempFolder(const char* prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / prefix).string() + "XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    std::abort();
  }
  return pattern;
}

}  // namespace

int main(int argc, char** argv) {
  SetDefault("QT_QPA_PLATFORM", "offscreen");
  SetDefault("XDG_RUNTIME_DIR", MakeTempFolder("orvalo-runtime-"));
  SetDefault("XDG_CONFIG_HOME", MakeTempFolder("orvalo-config-"));
  SetDefault("SDL_AUDIODRIVER", "dummy");
  testing::InitGoogleTest(&argc, argv);
  orvalo::TApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
