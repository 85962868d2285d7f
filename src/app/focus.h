// What the window's focus changes do. Gaining it looks at the notebook's folder at once: other
// programs (a sync client, another device) may have changed it while the user was elsewhere.
// Losing it drops every input held down, without finishing any of it: the releases that would
// end a stroke, an eraser drag, a pan or a drag go to the other window, and a gesture left
// running would act on the next press.
#pragma once

#include "app/app_state.h"
#include "base/clock.h"

namespace tavrin {

// The disk watch checks at the next idle step, and a sync round is asked for within 2 s.
void focus_gained(AppState& state, Instant now);

// The live stroke is discarded (nothing goes onto the page), and erasing, the pointer pan, the
// held Space, a press on the interface, the make-space drag, a ruler drag (the ruler stays where
// it is) and a selection gesture end; a
// selection drag puts its strokes back where they were at the press. A redraw is asked for when
// something was on screen.
void focus_lost(AppState& state);

}  // namespace tavrin
