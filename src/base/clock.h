// Instants of the monotonic clock, and a clock that tests can replace.
#pragma once

#include <chrono>

namespace tavrin {

using Instant = std::chrono::steady_clock::time_point;

// Reads the monotonic clock. Code that measures or schedules takes one of these, so a test can
// hand it a clock that reads what the test says.
class MonotonicClock {
 public:
  virtual ~MonotonicClock() = default;
  virtual Instant now() const = 0;
};

// The process's steady clock.
const MonotonicClock& system_monotonic_clock();

}  // namespace tavrin
