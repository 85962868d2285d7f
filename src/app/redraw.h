// One frame of the application: render the canvas and act on what the renderer reports.
#pragma once

#include "app/app_state.h"
#include "platform/event_loop.h"

namespace tavrin {

void redraw(AppState& state, platform::ActiveEventLoop& loop);

}  // namespace tavrin
