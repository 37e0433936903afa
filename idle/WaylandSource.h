// A Wayland compositor's idle notifications: ext_idle_notifier_v1, else
// org_kde_kwin_idle (sway before 1.8). The compositor itself honours the idle
// inhibitors its clients hold (a video player's), as it does for its own
// blanking.
#pragma once

#include <optional>

#include "idle/EventLoop.h"
#include "idle/IdleSource.h"

struct wl_display;
struct wl_registry;
struct wl_seat;
struct ext_idle_notifier_v1;
struct ext_idle_notification_v1;
struct org_kde_kwin_idle;
struct org_kde_kwin_idle_timeout;

namespace orvalo::idle {

class WaylandSource final : public IdleSource {
 public:
  explicit WaylandSource(EventLoop& loop) : loop_(loop) {}
  ~WaylandSource() override;

  bool Start(std::chrono::milliseconds timeout, std::string& whyNot) override;
  [[nodiscard]] std::string Name() const override;

  // For the protocol listeners.
  void Global(wl_registry* registry, uint32_t name, const char* interface, uint32_t version);
  void NoteIdled() { idled.Emit(); }
  void NoteResumed() { resumed.Emit(); }

 private:
  void Dispatch();

  EventLoop& loop_;
  std::optional<EventLoop::WatchId> watch_;
  wl_display* display_ = nullptr;
  wl_registry* registry_ = nullptr;
  wl_seat* seat_ = nullptr;
  ext_idle_notifier_v1* extNotifier_ = nullptr;
  ext_idle_notification_v1* extNotification_ = nullptr;
  org_kde_kwin_idle* kdeIdle_ = nullptr;
  org_kde_kwin_idle_timeout* kdeTimeout_ = nullptr;
};

}  // namespace orvalo::idle
