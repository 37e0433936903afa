// A D-Bus connection (sd-bus) served by the event loop: the session's or the
// system's bus, or none where the session has no such bus.
#pragma once

#include <optional>
#include <string>

#include "idle/EventLoop.h"
#include "idle/Signal.h"

struct sd_bus;

namespace orvalo::idle {

class Bus {
 public:
  enum class Kind { Session, System };
  // Connects where the bus's address is known; never starts a bus of its own.
  Bus(EventLoop& loop, Kind kind);
  ~Bus();
  Bus(const Bus&) = delete;
  Bus& operator=(const Bus&) = delete;

  [[nodiscard]] bool Connected() const { return bus_ != nullptr; }
  [[nodiscard]] sd_bus* Raw() const { return bus_; }
  // Whether `name` has an owner on the bus (false when not connected).
  [[nodiscard]] bool HasOwner(const std::string& name) const;
  // The match rule for NameOwnerChanged of `name`.
  [[nodiscard]] static std::string OwnerChangeRule(const std::string& name);

  // The bus has closed the connection (the bus daemon has gone): nothing more comes.
  Signal<> closed;

 private:
  void Close();

  EventLoop& loop_;
  sd_bus* bus_ = nullptr;
  std::optional<EventLoop::WatchId> watch_;
};

}  // namespace orvalo::idle
