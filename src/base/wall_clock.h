// Wall-clock time, for what is stored or shown as a date: file names with seconds or
// milliseconds, modification stamps, ages of files. An interface, so that tests can fix the
// time instead of racing the second boundary.
#pragma once

#include <chrono>
#include <cstdint>

namespace tavrin {

// Time since the Unix epoch; a clock before the epoch reads as 0.
struct WallTime {
  uint64_t secs = 0;
  uint32_t nanos = 0;  // 0 ... 999999999

  // Seconds times 1000 plus the milliseconds of the second.
  uint64_t millis() const { return secs * 1000 + nanos / 1000000; }
};

class WallClock {
 public:
  virtual ~WallClock() = default;
  virtual WallTime now() const = 0;
};

// The system's real-time clock. Holds no state.
class SystemWallClock final : public WallClock {
 public:
  WallTime now() const override;
};

// One shared instance of the program's wall clock.
const WallClock& system_wall_clock();

// A point of the system clock as WallTime (0 before the epoch).
WallTime wall_time_from(std::chrono::system_clock::time_point t);

}  // namespace tavrin
