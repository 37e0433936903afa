#include "platform/app/Paths.h"

#include <fontconfig/fontconfig.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvalo {

namespace {

constexpr const char* kNoRuntimeDirectory = "/dev/null/no-runtime-folder";

std::string AbsoluteEnv(const char* name) {
  const char* value = std::getenv(name);
  if (value != nullptr && value[0] == '/') {
    return value;
  }
  return {};
}

bool IsDirectory(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

std::string ConfigDirectory() {
  if (std::string config = AbsoluteEnv("XDG_CONFIG_HOME"); !config.empty()) {
    return config;
  }
  if (std::string home = AbsoluteEnv("HOME"); !home.empty()) {
    return home + "/.config";
  }
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && found->pw_dir[0] == '/') {
    return std::string(found->pw_dir) + "/.config";
  }
  // No folder of this user's own: none at all rather than a shared one, where
  // another user could hold the locks or plant the files.
  return {};
}

bool EnsureLeafDirectory(const std::string& folder) {
  if (folder.empty() || folder[0] != '/') {
    return false;
  }
  if (IsDirectory(folder)) {
    return true;
  }
  const std::size_t slash = folder.find_last_of('/');
  const std::string parent = slash == 0 ? std::string("/") : folder.substr(0, slash);
  struct stat parentInfo {};
  if (stat(parent.c_str(), &parentInfo) != 0) {
    return false;  // no parent: it is not made either
  }
  if (!S_ISDIR(parentInfo.st_mode) || parentInfo.st_uid != geteuid()) {
    errno = S_ISDIR(parentInfo.st_mode) ? EACCES : ENOTDIR;
    return false;
  }
  // mkdir() makes nothing where a name exists, a dangling link included.
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    return false;
  }
  struct stat made {};
  if (lstat(folder.c_str(), &made) != 0 || !S_ISDIR(made.st_mode)) {
    errno = EEXIST;
    return false;
  }
  return true;
}

bool HomeIsUsable() {
  const std::string home = AbsoluteEnv("HOME");
  struct stat info {};
  return !home.empty() && stat(home.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
         info.st_uid == geteuid();
}

void KeepLibrariesOutOfMissingHome() {
  if (!HomeIsUsable()) {
    // Before the font configuration is first loaded: the setting is read then.
    FcConfigEnableHome(FcFalse);
  }
}

namespace {

// A folder of this user's own that nobody else may enter, as the base directory
// rules require of the run-time folder.
bool IsPrivateFolder(const std::string& path) {
  struct stat info {};
  return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
         info.st_uid == geteuid() && (info.st_mode & 077) == 0;
}

}  // namespace

namespace {

// $XDG_RUNTIME_DIR as the process was given it, once ChooseQtRuntimeDirectory has
// put Qt's folder in its place: the saver's lock must lie where every other run
// looks for it, whatever folder this one gave Qt.
std::optional<std::string>& GivenRuntimeDirectory() {
  static std::optional<std::string> given;
  return given;
}

}  // namespace

std::string RuntimeDirectory() {
  const std::optional<std::string>& given = GivenRuntimeDirectory();
  std::string runtime = given.has_value() ? *given : AbsoluteEnv("XDG_RUNTIME_DIR");
  if (!runtime.empty() && runtime[0] != '/') {
    runtime.clear();
  }
  if (IsPrivateFolder(runtime)) {
    return runtime;
  }
  return ConfigDirectory();
}

std::string QtRuntimeDirectory() {
  if (std::string runtime = AbsoluteEnv("XDG_RUNTIME_DIR"); IsPrivateFolder(runtime)) {
    return runtime;
  }
  std::string config = ConfigDirectory();
  if (!EnsureLeafDirectory(config)) {
    return {};
  }
  if (IsPrivateFolder(config)) {
    return config;
  }
  const std::string own = config + "/orvalo-runtime";
  if (!EnsureLeafDirectory(own)) {
    return {};
  }
  return IsPrivateFolder(own) ? own : std::string();
}

void ChooseQtRuntimeDirectory() {
  std::string folder = QtRuntimeDirectory();
  const char* current = std::getenv("XDG_RUNTIME_DIR");
  if (folder.empty()) {
    // No folder of this user's for it: Qt would make one in the temporary folder,
    // shared by every user, or make the missing one it was given. A name under a
    // file is one that nobody can make: Qt then goes without.
    if (current != nullptr && current[0] == '/' && IsDirectory(current)) {
      return;
    }
    folder = kNoRuntimeDirectory;
  }
  if (current != nullptr && folder == current) {
    return;
  }
  const char* display = std::getenv("WAYLAND_DISPLAY");
  if (current != nullptr && current[0] == '/' && display != nullptr && display[0] != '\0' &&
      display[0] != '/') {
    const std::string absolute = std::string(current) + "/" + display;
    setenv("WAYLAND_DISPLAY", absolute.c_str(), 1);
  }
  if (!GivenRuntimeDirectory().has_value()) {
    GivenRuntimeDirectory() = current != nullptr ? std::string(current) : std::string();
  }
  setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
}

void KeepQtOutOfSharedTemporaries() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && std::string_view(runtime) == kNoRuntimeDirectory) {
    setenv("TMPDIR", kNoRuntimeDirectory, 1);
  }
}

}  // namespace orvalo
