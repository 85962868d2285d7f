// The pen tablet in the program: started beside the window (with its line on standard output),
// pumped once per idle step, its records handled by the pen's own steps: it draws with its
// curved pressure, the eraser end and the Erase button erase, other stylus buttons lend their
// tool while held, new buttons are learned and saved, over the interface it is the toolkit's
// pointer. The pen's arrival and leaving drive palm rejection.
#pragma once

#include <vector>

#include "app/app_state.h"
#include "interface/pen_input.h"
#include "platform/event_loop.h"

namespace tavrin {

// Starts the tablet layer, the text input and the touch hook for the window and prints whether
// the tablet is active.
void start_pen_tablet(AppState& state);

// The idle step's pen part: nothing without the tablet layer.
void pen_step(AppState& state, platform::ActiveEventLoop& loop);

// SDL's Wayland backend binds the tablet too and echoes the stylus as pointer events; with the
// tablet layer active the pen belongs to the pen step, so the echo is dropped. Pumps the layer
// first, so its records up to the event are handled, and says whether a pointer event now is
// the pen's: while the pen is near, and within the window after it left (an echo read together
// with the pen's leaving is handled after it).
bool pointer_event_is_pen_echo(AppState& state, Instant now);

// A batch of the tablet layer's records, handled in order at `now`: the pen's own steps carried
// out on the canvas, the interface and the settings.
void handle_pen_records(AppState& state, const std::vector<PenRecord>& batch, Instant now);

// What the pen's step asks the program: scale, tool, pressure curve and the places under the pen.
PenContext pen_context(const AppState& state);

// Palm rejection of the pen's arrival: resting fingers become palm, touch is blocked.
void pen_arrives(AppState& state, Instant now);

}  // namespace tavrin
