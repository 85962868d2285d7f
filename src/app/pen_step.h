// The pen tablet in the program: started beside the window (with its line on standard output),
// pumped once per idle step, its records handled much as the mouse's events: the pen moves and
// presses the pointer (for the interface and the canvas alike) with its curved pressure, the
// eraser end and the Erase button erase, other stylus buttons lend their tool while held, and
// new buttons are learned. The pen's arrival and leaving drive palm rejection.
#pragma once

#include "app/app_state.h"
#include "platform/event_loop.h"

namespace tavrin {

// Starts the tablet layer, the text input and the touch hook for the window and prints whether
// the tablet is active.
void start_pen_tablet(AppState& state);

// The idle step's pen part: nothing without the tablet layer.
void pen_step(AppState& state, platform::ActiveEventLoop& loop);

// Palm rejection of the pen's arrival: resting fingers become palm, touch is blocked.
void pen_arrives(AppState& state, Instant now);

}  // namespace tavrin
