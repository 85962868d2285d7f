/*
 * Gives each caller the same clock object, built on first use.
 */
#include "base/clock.h"

namespace tavrin {

const Clock& system_monotonic_clock() {
  static const SteadyClock clock;
  return clock;
}

}  // namespace tavrin
