// Every event of the application's window: timed as one handler step, then acted on by kind.
// Presses on the interface stay there; on the canvas the mouse draws with the pen and
// highlighter (a live stroke that becomes a page stroke on release) and pans with the middle
// button, Space + left or in read-only mode; the wheel scrolls a continuous or endless notebook
// and zooms about the pointer otherwise. A right click on the page that erases nothing opens the
// canvas context menu; presses on the ruler are the interface's, which drags it. Close requests
// end in the orderly quit (app/quit.h).
#pragma once

#include "app/app_state.h"
#include "platform/event_loop.h"
#include "platform/window_event.h"

namespace tavrin {

void handle_window_event(AppState& state, platform::WindowEvent event, platform::ActiveEventLoop& loop);

// Ends a stroke the mouse is drawing as its release would; nothing when none is drawn. A quit
// calls it first, so the stroke under the mouse is saved with the rest.
void finish_mouse_stroke(AppState& state);

}  // namespace tavrin
