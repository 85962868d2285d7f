// Every event of the application's window: timed as one handler step, then acted on by kind.
#pragma once

#include "app/app_state.h"
#include "platform/event_loop.h"
#include "platform/window_event.h"

namespace tavrin {

void handle_window_event(AppState& state, platform::WindowEvent event, platform::ActiveEventLoop& loop);

}  // namespace tavrin
