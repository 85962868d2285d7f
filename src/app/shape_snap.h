// The idle step's snap of a resting stroke: after 400 ms of rest the live stroke shows the
// figure it is recognised as, the figure is kept for the stroke's end, and later pointer moves
// add nothing to the stroke. Once per stroke.
#pragma once

#include "app/app_state.h"
#include "base/clock.h"

namespace tavrin {

// Snaps the live stroke to its recognised shape once the pointer has rested long enough by
// `now` and by `input_read_at`, when the loop last found no input waiting.
void snap_resting_stroke(AppState& state, Instant now, Instant input_read_at);

}  // namespace tavrin
