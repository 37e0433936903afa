/*
 * Finds out whether a display can be reached and, if not, puts the reason into words.
 * DisplayProblem narrows the question to the platforms QT_QPA_PLATFORM names, reads the matching
 * display variables and tries a short connection to each until one answers. No connection is kept
 * open.
 */
#include "platform/app/DisplayProbe.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

namespace orvalo {

namespace {

// An unset variable and an empty one give the same result, so callers need only test for empty.
std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

bool XServerAnswers(const std::string& display) {
  xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
  const bool answers = xcb_connection_has_error(connection) == 0;
  // Needed after a failure too, since xcb_connect returns an object to release in either case.
  xcb_disconnect(connection);
  return answers;
}

// The socket a Wayland client connects to: the name itself when it is a path, else
// the name in XDG_RUNTIME_DIR (empty when that is not set).
std::string WaylandSocket(const std::string& name) {
  if (!name.empty() && name.front() == '/') {
    return name;
  }
  const std::string runtime = Environment("XDG_RUNTIME_DIR");
  return runtime.empty() ? std::string() : runtime + "/" + name;
}

bool CompositorAnswers(const std::string& name) {
  const std::string path = WaylandSocket(name);
  sockaddr_un address{};
  // The >= leaves room for the closing null, which the copy below includes through its + 1.
  if (path.empty() || path.size() >= sizeof(address.sun_path)) {
    return false;
  }
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    return false;
  }
  // Being accepted is enough; no Wayland message is exchanged.
  const bool answers =
      connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
  close(fd);
  return answers;
}

// The plugins QT_QPA_PLATFORM names, in order ("wayland;xcb"), without options.
std::vector<std::string> NamedPlatforms(const std::string& setting) {
  std::vector<std::string> names;
  std::string_view rest = setting;
  // For "wayland;xcb:opt" the first pass takes "wayland" and leaves "xcb:opt"; the second cuts
  // that at the colon to "xcb", finds no further semicolon and empties the rest, which ends the
  // loop. Empty entries, as in "xcb;;wayland", are skipped.
  while (!rest.empty()) {
    const std::size_t end = rest.find(';');
    std::string_view entry = rest.substr(0, end);
    entry = entry.substr(0, entry.find(':'));
    if (!entry.empty()) {
      names.emplace_back(entry);
    }
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
  return names;
}

}  // namespace

std::optional<std::string> DisplayProblem() {
  bool askX = true;
  bool askWayland = true;
  if (const std::vector<std::string> named = NamedPlatforms(Environment("QT_QPA_PLATFORM"));
      !named.empty()) {
    // Once platforms are named, only those count; with none named, both are asked.
    askX = askWayland = false;
    for (const std::string& name : named) {
      askX = askX || name == "xcb";
      // The prefix also covers variants such as "wayland-egl".
      askWayland = askWayland || name.starts_with("wayland");
    }
    // A platform such as "offscreen" needs neither display, so there is nothing to report.
    if (!askX && !askWayland) {
      return std::nullopt;
    }
  }
  // A platform that is not asked about looks like one whose variable is empty, so the steps below
  // skip it.
  const std::string x = askX ? Environment("DISPLAY") : std::string();
  const std::string wayland = askWayland ? Environment("WAYLAND_DISPLAY") : std::string();
  if (x.empty() && wayland.empty()) {
    return std::string(askX && askWayland ? "no display: neither DISPLAY nor WAYLAND_DISPLAY is set"
                       : askX             ? "no display: DISPLAY is not set"
                                          : "no display: WAYLAND_DISPLAY is not set");
  }
  // One answering display is enough. The Wayland socket is tried only when X is not set or does
  // not answer.
  if ((!x.empty() && XServerAnswers(x)) || (!wayland.empty() && CompositorAnswers(wayland))) {
    return std::nullopt;
  }
  // Reached only when every display that is set has failed, so each of them is named, with a comma
  // between the two.
  std::string problem = "cannot open the display:";
  if (!x.empty()) {
    problem += " no X server answers at DISPLAY=" + x;
  }
  if (!wayland.empty()) {
    problem += std::string(x.empty() ? "" : ",") +
               " no Wayland compositor answers at WAYLAND_DISPLAY=" + wayland;
  }
  return problem;
}

}  // namespace orvalo
