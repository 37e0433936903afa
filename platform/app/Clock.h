#pragma once

#include <cstdint>

namespace orvalo {

// The time of day that seeds the random draws. Tests fix it.
class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds since midnight, coordinated universal time: 0 to 86,399,999.
  virtual std::uint32_t MillisecondsSinceMidnightUtc() const = 0;
};

// The system's clock.
class SystemClock final : public Clock {
 public:
  std::uint32_t MillisecondsSinceMidnightUtc() const override;
};

}  // namespace orvalo
