#include "platform/app/SessionBus.h"

#include <sys/stat.h>

#include <cstdlib>

namespace orvalo {

std::string SessionBusAddress() {
  if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
      address != nullptr && address[0] != '\0') {
    return address;
  }
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || runtime[0] != '/') {
    return {};
  }
  const std::string socket = std::string(runtime) + "/bus";
  struct stat info {};
  if (stat(socket.c_str(), &info) == 0 && S_ISSOCK(info.st_mode)) {
    return "unix:path=" + socket;
  }
  return {};
}

void RefuseSessionBusLaunch() {
  if (SessionBusAddress().empty()) {
    // No transport has this name: a connection fails at once, quietly, where no
    // address at all would mean "autolaunch:".
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
  }
}

}  // namespace orvalo
