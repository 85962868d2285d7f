// The number of cores this process may run on (its affinity mask, as taskset sets it), for
// work split over threads: at least 1.
#pragma once

#include <cstddef>

namespace tavrin {

size_t usable_cores();

}  // namespace tavrin
