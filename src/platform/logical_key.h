// The logical key of a key event, as the shortcuts read it.
#pragma once

#include "platform/window_event.h"
#include "interface/shortcuts.h"

namespace tavrin::platform {

// A named key, or a character key whose text is the key's character (upper case for a letter
// while Shift is held).
KeyPress logical_key(const KeyboardInput& input, bool shift);

}  // namespace tavrin::platform
