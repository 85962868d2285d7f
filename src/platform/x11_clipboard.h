// The desktop's clipboard on X11, through the CLIPBOARD selection: the program offers one PNG
// picture ("image/png", and TARGETS) and reads pictures and UTF-8 text that other programs
// offer. It opens connections of its own to the display named by DISPLAY: one for a thread
// named "clipboard" that serves requests while the program owns the selection, one for the
// UI thread's reads, which wait at most a second for the owner's answer. Reads stop as soon as
// the content would pass the caller's byte cap, also for content sent in pieces (INCR).
#pragma once

#include <memory>
#include <string>

#include "base/result.h"
#include "editing/system_clipboard.h"

namespace tavrin {

// Opens the clipboard on the X display; fails with a message when there is none.
Result<std::shared_ptr<SystemClipboard>, std::string> open_x11_clipboard();

}  // namespace tavrin
