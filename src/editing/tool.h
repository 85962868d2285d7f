// The drawing tools one can pick: the tool the pointer acts with on the canvas. The editing
// operations read it; the interface shows and switches it.
#pragma once

#include <cstdint>

namespace tavrin {

// The active tool of the UI state, one byte.
enum class Tool : uint8_t { Pen = 0, Highlighter = 1, Eraser = 2, Shape = 3, Select = 4, Text = 5, MakeSpace = 6 };

}  // namespace tavrin
