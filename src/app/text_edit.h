// The arm of the text box editor: hands the open text box to the interface's editor each frame,
// draws it over the box, and takes what was typed back into the open box before the frame
// decides whether the edit goes on (Escape in the editor finishes it).
#pragma once

#include "app/app_state.h"

namespace tavrin {

// Before the interface pass: the UI state's text edit follows the open box (a box just opened
// takes the keyboard focus).
void prepare_text_edit(AppState& state);

// In the canvas overlays, at the editor's place among them: the editor over the open box.
void draw_text_edit(AppState& state, float pixels_per_point);

// After the interface pass and its actions: the typed text, font, size and colour go into the
// open box.
void take_text_edit(AppState& state);

}  // namespace tavrin
