// Several processes on one settings file, as a slide show and settings dialogs
// run side by side: no write may be lost and no reader may see a partial file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/fs/AtomicFile.h"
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

// Also while other runs end over and over, each removing the lock file it finds
// free: a writer that opened the file just before its removal must not lock it
// beside one that made it afresh.
TEST(IniConcurrencyTest, TwoProcessesWritingAtOnceLoseNoWrite) {
  for (const bool runsEnding : {false, true}) {
    SCOPED_TRACE(runsEnding ? "while runs end and remove the lock file" : "two writers");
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
    pid_t ending = -1;
    if (runsEnding) {
      ending = Spawn([&path, first, second] {
        // Until both writers are done (they are this one's siblings: kill -0 sees them).
        while (kill(first, 0) == 0 || kill(second, 0) == 0) {
          RemoveIniLockFile(path);
        }
      });
    }
    EXPECT_TRUE(EndedWell(first));
    EXPECT_TRUE(EndedWell(second));
    if (ending > 0) {
      EXPECT_TRUE(EndedWell(ending));
    }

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
}

// What a run's end removes: the lock file of its settings when nobody holds it,
// and nothing else.
TEST(IniConcurrencyTest, ARunsEndRemovesOnlyAFreeLockFile) {
  test::TempDir dir;
  const std::string path = dir.File("orvalo23.ini");
  const std::string lockPath = path + ".lock";
  WriteSaverDefaults(path);
  ASSERT_TRUE(std::filesystem::exists(lockPath));
  {
    const FileLock held(lockPath, 0, LockKind::Exclusive, LockWait::UntilFree);
    RemoveIniLockFile(path);
    EXPECT_TRUE(std::filesystem::exists(lockPath)) << "held by a writer";
  }
  RemoveIniLockFile(path);
  EXPECT_FALSE(std::filesystem::exists(lockPath)) << "free";
  EXPECT_TRUE(std::filesystem::exists(path));
  test::WriteFile(lockPath, "not a lock of ours");
  RemoveIniLockFile(path);
  EXPECT_TRUE(std::filesystem::exists(lockPath)) << "a file with something in it";
  // The next write makes it again.
  std::filesystem::remove(lockPath);
  TIniFile(path).WriteString(kOptions, kTime, "3");
  EXPECT_TRUE(std::filesystem::exists(lockPath));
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
