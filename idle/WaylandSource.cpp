/*
 * Turns a compositor's idle events into the idled and resumed signals. Start connects, collects
 * the compositor's globals in one round trip, asks one of two protocols for a notification after
 * the timeout and hands the connection's descriptor to the event loop. From then on the loop calls
 * Dispatch when data arrives, and the listeners it runs lead to NoteIdled and NoteResumed. The
 * listeners get the object's own address as their data, so it must stay in place while the
 * connection is open.
 */
#include "idle/WaylandSource.h"

#include <wayland-client.h>

#include <cstdlib>
#include <cstring>

#include "ext-idle-notify-v1-client-protocol.h"
#include "kde-idle-client-protocol.h"

namespace orvalo::idle {

namespace {

void OnGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface,
              uint32_t version) {
  static_cast<WaylandSource*>(data)->Global(registry, name, interface, version);
}

void OnGlobalRemove(void* /*data*/, wl_registry* /*registry*/, uint32_t /*name*/) {}

const wl_registry_listener kRegistryListener = {OnGlobal, OnGlobalRemove};

void OnExtIdled(void* data, ext_idle_notification_v1* /*notification*/) {
  static_cast<WaylandSource*>(data)->NoteIdled();
}
void OnExtResumed(void* data, ext_idle_notification_v1* /*notification*/) {
  static_cast<WaylandSource*>(data)->NoteResumed();
}
// libwayland calls these by position, so the order must stay that of the protocol's events: idled,
// then resumed.
const ext_idle_notification_v1_listener kExtListener = {OnExtIdled, OnExtResumed};

void OnKdeIdle(void* data, org_kde_kwin_idle_timeout* /*timeout*/) {
  static_cast<WaylandSource*>(data)->NoteIdled();
}
void OnKdeResumed(void* data, org_kde_kwin_idle_timeout* /*timeout*/) {
  static_cast<WaylandSource*>(data)->NoteResumed();
}
const org_kde_kwin_idle_timeout_listener kKdeListener = {OnKdeIdle, OnKdeResumed};

}  // namespace

// Start can give up after any step, so each member is checked on its own. The watch goes first, so
// the loop never polls a closed descriptor; the proxies go before the display they belong to.
WaylandSource::~WaylandSource() {
  if (watch_) {
    loop_.Remove(*watch_);
  }
  if (extNotification_ != nullptr) {
    ext_idle_notification_v1_destroy(extNotification_);
  }
  if (extNotifier_ != nullptr) {
    ext_idle_notifier_v1_destroy(extNotifier_);
  }
  if (kdeTimeout_ != nullptr) {
    org_kde_kwin_idle_timeout_release(kdeTimeout_);
  }
  if (kdeIdle_ != nullptr) {
    org_kde_kwin_idle_destroy(kdeIdle_);
  }
  if (seat_ != nullptr) {
    wl_seat_destroy(seat_);
  }
  if (registry_ != nullptr) {
    wl_registry_destroy(registry_);
  }
  if (display_ != nullptr) {
    // Disconnecting does not send what is still buffered, so the destroy requests above are
    // flushed first.
    wl_display_flush(display_);
    wl_display_disconnect(display_);
  }
}

std::string WaylandSource::Name() const {
  if (extNotification_ != nullptr) {
    return "Wayland ext_idle_notifier_v1";
  }
  if (kdeTimeout_ != nullptr) {
    return "Wayland org_kde_kwin_idle";
  }
  return "Wayland idle notifications";
}

void WaylandSource::Global(wl_registry* registry, uint32_t name, const char* interface,
                           uint32_t /*version*/) {
  // Version 1 of each is all that is used; the first seat is the user's.
  if (seat_ == nullptr && std::strcmp(interface, wl_seat_interface.name) == 0) {
    // A second seat fails the null check and matches none of the other names, so it is passed
    // over.
    seat_ = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
  } else if (std::strcmp(interface, ext_idle_notifier_v1_interface.name) == 0) {
    extNotifier_ = static_cast<ext_idle_notifier_v1*>(
        wl_registry_bind(registry, name, &ext_idle_notifier_v1_interface, 1));
  } else if (std::strcmp(interface, org_kde_kwin_idle_interface.name) == 0) {
    kdeIdle_ = static_cast<org_kde_kwin_idle*>(
        wl_registry_bind(registry, name, &org_kde_kwin_idle_interface, 1));
  }
}

bool WaylandSource::Start(std::chrono::milliseconds timeout, std::string& whyNot) {
  // A null name makes libwayland take the display from the environment.
  display_ = wl_display_connect(nullptr);
  if (display_ == nullptr) {
    const char* name = std::getenv("WAYLAND_DISPLAY");
    whyNot = name == nullptr || *name == 0
                 ? std::string("WAYLAND_DISPLAY is not set")
                 : std::string("cannot connect to the Wayland display ") + name;
    return false;
  }
  registry_ = wl_display_get_registry(display_);
  wl_registry_add_listener(registry_, &kRegistryListener, this);
  // The registry's globals arrive as events. The round trip waits until they have been handled, so
  // Global has filled in the seat and the notifiers before the checks below.
  if (wl_display_roundtrip(display_) < 0) {
    whyNot = "the Wayland connection failed";
    return false;
  }
  if (extNotifier_ == nullptr && kdeIdle_ == nullptr) {
    whyNot = "the compositor offers neither ext_idle_notifier_v1 nor org_kde_kwin_idle";
    return false;
  }
  if (seat_ == nullptr) {
    whyNot = "the compositor offers no seat";
    return false;
  }
  // The protocols count in unsigned 32-bit milliseconds: 300 s is sent as 300000, and the largest
  // value is a little under 50 days.
  const auto ms = static_cast<uint32_t>(timeout.count());
  if (extNotifier_ != nullptr) {
    extNotification_ = ext_idle_notifier_v1_get_idle_notification(extNotifier_, ms, seat_);
    ext_idle_notification_v1_add_listener(extNotification_, &kExtListener, this);
  } else {
    kdeTimeout_ = org_kde_kwin_idle_get_idle_timeout(kdeIdle_, seat_, ms);
    org_kde_kwin_idle_timeout_add_listener(kdeTimeout_, &kKdeListener, this);
  }
  // Requests only sit in the client's buffer until flushed. The loop waits for incoming data, so
  // without this the compositor might never hear of the notification and no event would come.
  if (wl_display_flush(display_) < 0) {
    whyNot = "the Wayland connection failed";
    return false;
  }
  EventLoop::Watch watch;
  watch.fd = wl_display_get_fd(display_);
  watch.ready = [this](short /*events*/) { Dispatch(); };
  watch_ = loop_.Add(std::move(watch));
  return true;
}

void WaylandSource::Dispatch() {
  // The socket is readable, so this reads without waiting and runs the listeners.
  if (wl_display_dispatch(display_) < 0 || wl_display_flush(display_) < 0) {
    // A closed connection stays readable and would wake the loop again and again, so the watch is
    // removed before lost is sent. The reset keeps the destructor from removing it a second time.
    loop_.Remove(*watch_);
    watch_.reset();
    lost.Emit("the Wayland compositor has closed the connection");
  }
}

}  // namespace orvalo::idle
