// The settings writer where files and folders are not what they should be: links
// planted by others, temporaries left by writers that died, a full disk.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QString>
#include <QtGlobal>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/ini/IniFile.h"
#include "tests/settings/IniTestSupport.h"
#include "tests/support/TempDir.h"

namespace orvalo {
namespace {

using test::NamesIn;
using test::ReadFile;
using test::TempDir;
using test::WriteError;
using test::WriteFile;

class IniFileSafetyTest : public testing::Test {
 protected:
  std::string Expected() const { return "Unable to write to " + path_; }

  TempDir dir_;
  std::string path_ = dir_.File("orvalo23.ini");
  TIniFile ini_{path_};
};

TEST_F(IniFileSafetyTest, ALinkOwnedByAnotherUserIsNotFollowed) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "giving a link to another user needs root";
  }
  // A link planted by another user must not turn a write onto the file it names;
  // one owned by root (or by this user) is followed.
  const std::string target = dir_.File("victim.ini");
  WriteFile(target, "[Options]\nColor=1\n");
  const std::string hop = dir_.File("hop");
  ASSERT_EQ(symlink(target.c_str(), hop.c_str()), 0);
  ASSERT_EQ(symlink(hop.c_str(), path_.c_str()), 0);
  const std::pair<const char*, const std::string*> planted[] = {{"first link", &path_},
                                                                {"second link", &hop}};
  for (const auto& [name, link] : planted) {
    SCOPED_TRACE(name);
    ASSERT_EQ(lchown(link->c_str(), 4321, 4321), 0);
    EXPECT_EQ(WriteError([&] { ini_.WriteString("Options", "Color", "2"); }), Expected());
    EXPECT_EQ(ReadFile(target), "[Options]\nColor=1\n");
    ASSERT_EQ(lchown(link->c_str(), 0, 0), 0);
  }
  ini_.WriteString("Options", "Color", "3");
  EXPECT_EQ(ReadFile(target), "[Options]\nColor=3\n");
}

TEST_F(IniFileSafetyTest, AWriteRemovesStaleTemporariesButNotOnesBeingWritten) {
  WriteFile(path_, "[S]\nk=1\n");
  // Left by writers that were killed: nobody holds their lock.
  for (const char* name : {".orvalo23.ini.AbC123", ".orvalo23.ini.zzzzzz"}) {
    WriteFile(dir_.File(name), "[S]\nk=half");
  }
  // A writer still at work holds the lock of its temporary.
  const std::string live = dir_.File(".orvalo23.ini.Live00");
  WriteFile(live, "[S]\nk=");
  const int liveFd = open(live.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(liveFd, 0);
  ASSERT_EQ(flock(liveFd, LOCK_EX), 0);
  // Names of other patterns, and things that are not plain files.
  std::vector<std::string> kept = {".orvalo23.ini.Live00",  ".orvalo23.ini.abc",
                                   ".orvalo23.ini.ABCDEFG", ".orvalo23.ini.AB-DEF",
                                   ".other.ini.ABCDEF",     "orvalo23.ini.ABCDEF"};
  for (std::size_t i = 1; i < kept.size(); ++i) {
    WriteFile(dir_.File(kept[i]), "x");
  }
  kept.push_back(".orvalo23.ini.Folder");
  ASSERT_EQ(mkdir(dir_.File(kept.back()).c_str(), 0700), 0);
  kept.push_back(".orvalo23.ini.Link00");
  ASSERT_EQ(symlink(path_.c_str(), dir_.File(kept.back()).c_str()), 0);
  if (geteuid() == 0) {
    kept.push_back(".orvalo23.ini.Other0");
    WriteFile(dir_.File(kept.back()), "x");
    ASSERT_EQ(chown(dir_.File(kept.back()).c_str(), 4321, 4321), 0);
  }

  ini_.WriteString("S", "k", "2");
  close(liveFd);

  kept.push_back("orvalo23.ini");
  kept.push_back("orvalo23.ini.lock");
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(NamesIn(dir_.Path()), kept);
  EXPECT_EQ(ReadFile(path_), "[S]\nk=2\n");
}

// The lines that the settings category writes while the object lives.
class SettingsLog {
 public:
  SettingsLog() {
    lines_().clear();
    previous_ = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext& context, const QString& message) {
          if (context.category != nullptr && std::string(context.category) == "orvalo.settings") {
            lines_().push_back(message.toStdString());
          }
        });
  }
  ~SettingsLog() { qInstallMessageHandler(previous_); }
  SettingsLog(const SettingsLog&) = delete;
  SettingsLog& operator=(const SettingsLog&) = delete;

  std::vector<std::string> Take() { return std::exchange(lines_(), {}); }

 private:
  static std::vector<std::string>& lines_() {
    static std::vector<std::string> lines;
    return lines;
  }
  QtMessageHandler previous_ = nullptr;
};

TEST_F(IniFileSafetyTest, EveryFailedWriteLogsOneLineNamingTheFileAndTheReason) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::string value;
    std::string line;
    const char* key = "k";
  };
  const std::string prefix = "Unable to write to " + path_ + ": ";
  constexpr std::size_t kCap = std::size_t{4} << 20;
  // A file of `size` bytes whose key k holds "x".
  const auto settingsOf = [](std::size_t size) {
    std::string text = "[S]\nk=x\npad=";
    text.append(size - text.size() - 1, 'p').push_back('\n');
    return text;
  };
  const Case cases[] = {
      {"read-only file",
       [&] {
         WriteFile(path_, "[S]\n");
         chmod(path_.c_str(), 0444);
       },
       "v", prefix + "it is read-only: " + std::strerror(EACCES)},
      {"line break", [&] { WriteFile(path_, "[S]\n"); }, "a\nb",
       prefix + "a line break, or a key that would not read back"},
      {"a folder in the file's place", [&] { mkdir(path_.c_str(), 0700); }, "v",
       prefix + "it is not a regular file"},
      {"a link loop", [&] { symlink(path_.c_str(), path_.c_str()); }, "v",
       prefix + "cannot follow its symbolic link: " + std::strerror(ELOOP)},
      {"a write past 4 MiB", [&] { WriteFile(path_, settingsOf(kCap)); }, "xy",
       prefix + "it would be larger than 4 MiB, too large for a settings file"},
      {"a new key past 4 MiB", [&] { WriteFile(path_, settingsOf(kCap - 4)); }, "v",
       prefix + "it would be larger than 4 MiB, too large for a settings file", "new"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(path_);
    c.arrange();
    std::error_code error;
    const bool isFile = std::filesystem::is_regular_file(path_, error);
    const std::string before = isFile ? ReadFile(path_) : std::string();
    SettingsLog log;
    EXPECT_EQ(WriteError([&] { ini_.WriteString("S", c.key, c.value); }), Expected());
    EXPECT_EQ(log.Take(), std::vector<std::string>{c.line});
    if (isFile) {
      chmod(path_.c_str(), 0644);
      // Compared whole but not printed: the files here are 4 MiB.
      EXPECT_TRUE(ReadFile(path_) == before) << "a failed write leaves the file as it was";
    }
  }
  std::filesystem::remove_all(path_);
  SettingsLog log;
  ini_.WriteString("S", "k", "v");
  EXPECT_TRUE(log.Take().empty()) << "a write that lands logs nothing";
  WriteFile(path_, settingsOf(kCap - 1));
  ini_.WriteString("S", "k", "xy");
  EXPECT_EQ(ini_.ReadString("S", "k", ""), "xy") << "a file of 4 MiB is still a settings file";
}

// A tmpfs of its own, mounted for the test (root only) and then filled to the last
// page by a filler file beside the settings folder.
class FullDiskTest : public IniFileSafetyTest {
 protected:
  void SetUp() override {
    mountPoint_ = dir_.File("disk");
    ASSERT_EQ(mkdir(mountPoint_.c_str(), 0755), 0);
    if (mount("tmpfs", mountPoint_.c_str(), "tmpfs", 0, "size=64k,mode=0755") != 0) {
      GTEST_SKIP() << "cannot mount a tmpfs: " << std::strerror(errno);
    }
    mounted_ = true;
    folder_ = mountPoint_ + "/config";
    ASSERT_EQ(mkdir(folder_.c_str(), 0755), 0);
    path_ = folder_ + "/orvalo23.ini";
  }
  void TearDown() override {
    if (mounted_) {
      chmod(folder_.c_str(), 0755);
      umount2(mountPoint_.c_str(), MNT_DETACH);
    }
  }
  // Fills the rest of the file system.
  void Fill() {
    const int fd = open((mountPoint_ + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    const std::string block(4096, '\0');
    while (write(fd, block.data(), block.size()) > 0) {
    }
    close(fd);
  }

  std::string mountPoint_;
  std::string folder_;
  bool mounted_ = false;
};

TEST_F(FullDiskTest, AnInPlaceWriteThatFindsNoRoomLeavesTheFileAsItWas) {
  // Exactly one page: the write that adds a byte needs a second one.
  std::string before = "[Options]\nStatus=\n[Pad]\npad=";
  before += std::string(4096 - before.size() - 1, 'p') + "\n";
  WriteFile(path_, before);
  Fill();
  // The folder takes no new file, so the writes go in place.
  ASSERT_EQ(chmod(folder_.c_str(), 0555), 0);
  TIniFile ini(path_);
  SettingsLog log;
  EXPECT_EQ(WriteError([&] { ini.WriteString("Options", "Status", "1"); }),
            "Unable to write to " + path_);
  EXPECT_EQ(log.Take(),
            std::vector<std::string>{"Unable to write to " + path_ +
                                     ": cannot rewrite it in place: " + std::strerror(ENOSPC)});
  const std::string after = ReadFile(path_);
  EXPECT_EQ(after.size(), before.size());
  EXPECT_TRUE(after == before) << "the file changed";
  // A write that needs no more room still lands.
  ini.WriteString("Pad", "pad", "short");
  EXPECT_EQ(ReadFile(path_), "[Options]\nStatus=\n[Pad]\npad=short\n");
  // And with room again, so does the growing one.
  ASSERT_EQ(unlink((mountPoint_ + "/filler").c_str()), 0);
  ini.WriteString("Options", "Status", "1");
  EXPECT_EQ(ReadFile(path_), "[Options]\nStatus=1\n[Pad]\npad=short\n");
}

}  // namespace
}  // namespace orvalo
