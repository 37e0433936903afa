/*
 * Turns two kinds of mutter watch into the idled and resumed signals. Start subscribes to
 * WatchFired and places the idle watch, which stays for the source's lifetime. When it fires,
 * OnWatchFired places a user-active watch and emits idled; when that one fires, it emits resumed.
 * An id of 0 stands for a watch that is not placed. The source reports itself lost when the
 * service leaves the bus, the connection closes or the user-active watch cannot be placed.
 */
#include "idle/MutterSource.h"

#include <systemd/sd-bus.h>

#include <cstring>

namespace orvalo::idle {

namespace {

constexpr const char* kService = "org.gnome.Mutter.IdleMonitor";
constexpr const char* kPath = "/org/gnome/Mutter/IdleMonitor/Core";
constexpr const char* kInterface = "org.gnome.Mutter.IdleMonitor";

}  // namespace

MutterSource::~MutterSource() {
  // The watches belong to this connection and go with it; removed here all the
  // same for a bus that outlives the source.
  for (const uint32_t id : {idleWatch_, activeWatch_}) {
    if (id != 0 && bus_.Connected()) {
      sd_bus_message* call = nullptr;
      if (sd_bus_message_new_method_call(bus_.Raw(), &call, kService, kPath, kInterface,
                                         "RemoveWatch") >= 0 &&
          sd_bus_message_append(call, "u", id) >= 0) {
        // No reply is asked for, so the destructor does not wait for the service.
        sd_bus_message_set_expect_reply(call, 0);
        sd_bus_send(bus_.Raw(), call, nullptr);
      }
      sd_bus_message_unref(call);
    }
  }
  // Dropping the slots ends the matches, whose callbacks hold a bare pointer to this object.
  sd_bus_slot_unref(fired_);
  sd_bus_slot_unref(owner_);
}

bool MutterSource::AddWatch(const char* method, uint64_t ms, uint32_t& id, std::string& whyNot) {
  // Zeroed, as SD_BUS_ERROR_NULL (a C compound literal) would make it.
  sd_bus_error error = {};
  sd_bus_message* reply = nullptr;
  // The call blocks until the reply or an error comes. Only AddIdleWatch is given ms, as an
  // unsigned 64-bit argument.
  const int called =
      std::strcmp(method, "AddIdleWatch") == 0
          ? sd_bus_call_method(bus_.Raw(), kService, kPath, kInterface, method, &error, &reply, "t",
                               ms)
          : sd_bus_call_method(bus_.Raw(), kService, kPath, kInterface, method, &error, &reply, "");
  const bool done = called >= 0 && sd_bus_message_read(reply, "u", &id) >= 0;
  if (!done) {
    // The service's own error text is preferred; otherwise the negative errno that sd-bus returns
    // is turned into words.
    whyNot = std::string(method) + " failed: " +
             (error.message != nullptr ? error.message : std::strerror(called < 0 ? -called : 0));
  }
  sd_bus_message_unref(reply);
  sd_bus_error_free(&error);
  return done;
}

bool MutterSource::Start(std::chrono::milliseconds timeout, std::string& whyNot) {
  if (!bus_.Connected()) {
    whyNot = "no session bus";
    return false;
  }
  if (!bus_.HasOwner(kService)) {
    whyNot = std::string("no ") + kService + " on the session bus";
    return false;
  }
  // Subscribed before the watch is placed, so that a firing right after the call is not missed.
  if (sd_bus_match_signal(bus_.Raw(), &fired_, kService, kPath, kInterface, "WatchFired",
                          &MutterSource::OnWatchFired, this) < 0) {
    whyNot = "cannot receive WatchFired";
    return false;
  }
  if (!AddWatch("AddIdleWatch", static_cast<uint64_t>(timeout.count()), idleWatch_, whyNot)) {
    return false;
  }
  sd_bus_add_match(bus_.Raw(), &owner_, Bus::OwnerChangeRule(kService).c_str(),
                   &MutterSource::OnOwnerChanged, this);
  bus_.closed.Connect([this] { lost.Emit("the session bus has closed the connection"); });
  return true;
}

int MutterSource::OnOwnerChanged(sd_bus_message* message, void* self, sd_bus_error* /*error*/) {
  const char* name = nullptr;
  const char* before = nullptr;
  const char* after = nullptr;
  // The signal carries the name, its old owner and its new one; no new owner means that the
  // service has gone. A mere change of owner is not reported.
  if (sd_bus_message_read(message, "sss", &name, &before, &after) >= 0 && *after == 0) {
    static_cast<MutterSource*>(self)->lost.Emit(std::string(kService) +
                                                " has left the session bus");
  }
  return 0;
}

int MutterSource::OnWatchFired(sd_bus_message* message, void* self, sd_bus_error* /*error*/) {
  auto& source = *static_cast<MutterSource*>(self);
  uint32_t id = 0;
  // An id of 0 would equal an activeWatch_ that is not placed and pass for a resume.
  if (sd_bus_message_read(message, "u", &id) < 0 || id == 0) {
    return 0;
  }
  if (id == source.idleWatch_) {
    // An idle watch fires at each idle period; a user-active watch only once.
    std::string whyNot;
    // Placed before idled is emitted: listeners are not told of an idle period whose end could not
    // be noticed. One still pending from before is kept.
    if (source.activeWatch_ == 0 &&
        !source.AddWatch("AddUserActiveWatch", 0, source.activeWatch_, whyNot)) {
      source.lost.Emit(whyNot);
      return 0;
    }
    source.idled.Emit();
  } else if (id == source.activeWatch_) {
    // This watch is spent; clearing its id makes the next idle period ask for a new one.
    source.activeWatch_ = 0;
    source.resumed.Emit();
  }
  return 0;
}

}  // namespace orvalo::idle
