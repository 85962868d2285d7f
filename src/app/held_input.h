// The keys and text that wait for a text box's field to take the keyboard (what waits, and when
// it goes on, is decided by held_input_step): the window's key and text events are held here in
// order, with the on-screen keyboard's deletions, and handed to the interface toolkit as its own
// input once the field has the keyboard, or thrown away.
#pragma once

#include <SDL2/SDL_events.h>

#include <cstdint>
#include <vector>

#include "app/app_state.h"
#include "interface/held_input.h"

namespace tavrin {

// A key or text event of the window on its way to the toolkit: given to it now, or held. While
// a press waits (held pointer events), it waits behind the press.
void take_window_input(AppState& state, const SDL_Event& event);

// The held press was acted on and no pointer event waits any more: the key and text events that
// came after it go on as if they came now (to a box it opened, once its field has the keyboard).
void release_input_behind_press(AppState& state);

// The on-screen keyboard's deletions around the cursor, taken at the start of a frame: given to
// the toolkit as Backspace and Delete presses now, or held behind the held events.
void take_keyboard_deletions(AppState& state, uint32_t before, uint32_t after);

// A frame was drawn, a box opened or the window lost the keyboard: what is held goes to the
// field that now has the keyboard, is dropped, or waits on.
void settle_held_input(AppState& state, HeldInputMoment moment);

}  // namespace tavrin
