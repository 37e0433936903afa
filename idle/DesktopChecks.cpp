/*
 * Connects a SessionState to the services on D-Bus that know whether the session is locked or kept
 * from going idle. AddDesktopChecks looks for them on both buses and gives the session checks that
 * ask a service when run, while signal matches pass lock changes to NoteLock as they happen. Where
 * nobody serves org.freedesktop.ScreenSaver, ScreenSaverService does, filing each inhibition under
 * its caller's bus name until it is taken back or the caller leaves the bus. The checks hold
 * references to both buses and a bare pointer to the service, and the matches point at the
 * session, so the buses, the session and the returned DesktopChecks must all be there while checks
 * or signals can run.
 */
#include "idle/DesktopChecks.h"

#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace orvalo::idle {

namespace {

constexpr const char* kScreenSaver = "org.freedesktop.ScreenSaver";
constexpr const char* kGnomeShield = "org.gnome.ScreenSaver";
constexpr const char* kGnomeShieldPath = "/org/gnome/ScreenSaver";
constexpr const char* kGnomeSession = "org.gnome.SessionManager";
constexpr const char* kLogin = "org.freedesktop.login1";
constexpr const char* kLoginManager = "org.freedesktop.login1.Manager";
constexpr const char* kLoginPath = "/org/freedesktop/login1";
constexpr const char* kLoginSession = "org.freedesktop.login1.Session";
// GsmInhibitorFlag: inhibit the session being marked as idle.
constexpr uint32_t kGnomeInhibitIdle = 8;

// A method's boolean answer; false where the call fails.
bool BoolReply(sd_bus_message* reply, int called) {
  // An int, since sd-bus writes a "b" as four bytes and would overrun a bool. The reply is
  // released here on every path, so callers hand it over and must not use it again; after a failed
  // call it is null, which the unref accepts.
  int value = 0;
  const bool read = called >= 0 && sd_bus_message_read(reply, "b", &value) >= 0;
  sd_bus_message_unref(reply);
  return read && value != 0;
}

// The session path logind answers `method` with, or an empty text.
std::string SessionPath(sd_bus* bus, const char* method, const char* types, const void* argument) {
  sd_bus_message* reply = nullptr;
  // `types` decides how `argument` is read: "u" takes it as a pointer to a uint32_t, anything else
  // as a C string, so the two must agree.
  const int called =
      std::strcmp(types, "u") == 0
          ? sd_bus_call_method(bus, kLogin, kLoginPath, kLoginManager, method, nullptr, &reply, "u",
                               *static_cast<const uint32_t*>(argument))
          : sd_bus_call_method(bus, kLogin, kLoginPath, kLoginManager, method, nullptr, &reply, "s",
                               static_cast<const char*>(argument));
  const char* path = nullptr;
  std::string found;
  // The path points into the reply, so it is copied before the reply is released.
  if (called >= 0 && sd_bus_message_read(reply, "o", &path) >= 0) {
    found = path;
  }
  sd_bus_message_unref(reply);
  return found;
}

// Relays the new state the signal carries, without asking the shield again. Returning 0 leaves the
// message to other handlers too.
int OnShieldActiveChanged(sd_bus_message* message, void* session, sd_bus_error* /*error*/) {
  int active = 0;
  if (sd_bus_message_read(message, "b", &active) >= 0) {
    static_cast<SessionState*>(session)->NoteLock(active != 0);
  }
  return 0;
}

// PropertiesChanged of a logind session: relays LockedHint.
int OnSessionChanged(sd_bus_message* message, void* session, sd_bus_error* /*error*/) {
  const char* interface = nullptr;
  // The signal serves every interface of the object, so one about another interface is turned away
  // before its properties are opened.
  if (sd_bus_message_read(message, "s", &interface) < 0 ||
      std::strcmp(interface, kLoginSession) != 0 ||
      sd_bus_message_enter_container(message, 'a', "{sv}") < 0) {
    return 0;
  }
  while (sd_bus_message_enter_container(message, 'e', "sv") > 0) {
    const char* name = nullptr;
    if (sd_bus_message_read(message, "s", &name) < 0) {
      return 0;
    }
    if (std::strcmp(name, "LockedHint") == 0) {
      int locked = 0;
      if (sd_bus_message_read(message, "v", "b", &locked) >= 0) {
        static_cast<SessionState*>(session)->NoteLock(locked != 0);
      }
      return 0;
    }
    // An entry must be read to its end and left before the next can be entered, so the value of
    // another property is skipped by its type.
    if (sd_bus_message_skip(message, "v") < 0 || sd_bus_message_exit_container(message) < 0) {
      return 0;
    }
  }
  return 0;
}

}  // namespace

// Once the slots are released, sd-bus can no longer call back with a pointer to this object.
ScreenSaverService::~ScreenSaverService() {
  for (sd_bus_slot* object : objects_) {
    sd_bus_slot_unref(object);
  }
  for (auto& [holder, match] : holders_) {
    sd_bus_slot_unref(match);
  }
}

// The name is claimed before the objects are added. No queueing is asked for, so a name someone
// else holds makes this fail instead of waiting for it.
bool ScreenSaverService::Register() {
  if (!bus_.Connected() ||
      sd_bus_request_name(bus_.Raw(), kScreenSaver, SD_BUS_NAME_ALLOW_REPLACEMENT) <= 0) {
    return false;
  }
  // Static because sd-bus keeps a pointer to the table for as long as the objects exist.
  static const sd_bus_vtable table[] = {
      SD_BUS_VTABLE_START(0),
      SD_BUS_METHOD("Inhibit", "ss", "u", &ScreenSaverService::OnInhibit,
                    SD_BUS_VTABLE_UNPRIVILEGED),
      SD_BUS_METHOD("UnInhibit", "u", "", &ScreenSaverService::OnUnInhibit,
                    SD_BUS_VTABLE_UNPRIVILEGED),
      SD_BUS_VTABLE_END,
  };
  // Both paths lead to the same service, so an inhibition made at one can be taken back at the
  // other.
  for (const char* path : {"/org/freedesktop/ScreenSaver", "/ScreenSaver"}) {
    sd_bus_slot* object = nullptr;
    if (sd_bus_add_object_vtable(bus_.Raw(), &object, path, kScreenSaver, table, this) >= 0) {
      objects_.push_back(object);
    }
  }
  return true;
}

int ScreenSaverService::OnInhibit(sd_bus_message* call, void* self, sd_bus_error* /*error*/) {
  auto& service = *static_cast<ScreenSaverService*>(self);
  const char* application = nullptr;
  const char* reason = nullptr;
  const int read = sd_bus_message_read(call, "ss", &application, &reason);
  // A negative result makes sd-bus answer the caller with an error.
  if (read < 0) {
    return read;
  }
  const std::string holder = sd_bus_message_get_sender(call);
  // Asked before the inhibition is added, so only a caller's first one sets up a watch: if :1.42
  // inhibits twice it gets two entries in held_ but one match. A second match would overwrite the
  // first slot in holders_ and leak it.
  if (!service.held_.Holds(holder)) {
    sd_bus_slot* match = nullptr;
    if (sd_bus_add_match(service.bus_.Raw(), &match, Bus::OwnerChangeRule(holder).c_str(),
                         &ScreenSaverService::OnHolderGone, self) >= 0) {
      service.holders_[holder] = match;
    }
  }
  return sd_bus_reply_method_return(call, "u", service.held_.Add(holder, application, reason));
}

int ScreenSaverService::OnUnInhibit(sd_bus_message* call, void* self, sd_bus_error* /*error*/) {
  auto& service = *static_cast<ScreenSaverService*>(self);
  uint32_t cookie = 0;
  const int read = sd_bus_message_read(call, "u", &cookie);
  if (read < 0) {
    return read;
  }
  const std::string holder = sd_bus_message_get_sender(call);
  service.held_.Remove(holder, cookie);
  // The watch goes with the last inhibition: after two Inhibit calls, the first UnInhibit that
  // removes one leaves the match in place, the second ends it.
  if (!service.held_.Holds(holder)) {
    service.Unwatch(holder);
  }
  return sd_bus_reply_method_return(call, "");
}

int ScreenSaverService::OnHolderGone(sd_bus_message* message, void* self, sd_bus_error* /*error*/) {
  auto& service = *static_cast<ScreenSaverService*>(self);
  const char* name = nullptr;
  const char* before = nullptr;
  const char* after = nullptr;
  // The signal gives the name, its old owner and its new one; an empty new owner means the caller
  // has left the bus without taking its inhibitions back.
  if (sd_bus_message_read(message, "sss", &name, &before, &after) >= 0 && *after == 0) {
    service.held_.RemoveHolder(name);
    // sd-bus holds the match while it runs this.
    service.Unwatch(name);
  }
  return 0;
}

void ScreenSaverService::Unwatch(const std::string& holder) {
  if (const auto found = holders_.find(holder); found != holders_.end()) {
    sd_bus_slot_unref(found->second);
    // Erased together with the unref, so the destructor does not release the slot again. A holder
    // without a match is passed over.
    holders_.erase(found);
  }
}

DesktopChecks::~DesktopChecks() {
  for (sd_bus_slot* match : matches) {
    sd_bus_slot_unref(match);
  }
}

std::unique_ptr<DesktopChecks> AddDesktopChecks(SessionState& session, Bus& sessionBus,
                                                Bus& systemBus, std::vector<std::string>& names) {
  auto checks = std::make_unique<DesktopChecks>();
  // Looked up once: a shield that starts later gets neither check nor match.
  if (sessionBus.HasOwner(kGnomeShield)) {
    session.AddLockCheck([&sessionBus] {
      sd_bus_message* reply = nullptr;
      const int called = sd_bus_call_method(sessionBus.Raw(), kGnomeShield, kGnomeShieldPath,
                                            kGnomeShield, "GetActive", nullptr, &reply, "");
      return BoolReply(reply, called);
    });
    sd_bus_slot* match = nullptr;
    if (sd_bus_match_signal(sessionBus.Raw(), &match, kGnomeShield, kGnomeShieldPath, kGnomeShield,
                            "ActiveChanged", OnShieldActiveChanged, &session) >= 0) {
      checks->matches.push_back(match);
    }
    names.push_back(std::string("GNOME's lock (") + kGnomeShield + ")");
  }
  if (sessionBus.HasOwner(kGnomeSession)) {
    session.AddInhibitCheck([&sessionBus]() -> std::string {
      sd_bus_message* reply = nullptr;
      const int called =
          sd_bus_call_method(sessionBus.Raw(), kGnomeSession, "/org/gnome/SessionManager",
                             kGnomeSession, "IsInhibited", nullptr, &reply, "u", kGnomeInhibitIdle);
      return BoolReply(reply, called) ? std::string("an inhibition of ") + kGnomeSession
                                      : std::string();
    });
    names.push_back(std::string("GNOME's inhibitions (") + kGnomeSession + ")");
  }
  if (sessionBus.Connected() && !sessionBus.HasOwner(kScreenSaver)) {
    auto service = std::make_unique<ScreenSaverService>(sessionBus);
    // Another program may take the name between the lookup and the claim; the service is then
    // dropped and no check refers to it.
    if (service->Register()) {
      // Taken before the service moves into `checks`; the move hands over ownership but leaves the
      // object where it is, so the pointer stays good.
      ScreenSaverService* served = service.get();
      session.AddInhibitCheck([served]() -> std::string {
        const std::string first = served->Inhibitor();
        return first.empty() ? std::string()
                             : std::string(kScreenSaver) + " inhibition by " + first;
      });
      names.push_back(std::string("inhibitions through ") + kScreenSaver + ", served here");
      checks->service = std::move(service);
    }
  }
  if (systemBus.HasOwner(kLogin)) {
    const auto pid = static_cast<uint32_t>(::getpid());
    std::string sessionPath = SessionPath(systemBus.Raw(), "GetSessionByPID", "u", &pid);
    const char* id = std::getenv("XDG_SESSION_ID");
    // A process started outside the login session, such as by the user's service manager, may
    // belong to no session by its PID, so the environment's session id is tried next.
    if (sessionPath.empty() && id != nullptr) {
      sessionPath = SessionPath(systemBus.Raw(), "GetSession", "s", id);
    }
    if (!sessionPath.empty()) {
      // The path is captured by value, as the local one is gone when the check runs.
      session.AddLockCheck([&systemBus, sessionPath] {
        int locked = 0;
        return sd_bus_get_property_trivial(systemBus.Raw(), kLogin, sessionPath.c_str(),
                                           kLoginSession, "LockedHint", nullptr, 'b',
                                           &locked) >= 0 &&
               locked != 0;
      });
      sd_bus_slot* match = nullptr;
      if (sd_bus_match_signal(systemBus.Raw(), &match, kLogin, sessionPath.c_str(),
                              "org.freedesktop.DBus.Properties", "PropertiesChanged",
                              OnSessionChanged, &session) >= 0) {
        checks->matches.push_back(match);
      }
      names.emplace_back("logind's session lock");
    }
    // Added even when no session was found, since BlockInhibited belongs to logind's manager and
    // not to a session.
    session.AddInhibitCheck([&systemBus]() -> std::string {
      char* blocked = nullptr;
      std::string what;
      if (sd_bus_get_property_string(systemBus.Raw(), kLogin, kLoginPath, kLoginManager,
                                     "BlockInhibited", nullptr, &blocked) >= 0) {
        what = blocked;
      }
      std::free(blocked);
      // A list joined by ':' ("sleep:idle").
      const std::string list = ":" + what + ":";
      // The colons around the list let only a whole entry match: "sleep:idle" becomes
      // ":sleep:idle:" and is found, while an empty list, also the result of a failed read,
      // becomes "::" and is not.
      return list.find(":idle:") != std::string::npos ? std::string("an idle inhibitor of logind")
                                                      : std::string();
    });
    names.emplace_back("logind's idle inhibitors");
  }
  return checks;
}

}  // namespace orvalo::idle
