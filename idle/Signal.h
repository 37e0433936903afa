// A list of callbacks that an event is handed to, in the order they were connected.
#pragma once

#include <functional>
#include <utility>
#include <vector>

namespace orvalo::idle {

template <typename... Args>
class Signal {
 public:
  using Slot = std::function<void(Args...)>;

  void Connect(Slot slot) { slots_.push_back(std::move(slot)); }
  // Calls every slot, over a copy of the list: a slot connected meanwhile is
  // called from the next event on.
  void Emit(Args... args) const {
    const std::vector<Slot> called = slots_;
    for (const Slot& slot : called) {
      slot(args...);
    }
  }

 private:
  std::vector<Slot> slots_;
};

}  // namespace orvalo::idle
