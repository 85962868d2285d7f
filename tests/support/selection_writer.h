// The other side of a clipboard read in the tests' compositors: another program writing its
// selection's bytes into the reader's pipe.
#pragma once

#include <string>

namespace tavrin::test {

// Writes the bytes into the pipe from a thread of its own, as another program would, and
// closes it; a reader that stops at its cap and closes early ends the write without a signal.
void write_selection_bytes(int fd, std::string bytes);

}  // namespace tavrin::test
