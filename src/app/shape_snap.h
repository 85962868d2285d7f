// The idle step's snap of a resting stroke: after 400 ms of rest the live stroke shows the
// figure it is recognised as, the figure is kept for the stroke's end, and later pointer moves
// add nothing to the stroke. Once per stroke. The rest is measured up to `input_read_at`, when
// the event loop last found no input waiting, not up to `now`: a frame that took longer than the
// rest leaves the moves made meanwhile unread, and the pen was not resting.
#pragma once

#include "app/app_state.h"
#include "base/clock.h"

namespace tavrin {

void snap_resting_stroke(AppState& state, Instant now, Instant input_read_at);

}  // namespace tavrin
