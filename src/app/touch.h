// Touch on the canvas: fingers are timed by the compositor's records where the touch hook has
// them, sorted by palm rejection and by where they land (interface fingers stay the toolkit's),
// and on the page one finger pans the view (gliding on after a fast lift) and two fingers pinch
// to zoom about their midpoint; after a pinch the remaining finger is inert until it lifts.
// With touch drawing on (and always for text, make space, and select on the selection) one
// finger works the tool as the mouse's left button does; a finger held still opens the canvas
// menu.
#pragma once

#include "app/app_state.h"
#include "platform/window_event.h"

namespace tavrin {

// `on_interface`: the finger went down over the interface (asked for finger-downs only).
void handle_touch(AppState& state, const platform::Touch& touch, bool on_interface);

// The idle step's long press: a finger held still for half a second opens the canvas menu
// where it rests (its stroke, if it drew one, is given up).
void long_press_step(AppState& state, Instant now);

// A focus loss: every finger and the pen's touch are let go without being finished (page,
// palm and interface fingers, pinch, the pen in range and what its tip did), so neither the
// next finger nor the next pen touch finds them held.
void drop_held_touch_and_pen(InputState& input);

// The idle step's glide: moves the view while a fling is active.
void glide_view(AppState& state, Instant now);

}  // namespace tavrin
