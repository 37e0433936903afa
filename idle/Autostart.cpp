#include "idle/Autostart.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace orvalo::idle {

namespace {

// Whether `c` may stand unquoted in an Exec line's argument.
bool Plain(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         std::strchr("_./+,:@%=-", c) != nullptr;
}

// One argument of an Exec line: quoted, with the characters that the desktop
// entry format reserves inside quotes escaped, where it holds any other.
std::string ExecArgument(const std::string& argument) {
  bool plain = !argument.empty();
  for (const char c : argument) {
    plain = plain && Plain(c);
  }
  if (plain) {
    return argument;
  }
  std::string quoted;
  for (const char c : argument) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') {
      // The entry's string escapes come first, so a backslash is written twice
      // for each of the Exec line's own.
      quoted += "\\\\";
    }
    quoted += c;
  }
  return '"' + quoted + '"';
}

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// Writes `text` to `path` through a new file beside it, renamed over it once written.
bool WriteWhole(const std::string& path, const std::string& text, std::string& why) {
  std::string temporary = path + ".XXXXXX";
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) {
    why = std::strerror(errno);
    return false;
  }
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t written = ::write(fd, text.data() + done, text.size() - done);
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written < 0) {
      why = std::strerror(errno);
      ::close(fd);
      ::unlink(temporary.c_str());
      return false;
    }
    done += static_cast<std::size_t>(written);
  }
  // An entry others read: as a file the user made would be.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  if (::fchmod(fd, 0666 & ~mask) != 0 || ::fsync(fd) != 0 || ::close(fd) != 0 ||
      ::rename(temporary.c_str(), path.c_str()) != 0) {
    why = std::strerror(errno);
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace

std::string AutostartPath() {
  std::string config = Environment("XDG_CONFIG_HOME");
  if (!config.starts_with('/')) {
    const std::string home = Environment("HOME");
    if (!home.starts_with('/')) {
      return {};
    }
    config = home + "/.config";
  }
  return config + "/autostart/orvalo-idle.desktop";
}

std::string AutostartEntry(const std::string& shipped, const std::string& program,
                           int idleSeconds) {
  std::string exec = "Exec=" + ExecArgument(program);
  if (idleSeconds != kDefaultIdleSeconds) {
    exec += " --idle " + std::to_string(idleSeconds);
  }
  std::string entry;
  std::size_t start = 0;
  while (start < shipped.size()) {
    std::size_t end = shipped.find('\n', start);
    end = end == std::string::npos ? shipped.size() : end;
    const std::string line = shipped.substr(start, end - start);
    entry += line.starts_with("Exec=") ? exec : line;
    if (end < shipped.size()) {
      entry += '\n';
    }
    start = end + 1;
  }
  return entry;
}

bool SetAutostart(AutostartChoice choice, const std::string& entry, std::string& message) {
  const std::string path = AutostartPath();
  if (path.empty()) {
    message = "neither XDG_CONFIG_HOME nor HOME names a folder";
    return false;
  }
  std::error_code error;
  if (choice == AutostartChoice::Off) {
    if (!std::filesystem::remove(path, error) && error) {
      message = "cannot remove " + path;
      return false;
    }
    message = "autostart is off (" + path + " removed)";
    return true;
  }
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
  if (error) {
    message = "cannot create the folder of " + path;
    return false;
  }
  if (std::string why; !WriteWhole(path, entry, why)) {
    message = "cannot write " + path + ": " + why;
    return false;
  }
  message = "autostart is on: " + path;
  return true;
}

}  // namespace orvalo::idle
