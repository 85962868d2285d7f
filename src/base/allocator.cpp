#include "base/allocator.h"

#include <malloc.h>

namespace tavrin {

void tune_allocator() {
  // Blocks below 32 MiB come from the heap, and up to 128 MiB of free heap top stays mapped.
  mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 128 * 1024 * 1024);
}

}  // namespace tavrin
