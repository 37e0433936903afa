// Several processes on one settings file, as a slide show and settings dialogs
// run side by side: no write may be lost and no reader may see a partial file.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "platform/ini/IniFile.h"
#include "settings/Settings.h"
#include "tests/support/TempDir.h"

namespace orvalo {
namespace {

// Runs `work` in a child process; its exit status is 0 when `work` returned and
// did not throw.
pid_t Spawn(const std::function<void()>& work) {
  const pid_t pid = fork();
  if (pid == 0) {
    int status = 0;
    try {
      work();
    } catch (...) {
      status = 1;
    }
    _exit(status);
  }
  return pid;
}

bool EndedWell(pid_t pid) {
  int status = 0;
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string ValueOf(int writer, int n) {
  return "/home/user/" + std::to_string(writer) + "/" +
         std::string(static_cast<std::size_t>(n % 40), 'x') + std::to_string(n) + ".jpg";
}

TEST(IniConcurrencyTest, TwoProcessesWritingAtOnceLoseNoWrite) {
  test::TempDir dir;
  const std::string path = dir.File("orvalo23.ini");
  WriteSaverDefaults(path);
  constexpr int kKeysEach = 500;
  const auto writer = [&](int id) {
    return [&path, id] {
      TIniFile ini(path);
      for (int n = 0; n < kKeysEach; ++n) {
        // Both writers add to the same sections, so every write changes what the other reads.
        ini.WriteString(n % 2 ? kJpegConfig : kWavConfig,
                        "W" + std::to_string(id) + "K" + std::to_string(n), ValueOf(id, n));
      }
    };
  };
  const pid_t first = Spawn(writer(1));
  const pid_t second = Spawn(writer(2));
  ASSERT_GT(first, 0);
  ASSERT_GT(second, 0);
  EXPECT_TRUE(EndedWell(first));
  EXPECT_TRUE(EndedWell(second));

  TIniFile ini(path);
  int missing = 0;
  for (int id = 1; id <= 2; ++id) {
    for (int n = 0; n < kKeysEach; ++n) {
      const std::string section = n % 2 ? kJpegConfig : kWavConfig;
      const std::string key = "W" + std::to_string(id) + "K" + std::to_string(n);
      if (ini.ReadString(section, key, "missing") != ValueOf(id, n)) {
        ++missing;
        ADD_FAILURE() << section << " " << key << " lost";
      }
    }
  }
  EXPECT_EQ(missing, 0);
  EXPECT_EQ(ini.ReadString(kOptions, kTime, ""), "2");
  EXPECT_EQ(ini.ReadString(kWavConfig, SlotKey(200), ""), "Null");
}

TEST(IniConcurrencyTest, AReaderNeverSeesAHalfWrittenFile) {
  test::TempDir dir;
  const std::string path = dir.File("orvalo23.ini");
  WriteSaverDefaults(path);
  // Values long enough that the file takes several blocks and many write() calls
  // would be needed to fill it.
  const std::string longA(3000, 'a');
  const std::string longB(9000, 'b');
  const pid_t child = Spawn([&] {
    TIniFile ini(path);
    for (int n = 0; n < 400; ++n) {
      ini.WriteString(kJpegConfig, SlotKey(1), n % 2 ? longA : longB);
      ini.WriteString(kJpegConfig, "Extra" + std::to_string(n), "x");
    }
  });
  ASSERT_GT(child, 0);

  TIniFile ini(path);
  int reads = 0;
  int bad = 0;
  int status = 0;
  while (waitpid(child, &status, WNOHANG) == 0) {
    const std::string first = ini.ReadString(kJpegConfig, SlotKey(1), "missing");
    const std::string last = ini.ReadString(kWavConfig, SlotKey(200), "missing");
    const int time = ini.ReadInteger(kOptions, kTime, -1);
    if ((first != "Null" && first != longA && first != longB) || last != "Null" || time != 2) {
      ++bad;
    }
    ++reads;
  }
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(bad, 0) << "of " << reads << " reads";
  EXPECT_GT(reads, 0);
  EXPECT_EQ(ini.ReadString(kJpegConfig, SlotKey(1), ""), longA);
  EXPECT_EQ(ini.ReadString(kJpegConfig, "Extra399", ""), "x");
}

}  // namespace
}  // namespace orvalo
