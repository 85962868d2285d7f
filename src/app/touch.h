// Touch on the canvas: fingers are timed by the compositor's records where the touch hook has
// them, sorted by palm rejection and by where they land (interface fingers stay the toolkit's),
// and on the page one finger pans the view (gliding on after a fast lift) and two fingers pinch
// to zoom about their midpoint; after a pinch the remaining finger is inert until it lifts.
#pragma once

#include "app/app_state.h"
#include "platform/window_event.h"

namespace tavrin {

// `on_interface`: the finger went down over the interface (asked for finger-downs only).
void handle_touch(AppState& state, const platform::Touch& touch, bool on_interface);

// The idle step's glide: moves the view while a fling is active.
void glide_view(AppState& state, Instant now);

}  // namespace tavrin
