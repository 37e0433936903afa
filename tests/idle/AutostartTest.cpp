/*
 * Checks the autostart entry in two parts: the text made from a shipped desktop entry, and the
 * file that is written, replaced and removed. The text tests touch no file. The file tests run in
 * a fresh temporary folder that serves as HOME, and each sets XDG_CONFIG_HOME as it needs. Both
 * variables belong to the whole process, so the fixture saves them first and puts them back
 * afterwards.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>

#include "idle/Autostart.h"

namespace orvalo::idle {
namespace {

const std::string kShipped =
    "[Desktop Entry]\nType=Application\nName=Orvalo slide show when idle\nExec=orvalo-idle\n"
    "NoDisplay=true\n";

// Gives the first line that starts with "Exec=", without its line end, or an empty string if there
// is none.
std::string ExecLine(const std::string& entry) {
  std::istringstream lines(entry);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("Exec=")) {
      return line;
    }
  }
  return {};
}

// Counts the part anywhere in the text, not only where a line starts, so a "TryExec=" would count
// as an "Exec=" too.
std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

TEST(AutostartEntryTest, RunsThisProgramWithItsIdleTime) {
  struct Case {
    std::string program;
    int idleSeconds;
    std::string exec;
  };
  // An idle time of 300 adds no option, while 60 does. A blank in the path calls for quotes. A
  // dollar sign is escaped twice: the file holds two backslashes before it, reading the entry's
  // string leaves one, and the quoting rules of Exec then take that one away.
  const Case cases[] = {
      {"/usr/bin/orvalo-idle", 300, "Exec=/usr/bin/orvalo-idle"},
      {"/usr/bin/orvalo-idle", 60, "Exec=/usr/bin/orvalo-idle --idle 60"},
      {"/home/a b/bin/orvalo-idle", 300, "Exec=\"/home/a b/bin/orvalo-idle\""},
      {"/opt/$x/orvalo-idle", 300, "Exec=\"/opt/\\\\$x/orvalo-idle\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    const std::string entry = AutostartEntry(kShipped, c.program, c.idleSeconds);
    EXPECT_EQ(ExecLine(entry), c.exec);
    EXPECT_NE(entry.find("NoDisplay=true\n"), std::string::npos);
    // The shipped Exec line must be replaced, not joined by a second.
    EXPECT_EQ(Count(entry, "Exec="), 1u);
  }
}

// Keeps an unset variable apart from an empty one, so that Restore can bring back either.
std::optional<std::string> Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

void Restore(const char* name, const std::optional<std::string>& value) {
  if (value) {
    setenv(name, value->c_str(), 1);
  } else {
    unsetenv(name);
  }
}

class AutostartFileTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "orvalo-autostart-XXXXXX").string();
    // mkdtemp writes the folder's real name over the X's, so the pattern holds the path only after
    // this call.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    home_ = pattern;
    savedConfig_ = Environment("XDG_CONFIG_HOME");
    savedHome_ = Environment("HOME");
    setenv("HOME", home_.c_str(), 1);
  }
  void TearDown() override {
    Restore("XDG_CONFIG_HOME", savedConfig_);
    Restore("HOME", savedHome_);
    // With an error code remove_all does not throw, so a failed clean-up does not fail the test.
    std::error_code ignored;
    std::filesystem::remove_all(home_, ignored);
  }
  std::string home_;
  std::optional<std::string> savedConfig_;
  std::optional<std::string> savedHome_;
};

TEST_F(AutostartFileTest, FollowsXdgConfigHomeElseHome) {
  setenv("XDG_CONFIG_HOME", (home_ + "/elsewhere").c_str(), 1);
  EXPECT_EQ(AutostartPath(), home_ + "/elsewhere/autostart/orvalo-idle.desktop");
  // A relative XDG_CONFIG_HOME is not to be used, as the base directory rules say.
  setenv("XDG_CONFIG_HOME", "relative/config", 1);
  EXPECT_EQ(AutostartPath(), home_ + "/.config/autostart/orvalo-idle.desktop");
  unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(AutostartPath(), home_ + "/.config/autostart/orvalo-idle.desktop");
}

TEST_F(AutostartFileTest, OnWritesTheEntryAndOffRemovesIt) {
  // Neither this folder nor autostart below it exists yet; turning autostart on has to make both.
  setenv("XDG_CONFIG_HOME", (home_ + "/config").c_str(), 1);
  const std::string path = home_ + "/config/autostart/orvalo-idle.desktop";
  std::string message;
  ASSERT_TRUE(SetAutostart(AutostartChoice::On, kShipped, message)) << message;
  std::ifstream written(path, std::ios::binary);
  ASSERT_TRUE(written.is_open());
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}), kShipped);
  written.close();
  // On again replaces the entry, leaving nothing else in the folder; off removes
  // it, and off again is no error.
  EXPECT_TRUE(SetAutostart(AutostartChoice::On, kShipped + "X-Test=1\n", message));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(home_ + "/config/autostart"), {}), 1);
  EXPECT_TRUE(SetAutostart(AutostartChoice::Off, {}, message));
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_TRUE(SetAutostart(AutostartChoice::Off, {}, message));
}

TEST_F(AutostartFileTest, SaysWhenTheFolderCannotBeMade) {
  // A file where the config folder should be.
  std::ofstream(home_ + "/blocker").put('x');
  // No folder can be made below a regular file, whoever runs the test; a folder without write
  // permission would not stop root.
  setenv("XDG_CONFIG_HOME", (home_ + "/blocker").c_str(), 1);
  std::string message;
  EXPECT_FALSE(SetAutostart(AutostartChoice::On, kShipped, message));
  EXPECT_NE(message.find("blocker"), std::string::npos) << message;
}

}  // namespace
}  // namespace orvalo::idle
