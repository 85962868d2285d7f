// Key events of the window: the keyboard shortcuts, after the GUI toolkit had the key.
#pragma once

#include "app/app_state.h"
#include "platform/event_loop.h"
#include "platform/window_event.h"

namespace tavrin {

void handle_key(AppState& state, const platform::KeyboardInput& input, platform::ActiveEventLoop& loop);

}  // namespace tavrin
