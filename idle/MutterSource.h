// GNOME's idle monitor on the session bus (mutter): an idle watch for the
// timeout, then a user-active watch for the input that ends it.
#pragma once

#include <systemd/sd-bus.h>

#include <cstdint>

#include "idle/Bus.h"
#include "idle/IdleSource.h"

namespace orvalo::idle {

class MutterSource final : public IdleSource {
 public:
  // `bus` is the session bus, or a disconnected one where the session has none.
  explicit MutterSource(Bus& bus) : bus_(bus) {}
  ~MutterSource() override;

  bool Start(std::chrono::milliseconds timeout, std::string& whyNot) override;
  [[nodiscard]] std::string Name() const override { return "GNOME org.gnome.Mutter.IdleMonitor"; }

 private:
  static int OnWatchFired(sd_bus_message* message, void* self, sd_bus_error* error);
  static int OnOwnerChanged(sd_bus_message* message, void* self, sd_bus_error* error);
  // Calls `method` (with the idle time `ms` for AddIdleWatch); the watch's id goes to `id`.
  bool AddWatch(const char* method, uint64_t ms, uint32_t& id, std::string& whyNot);

  Bus& bus_;
  sd_bus_slot* fired_ = nullptr;
  sd_bus_slot* owner_ = nullptr;
  uint32_t idleWatch_ = 0;
  uint32_t activeWatch_ = 0;
};

}  // namespace orvalo::idle
