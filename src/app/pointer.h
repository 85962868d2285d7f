// Every event of the application's window: timed as one handler step, then acted on by kind.
// Presses on the interface stay there; on the canvas the mouse draws with the pen and
// highlighter (a live stroke that becomes a page stroke on release) and pans with the middle
// button, Space + left or in read-only mode; the wheel scrolls a continuous or endless notebook
// and zooms about the pointer otherwise. The right button erases; a right click on the page that
// erases nothing and moves under 10 px opens the canvas context menu; presses on the ruler are the interface's, which drags it. Close requests
// end in the orderly quit (app/quit.h).
#pragma once

#include "app/app_state.h"
#include "platform/event_loop.h"
#include "platform/window_event.h"

namespace tavrin {

void handle_window_event(AppState& state, platform::WindowEvent event, platform::ActiveEventLoop& loop);

// The mouse's buttons and wheel, as handle_window_event hands them on. A press on the page and
// every wheel turn stop a glide.
void handle_mouse_button(AppState& state, const platform::MouseInput& button);
void handle_wheel(AppState& state, const platform::MouseWheel& wheel);

// Opens the canvas context menu for the window point (pixels): the overlays are closed first, and
// the menu stands 12 points right of and below the point, for the page point under it; nothing
// off the page. A right click that erased nothing opens it here, and a finger resting on the
// page is to open it the same way.
void open_canvas_menu(AppState& state, float x_px, float y_px);

// Ends a stroke the mouse is drawing as its release would; nothing when none is drawn. A quit
// calls it first, so the stroke under the mouse is saved with the rest.
void finish_mouse_stroke(AppState& state);

// The canvas's tools at a window point (physical pixels), the same steps the mouse's take; the
// pen's step drives them. Each moves the pointer there first.
void begin_stroke_at(AppState& state, Vec2 px);  // a live stroke when the point is on the page
void extend_stroke_at(AppState& state, Vec2 px);
// Ends the live stroke as a page stroke, with a last point unless none is given.
void end_stroke(AppState& state, std::optional<Vec2> last_px);
void abandon_stroke(AppState& state);  // the live stroke goes, nothing is saved
void erase_at_point(AppState& state, Vec2 px);
void select_press_at(AppState& state, Vec2 px);
void select_move_to(AppState& state, Vec2 px);
void select_release(AppState& state);
void place_text_at_point(AppState& state, Vec2 px);
void begin_make_space_at(AppState& state, Vec2 px);
void make_space_move_to(AppState& state, Vec2 px);
void make_space_release(AppState& state);
// Takes the offered math result under the point and writes it onto its page; false when the
// point is not on it.
bool accept_math_suggestion_at(AppState& state, Vec2 px);

}  // namespace tavrin
