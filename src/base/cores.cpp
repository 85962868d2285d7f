/*
 * Counts the cores in the calling thread's affinity mask, else the hardware's count, and never
 * reports 0.
 */
#include "base/cores.h"

#include <sched.h>

#include <thread>

namespace tavrin {

size_t usable_cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return static_cast<size_t>(CPU_COUNT(&set));
  const unsigned all = std::thread::hardware_concurrency();
  return all > 0 ? all : 1;
}

}  // namespace tavrin
