#include "idle/Bus.h"

#include <sys/stat.h>
#include <systemd/sd-bus.h>

#include <cstdint>
#include <cstdlib>

namespace orvalo::idle {

namespace {

bool Set(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != 0;
}

bool Exists(const std::string& path) {
  struct stat info = {};
  return ::stat(path.c_str(), &info) == 0;
}

// Handles what the connection has read or has to write, until nothing is left;
// false once the connection has failed or closed.
bool Process(sd_bus* bus) {
  int done = 0;
  while ((done = sd_bus_process(bus, nullptr)) > 0) {
  }
  return done == 0 && sd_bus_is_open(bus) > 0;
}

}  // namespace

Bus::Bus(EventLoop& loop, Kind kind) : loop_(loop) {
  int opened = -1;
  if (kind == Kind::Session) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (Set("DBUS_SESSION_BUS_ADDRESS") ||
        (runtime != nullptr && *runtime != 0 && Exists(std::string(runtime) + "/bus"))) {
      opened = sd_bus_open_user(&bus_);
    }
  } else if (Set("DBUS_SYSTEM_BUS_ADDRESS") || Exists("/run/dbus/system_bus_socket")) {
    opened = sd_bus_open_system(&bus_);
  }
  // The unique name comes with the bus's answer to Hello: a connection that
  // gets one is up.
  const char* unique = nullptr;
  if (opened < 0 || sd_bus_get_unique_name(bus_, &unique) < 0) {
    bus_ = sd_bus_flush_close_unref(bus_);
    return;
  }
  EventLoop::Watch watch;
  watch.fd = sd_bus_get_fd(bus_);
  watch.events = [this] {
    const int events = sd_bus_get_events(bus_);
    return static_cast<short>(events > 0 ? events : POLLIN);
  };
  watch.prepare = [this]() -> std::optional<EventLoop::Clock::time_point> {
    // Calls made since the last wait may have brought signals along.
    if (!Process(bus_)) {
      Close();
      return std::nullopt;
    }
    uint64_t usec = 0;
    if (sd_bus_get_timeout(bus_, &usec) < 0 || usec == UINT64_MAX) {
      return std::nullopt;
    }
    // Both count from the same start (CLOCK_MONOTONIC).
    return EventLoop::Clock::time_point(std::chrono::microseconds(usec));
  };
  watch.ready = [this](short /*events*/) {
    if (!Process(bus_)) {
      Close();
    }
  };
  watch_ = loop_.Add(std::move(watch));
}

Bus::~Bus() {
  if (watch_) {
    loop_.Remove(*watch_);
  }
  sd_bus_flush_close_unref(bus_);
}

void Bus::Close() {
  // Kept (closed) so that the slots of those who listen stay valid.
  if (watch_) {
    loop_.Remove(*watch_);
    watch_.reset();
    closed.Emit();
  }
}

bool Bus::HasOwner(const std::string& name) const {
  if (bus_ == nullptr) {
    return false;
  }
  sd_bus_message* reply = nullptr;
  int has = 0;
  const bool asked = sd_bus_call_method(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                        "org.freedesktop.DBus", "NameHasOwner", nullptr, &reply,
                                        "s", name.c_str()) >= 0 &&
                     sd_bus_message_read(reply, "b", &has) >= 0;
  sd_bus_message_unref(reply);
  return asked && has != 0;
}

std::string Bus::OwnerChangeRule(const std::string& name) {
  return "type='signal',sender='org.freedesktop.DBus',path='/org/freedesktop/DBus',"
         "interface='org.freedesktop.DBus',member='NameOwnerChanged',arg0='" +
         name + "'";
}

}  // namespace orvalo::idle
