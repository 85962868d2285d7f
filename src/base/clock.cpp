#include "base/clock.h"

namespace tavrin {
namespace {

class SteadyClock final : public MonotonicClock {
 public:
  Instant now() const override { return std::chrono::steady_clock::now(); }
};

}  // namespace

const MonotonicClock& system_monotonic_clock() {
  static const SteadyClock clock;
  return clock;
}

}  // namespace tavrin
