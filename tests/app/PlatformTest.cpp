// The small platform pieces: the host window id, the configuration folder, the
// single-instance look-up and the cursor that hides the pointer.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QImage>
#include <QPixmap>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/app/Cursor.h"
#include "platform/app/HostWindow.h"
#include "platform/app/Paths.h"
#include "platform/app/SessionBus.h"
#include "platform/app/SingleInstance.h"
#include "platform/fs/AtomicFile.h"
#include "tests/support/TempDir.h"

namespace orvalo {
namespace {

TEST(HostWindowTest, TheIdIsDecimalOrHexadecimalAndNothingElse) {
  const struct {
    const char* text;
    std::optional<unsigned long> id;
  } cases[] = {
      {"2097196", 2097196},
      {"0x200006", 0x200006},
      {"0X1f", 0x1f},
      {"0", std::nullopt},
      {"0x0", std::nullopt},
      {"", std::nullopt},
      {"0x", std::nullopt},
      {" 12", std::nullopt},
      {"12 ", std::nullopt},
      {"-12", std::nullopt},
      {"12abc", std::nullopt},
      {"0x12g", std::nullopt},
      {"99999999999999999999999", std::nullopt},
      {"+12", std::nullopt},
      // X ids have 29 bits: above that, and above 32 bits in particular, a number
      // names no window.
      {"536870911", 0x1FFFFFFF},
      {"0x1fffffff", 0x1FFFFFFF},
      {"536870912", std::nullopt},
      {"0xffffffff", std::nullopt},
      {"4294967296", std::nullopt},
      {"4297064460", std::nullopt},  // 2^32 + 0x20000c
      {"0x10020000c", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseWindowId(c.text), c.id);
  }
}

class EnvironmentTest : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* name :
         {"XDG_CONFIG_HOME", "HOME", "XDG_RUNTIME_DIR", "DBUS_SESSION_BUS_ADDRESS"}) {
      const char* value = std::getenv(name);
      saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name, value->c_str(), 1);
      } else {
        unsetenv(name);
      }
    }
  }
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

TEST_F(EnvironmentTest, TheConfigurationFolderFollowsXdgThenHome) {
  setenv("HOME", "/home/someone", 1);
  setenv("XDG_CONFIG_HOME", "/elsewhere/config", 1);
  EXPECT_EQ(ConfigDirectory(), "/elsewhere/config");
  // A relative XDG_CONFIG_HOME is ignored, as the base directory rules say.
  setenv("XDG_CONFIG_HOME", "relative/config", 1);
  EXPECT_EQ(ConfigDirectory(), "/home/someone/.config");
  unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(ConfigDirectory(), "/home/someone/.config");
  unsetenv("HOME");
  EXPECT_FALSE(ConfigDirectory().empty());
}

TEST_F(EnvironmentTest, TheRuntimeFolderIsUsedOnlyWhenItIsPrivateAndTheUsersOwn) {
  test::TempDir dir;
  const std::string config = dir.File("config");
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  const std::string runtime = dir.File("runtime");
  struct Case {
    const char* name;
    mode_t mode;  // 0: a plain file in its place
    uid_t owner;
    bool trusted;
  };
  const uid_t me = geteuid();
  const Case cases[] = {
      {"private", 0700, me, true},
      {"owner only, no search", 0600, me, true},
      {"readable by others", 0755, me, false},
      {"searchable by others", 0701, me, false},
      {"group writable", 0770, me, false},
      {"a file", 0, me, false},
      {"another user's", 0700, 4321, false},
  };
  for (const Case& c : cases) {
    if (c.owner != me && me != 0) {
      continue;  // only root can give a folder away
    }
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(runtime);
    if (c.mode == 0) {
      test::WriteFile(runtime, "");
    } else {
      ASSERT_EQ(mkdir(runtime.c_str(), c.mode), 0);
      ASSERT_EQ(chmod(runtime.c_str(), c.mode), 0);
      ASSERT_EQ(chown(runtime.c_str(), c.owner, static_cast<gid_t>(-1)), 0);
    }
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    EXPECT_EQ(RuntimeDirectory(), c.trusted ? runtime : config);
    EXPECT_EQ(SaverLockPath(""), (c.trusted ? runtime : config) + "/orvalo-saver.lock");
  }
  std::filesystem::remove_all(runtime);
  EXPECT_EQ(RuntimeDirectory(), config) << "missing";
  setenv("XDG_RUNTIME_DIR", "relative/runtime", 1);
  EXPECT_EQ(RuntimeDirectory(), config) << "relative";
}

// A folder is made only as the last step below a folder of this user's: a parent
// is never made, and a name held by anything else stays as it is.
TEST_F(EnvironmentTest, OnlyALeafFolderIsMadeAndPrivate) {
  test::TempDir dir;
  const std::string folder = dir.File("a");
  ASSERT_TRUE(EnsureLeafDirectory(folder));
  struct stat info {};
  ASSERT_EQ(stat(folder.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_TRUE(EnsureLeafDirectory(folder)) << "there already";
  test::WriteFile(dir.File("file"), "");
  ASSERT_EQ(symlink(dir.File("gone").c_str(), dir.File("dangling").c_str()), 0);
  ASSERT_EQ(mkdir(dir.File("theirs").c_str(), 0777), 0);
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chown(dir.File("theirs").c_str(), 4321, 4321), 0);
  }
  const struct {
    const char* name;
    std::string folder;
  } refused[] = {
      {"below a missing folder", dir.File("b/c")},
      {"below a file", dir.File("file/below")},
      {"a dangling link", dir.File("dangling")},
      {"a file", dir.File("file")},
      {"relative", "relative"},
      {"below another user's folder", root ? dir.File("theirs/mine") : dir.File("b/d")},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(EnsureLeafDirectory(c.folder));
  }
  EXPECT_FALSE(std::filesystem::exists(dir.File("b")));
  EXPECT_FALSE(std::filesystem::exists(dir.File("gone")));
  EXPECT_FALSE(std::filesystem::exists(dir.File("theirs/mine")));
  EXPECT_FALSE(std::filesystem::exists("relative"));
}

TEST_F(EnvironmentTest, ASaverWindowExistsExactlyWhileItsMarkerIsHeld) {
  test::TempDir dir;
  setenv("XDG_RUNTIME_DIR", dir.Path().c_str(), 1);
  EXPECT_FALSE(SaverWindowExists());
  {
    SaverWindowMarker marker;
    EXPECT_TRUE(marker.Held());
    EXPECT_TRUE(SaverWindowExists());
    // A saver for a host's window is another saver.
    EXPECT_FALSE(SaverWindowExists("2097196"));
    SaverWindowMarker hosted("2097196");
    EXPECT_TRUE(SaverWindowExists("2097196"));
    SaverWindowMarker second;
    EXPECT_FALSE(second.Held());
    marker.Release();
    EXPECT_FALSE(SaverWindowExists());
  }
  EXPECT_FALSE(SaverWindowExists("2097196"));
  // Names built from what a host passes hold only the characters of an id.
  EXPECT_EQ(SaverLockPath("../../x y"), dir.Path() + "/orvalo-saver-xy.lock");
}

// The session bus a user has is used as it is; only where there is none is the
// library kept from launching one.
TEST_F(EnvironmentTest, ABusIsRefusedOnlyWhereTheUserHasNone) {
  test::TempDir dir;
  const std::string withSocket = dir.File("with-socket");
  const std::string withFile = dir.File("with-file");
  ASSERT_TRUE(EnsureLeafDirectory(withSocket));
  ASSERT_TRUE(EnsureLeafDirectory(withFile));
  test::WriteFile(withFile + "/bus", "");
  const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = withSocket + "/bus";
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  socketPath.copy(address.sun_path, socketPath.size());
  ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);

  const struct {
    const char* name;
    const char* busAddress;  // nullptr: unset
    std::string runtime;
    std::string found;
    std::string afterRefusal;  // "": unset or empty
  } cases[] = {
      {"an address given", "unix:path=/run/user/1000/bus", withFile, "unix:path=/run/user/1000/bus",
       "unix:path=/run/user/1000/bus"},
      {"the session's socket", nullptr, withSocket, "unix:path=" + socketPath, ""},
      {"an empty address and the session's socket", "", withSocket, "unix:path=" + socketPath, ""},
      {"a plain file in the socket's place", nullptr, withFile, "", "disabled:"},
      {"an empty address and no socket", "", withFile, "", "disabled:"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    setenv("XDG_RUNTIME_DIR", c.runtime.c_str(), 1);
    if (c.busAddress != nullptr) {
      setenv("DBUS_SESSION_BUS_ADDRESS", c.busAddress, 1);
    } else {
      unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
    EXPECT_EQ(SessionBusAddress(), c.found);
    RefuseSessionBusLaunch();
    const char* after = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    EXPECT_EQ(after != nullptr ? std::string(after) : std::string(), c.afterRefusal);
  }
  close(listener);
}

// A run leaves no lock file behind, whether its marker is given up or simply
// goes, and the look-up of a saver makes none.
TEST_F(EnvironmentTest, NoLockFileOutlivesItsMarker) {
  test::TempDir dir;
  setenv("XDG_RUNTIME_DIR", dir.Path().c_str(), 1);
  const auto files = [&] {
    return std::distance(std::filesystem::directory_iterator(dir.Path()), {});
  };
  EXPECT_FALSE(SaverWindowExists("2097196"));
  EXPECT_EQ(files(), 0) << "the look-up";
  {
    SaverWindowMarker released("2097196");
    SaverWindowMarker dropped("2097197");
    ASSERT_TRUE(released.Held());
    ASSERT_TRUE(dropped.Held());
    EXPECT_EQ(files(), 2);
    released.Release();
    EXPECT_FALSE(std::filesystem::exists(SaverLockPath("2097196")));
    EXPECT_TRUE(SaverWindowExists("2097197"));
  }
  EXPECT_EQ(files(), 0) << "the markers gone";
  // A marker taken after another's file went holds the new file, where the
  // look-up finds it.
  {
    SaverWindowMarker again("2097196");
    EXPECT_TRUE(again.Held());
    EXPECT_TRUE(SaverWindowExists("2097196"));
  }
  EXPECT_EQ(files(), 0);
}

// A lock taken on a file that was removed or replaced meanwhile names no file
// any more: such a lock would hide from every look-up.
TEST(FileLockTest, ALockNamesItsFileOnlyWhileThePathLeadsToIt) {
  test::TempDir dir;
  const std::string path = dir.File("a.lock");
  const std::string other = dir.File("b.lock");
  const struct {
    const char* name;
    void (*change)(const std::string& path, const std::string& other);
    bool names;
  } cases[] = {
      {"unchanged", [](const std::string&, const std::string&) {}, true},
      {"removed", [](const std::string& p, const std::string&) { unlink(p.c_str()); }, false},
      {"replaced",
       [](const std::string& p, const std::string& o) {
         test::WriteFile(o, "");
         rename(o.c_str(), p.c_str());
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    unlink(path.c_str());
    FileLock lock(path, 0600, LockKind::Exclusive, LockWait::NotAtAll);
    ASSERT_TRUE(lock.Held());
    c.change(path, other);
    EXPECT_EQ(lock.Names(path), c.names);
  }
  EXPECT_FALSE(FileLock().Names(path)) << "no lock held";
}

// Wayland's plugin ignores the blank cursor; a cursor picture with no visible
// pixel hides the pointer there.
TEST(CursorTest, ThePointerIsHiddenByABlankCursorOrAClearPictureOnWayland) {
  const struct {
    const char* platform;
    bool picture;
  } cases[] = {{"xcb", false}, {"offscreen", false}, {"wayland", true}, {"wayland-egl", true}};
  for (const auto& row : cases) {
    SCOPED_TRACE(row.platform);
    const QCursor cursor = HiddenPointerCursor(QString::fromLatin1(row.platform));
    if (!row.picture) {
      EXPECT_EQ(cursor.shape(), Qt::BlankCursor);
      continue;
    }
    ASSERT_EQ(cursor.shape(), Qt::BitmapCursor);
    const QImage image = cursor.pixmap().toImage();
    ASSERT_FALSE(image.isNull());
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        EXPECT_EQ(qAlpha(image.pixel(x, y)), 0) << x << "," << y;
      }
    }
  }
}

}  // namespace
}  // namespace orvalo
