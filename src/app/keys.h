// Key events of the window: the keyboard shortcuts, after the GUI toolkit had the key.
#pragma once

#include <cstdint>

#include "app/app_state.h"
#include "interface/shortcuts.h"
#include "platform/event_loop.h"
#include "platform/window_event.h"

namespace tavrin {

void handle_key(AppState& state, const platform::KeyboardInput& input, platform::ActiveEventLoop& loop);

// The same for a key already in its logical form. Quit is left to the caller, which runs the
// close-request sequence with its event loop.
enum class KeyOutcome : uint8_t { Done, Quit };
KeyOutcome handle_key_press(AppState& state, const KeyPress& key, bool pressed);

}  // namespace tavrin
