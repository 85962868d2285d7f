// The time source of code that waits, measures or schedules: one interface, so that tests can
// move time by hand instead of sleeping.
#pragma once

#include <chrono>

namespace tavrin {

// A point on the monotonic clock.
using Instant = std::chrono::steady_clock::time_point;

class Clock {
 public:
  virtual ~Clock() = default;
  virtual Instant now() const = 0;
};

// The program's clock: the system's monotonic clock. Holds no state.
class SteadyClock final : public Clock {
 public:
  Instant now() const override { return std::chrono::steady_clock::now(); }
};

// One shared instance of the program's clock.
const Clock& system_monotonic_clock();

}  // namespace tavrin
