/*
 * Splits points of the system clock into whole seconds and leftover nanoseconds, and shares one
 * stateless clock object.
 */
#include "base/wall_clock.h"

namespace tavrin {

WallTime wall_time_from(std::chrono::system_clock::time_point t) {
  const auto since = t.time_since_epoch();
  // A negative count cast to unsigned would become a huge number of seconds.
  if (since.count() < 0) return WallTime{};
  const auto secs = std::chrono::duration_cast<std::chrono::seconds>(since);
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since - secs);
  return WallTime{static_cast<uint64_t>(secs.count()), static_cast<uint32_t>(nanos.count())};
}

WallTime SystemWallClock::now() const { return wall_time_from(std::chrono::system_clock::now()); }

const WallClock& system_wall_clock() {
  static const SystemWallClock clock;
  return clock;
}

}  // namespace tavrin
