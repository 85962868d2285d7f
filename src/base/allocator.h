#pragma once

namespace tavrin {

// Keeps freed heap memory for reuse instead of handing it back to the system after every
// stroke: ink geometry allocates vertex buffers of a few hundred kilobytes per stroke, and
// mapping and faulting them in anew each time costs more than the geometry itself.
void tune_allocator();

}  // namespace tavrin
