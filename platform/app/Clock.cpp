/*
 * Reduces the system clock to the time since UTC midnight, so 00:00:01.500 gives 1500 on any date.
 */
#include "platform/app/Clock.h"

#include <chrono>

namespace orvalo {

std::uint32_t SystemClock::MillisecondsSinceMidnightUtc() const {
  using namespace std::chrono;
  const auto now = time_point_cast<milliseconds>(system_clock::now());
  const auto sinceMidnight = now - floor<days>(now);
  return static_cast<std::uint32_t>(sinceMidnight.count());
}

}  // namespace orvalo
