/*
 * Turns window events into work on the page: drawing, erasing, selecting, panning, zooming, text
 * boxes and making space. handle_window_event sorts each event; a pointer event acts at once or
 * waits in held_pointer until a frame has let the toolkit catch up, and keys then queue behind it.
 * A press is offered first to the math result, then to the interface, then to the current tool; it
 * sets gesture flags that moves and the release follow. Callers with positions of their own use
 * the functions taking a Vec2, which store it in pointer_px, since the shared helpers read the
 * pointer there.
 */
#include "app/pointer.h"

#include <cmath>
#include <cstdio>

#include "app/app_services.h"
#include "app/focus.h"
#include "app/held_input.h"
#include "app/page_navigation.h"
#include "app/pen_step.h"
#include "app/update_page_flags.h"
#include "app/keys.h"
#include "app/quit.h"
#include "app/redraw.h"
#include "app/text_layout.h"
#include "app/touch.h"
#include "autosave/autosave.h"
#include "editing/eraser.h"
#include "editing/finish_stroke.h"
#include "shapes/recognise.h"
#include "render/gpu_config.h"
#include "i18n/i18n.h"
#include "editing/page_shapes.h"
#include "model/page_strokes.h"
#include "editing/pointer_ops.h"
#include "editing/shape_snap_rule.h"
#include "shell/step_timer.h"
#include "storage/notebook_dir.h"
#include "editing/notebook_edits.h"
#include "interface/layout.h"
#include "interface/toast.h"
#include "render/viewport.h"

namespace tavrin {
namespace {

// Redraws and touches are timed under labels of their own; every other event shares the general
// one.
const char* label_of(const platform::WindowEvent& event) {
  if (std::holds_alternative<platform::RedrawRequested>(event)) return kStepDraw;
  if (std::holds_alternative<platform::Touch>(event)) return kStepFinger;
  return kStepWindowEvent;
}

// Measured on the steady clock, so changes to the system time cannot bend a stroke's timing. An
// origin later than now gives 0, not a negative time.
double sample_time(const InputState& input) {
  const auto elapsed = std::chrono::steady_clock::now() - input.time_origin;
  const double secs = std::chrono::duration<double>(elapsed).count();
  return secs < 0.0 ? 0.0 : secs;
}

// Headless callers (the tests of the input steps) have no window to ask.
void redraw_soon(const AppState& state) {
  if (state.window) state.window->request_redraw();
}

// Without a window the scale is 1, so physical pixels and points are the same.
float scale_factor(const AppState& state) {
  return state.window ? static_cast<float>(state.window->scale_factor()) : 1.0f;
}

// A pointer that has left the window reads as 0, the window's corner; code that must tell the two
// apart tests pointer_px itself.
float pointer_x(const InputState& input) { return input.pointer_px ? input.pointer_px->first : 0.0f; }
float pointer_y(const InputState& input) { return input.pointer_px ? input.pointer_px->second : 0.0f; }

// A press goes to the interface when it lands on any of its areas or windows, or while a widget
// holds the pointer; only other presses may reach the canvas. Positions are physical pixels,
// the interface's rectangles points.
bool press_belongs_to_interface(const AppState& state, float x_px, float y_px) {
  // At scale 1.5 a press at pixel (300, 150) is looked up at point (200, 100). A scale of zero or
  // less is replaced by 1 to keep the division valid.
  const double scale = state.window ? state.window->scale_factor() : 1.0;
  const float s = scale > 0.0 ? static_cast<float>(scale) : 1.0f;
  return ui_wants_pointer(state.ui, x_px / s, y_px / s);
}

// The current page takes no edits while it, or the notebook, is read-only, nor while its file
// is still being read (its content would replace them).
bool page_editable(const AppState& state) {
  const Page& page = state.notebook.document.current_page();
  return !state.ui.tools.read_only && page.loaded && !page.read_only;
}

// Loads pages of the open notebook for the make-space tool.
class NotebookPageLoader final : public PageLoader {
 public:
  // Keeps only a reference, so the loader must not outlive the state; commit_make_space builds one
  // on the stack for a single call.
  explicit NotebookPageLoader(const AppState& state) : state_(state) {}
  Status<StorageError> ensure_page_loaded(Document& doc, size_t index) override {
    return load_notebook_page(state_, doc, index);
  }

 private:
  const AppState& state_;
};

// The current page's strokes changed: drawn, queued for saving, shown in the title.
void current_page_edited(AppState& state) {
  state.canvas->sync_renderer_page(state.notebook.document.current_page());
  // Without autosave the edit is still drawn; only the queuing is left out.
  if (state.notebook.autosave) touch_current_page(*state.notebook.autosave, state.notebook.document, state.notebook.manifest);
  refresh_window_title(state);
  redraw_soon(state);
}

// One eraser step at the pointer; a change is drawn, queued for saving and shown in the title.
// True when something was erased.
bool erase_at_pointer(AppState& state) {
  if (!page_editable(state)) return false;
  gpu::Canvas& canvas = *state.canvas;
  const std::optional<Vec2> p = screen_to_page_inside(canvas.view, pointer_x(state.input), pointer_y(state.input));
  if (!p) return false;
  const EraserMode mode = state.ui.tools.eraser_mode;
  // The radius setting in millimetres is handed over times ten: 1.5 mm becomes 15. A step that
  // erases nothing returns here, so the page is neither synced nor queued.
  if (!erase_at(state.notebook.document, mode, p->x, p->y, state.settings.eraser_radius_mm * 10.0f, kEraserMargin,
                std::chrono::steady_clock::now())) {
    return false;
  }
  current_page_edited(state);
  return true;
}

// The select tool's gesture (marquee, move, turn or scale) is under way.
bool selection_gesture_running(const Selection& selection) { return !selection.drag.is<SelectionDrag::Idle>(); }

// Carries out the drag that begin_make_space started and update_make_space_drag followed. The
// operation may return a message, shown as an error when it refused; title and redraw follow with
// or without one.
void commit_make_space(AppState& state) {
  EditServices edit(state);
  NotebookPageLoader loader(state);
  const auto now = std::chrono::steady_clock::now();
  if (std::optional<SpaceMessage> message =
          make_space(state.notebook.document, state.notebook.manifest, state.editing.make_space_drag, loader, *state.canvas, edit.autosave)) {
    if (message->refused) {
      set_error_toast(state.ui.overlays.toast, std::move(message->text), now);
    } else {
      set_toast(state.ui.overlays.toast, std::move(message->text), now);
    }
  }
  refresh_window_title(state);
  redraw_soon(state);
}

// The editor is built on the autosave, so without one no box is opened. Whether the click left a
// box open is read from open_text after the call, because place_text_at returns nothing used here.
void place_text_at_pointer(AppState& state) {
  if (!page_editable(state) || !state.notebook.autosave) return;
  gpu::Canvas& canvas = *state.canvas;
  const std::optional<Vec2> p = screen_to_page_inside(canvas.view, pointer_x(state.input), pointer_y(state.input));
  if (!p) return;
  AutosavedTextEdit editor(canvas, *state.notebook.autosave, app_text_layouter());
  place_text_at(state.notebook.document, state.notebook.manifest, state.editing.open_text, state.editing.text_tool, editor, app_text_layouter(), canvas,
                p->x, p->y);
  if (state.editing.open_text) {
    // What waited for the box before belongs to it, not to this one; and the keys that may
    // follow at once must give their text, which the window produces only with text input on.
    settle_held_input(state, HeldInputMoment::BoxOpened);
    if (state.gui && state.window) state.gui->allow_text_input(*state.window);
  }
  refresh_window_title(state);
  redraw_soon(state);
}

// A click on the offered math result writes it onto its page as a text box.
bool accept_math_suggestion(AppState& state) {
  // The suggestion is looked up in points while the pointer is in physical pixels, hence the
  // division. Once a suggestion is taken the function returns true, so the click is used up and
  // does not also reach the tool.
  const float scale = scale_factor(state);
  std::optional<MathSuggestion> taken =
      take_math_suggestion_at(state.editing.math_assist, pointer_x(state.input) / scale, pointer_y(state.input) / scale);
  if (!taken) return false;
  if (state.canvas && state.notebook.autosave) {
    EditServices edit(state);
    const TextPlacement request{taken->result, taken->page_id, taken->x, taken->y, taken->glyph_height, taken->color};
    place_recognised_text(request, state.notebook.document, state.notebook.manifest, app_text_layouter(), *state.canvas, edit.autosave);
    refresh_window_title(state);
  }
  redraw_soon(state);
  return true;
}

void start_mouse_stroke(AppState& state) {
  // A stroke on a page still being read would be lost when its content arrives.
  if (!state.notebook.document.current_page().loaded) return;
  gpu::Canvas& canvas = *state.canvas;
  const std::optional<Vec2> p = screen_to_page_inside(canvas.view, pointer_x(state.input), pointer_y(state.input));
  if (!p) return;
  // live_stroke says that a stroke is running, mouse_stroke that the mouse's moves and release
  // drive it. begin_stroke_at clears the second again for the pen or a finger.
  state.input.mouse_stroke = true;
  state.input.live_stroke = true;
  // Resting is measured from this time and place. The anchor is in physical pixels, and moves that
  // stay close to it leave the time running.
  state.input.rest_since = std::chrono::steady_clock::now();
  state.input.rest_anchor_x = pointer_x(state.input);
  state.input.rest_anchor_y = pointer_y(state.input);
  // What the last stroke left must go: a stale shape_snapped would keep new points out of the
  // stroke, and a stale pending_shape would become its figure at the end.
  state.editing.shape_snapped = false;
  state.editing.pending_shape.reset();
  state.editing.snap_failed_at.reset();
  gpu::begin_live_stroke(canvas, p->x, p->y, state.input.pressure, sample_time(state.input));
  redraw_soon(state);
}

// The shape tool's click: a stroke under the pointer that is recognised as a figure becomes
// that figure in place, with one undo entry; elsewhere on the page the click starts a stroke.
void shape_tool_press(AppState& state) {
  gpu::Canvas& canvas = *state.canvas;
  const std::optional<Vec2> p = screen_to_page_inside(canvas.view, pointer_x(state.input), pointer_y(state.input));
  if (!p) return;
  Page& page = state.notebook.document.current_page();
  // On a page that takes no edits no conversion is tried, and the press goes on to
  // start_mouse_stroke, which makes its own check.
  std::optional<ShapeConversion> conversion =
      page_editable(state) ? shape_conversion_at(page.strokes, *p, state.ui.tools.pen_width_mm) : std::nullopt;
  if (!conversion) {
    start_mouse_stroke(state);
    return;
  }
  // Copied before the stroke is moved into the page on the next line, because the toast still
  // needs the figure's name. Every conversion must therefore carry a shape.
  const RecognizedShape shape = *conversion->stroke.shape;
  update_stroke(page, conversion->id, std::move(conversion->stroke));
  set_toast(state.ui.overlays.toast,
            format_named(tr("{shape_name} ausgerichtet! (Undo mit Strg+Z)"), {{"shape_name", shape_label(shape)}}),
            std::chrono::steady_clock::now());
  current_page_edited(state);
}

// `lifted`: the tip or button went up at the pointer (a last point there, and the shape tool
// recognises its figure); otherwise the stroke ends where it is, with a snapped figure only.
void end_mouse_stroke(AppState& state, bool lifted = true) {
  gpu::Canvas& canvas = *state.canvas;
  state.input.live_stroke = false;
  state.input.mouse_stroke = false;
  // Once a figure has snapped, the points after it no longer count, so the lift adds none.
  // Otherwise the release position becomes the last sample, before any recognition below.
  if (!state.editing.shape_snapped && lifted) {
    const Vec2 p = screen_to_page(canvas.view, pointer_x(state.input), pointer_y(state.input));
    gpu::extend_live_stroke(canvas, p.x, p.y, state.input.pressure, sample_time(state.input));
  }
  // Moving from an optional leaves it holding a moved-from value, so it has to be reset as well or
  // the next check would still find a shape.
  std::optional<RecognizedShape> shape = std::move(state.editing.pending_shape);
  state.editing.pending_shape.reset();
  // A figure that snapped during the stroke wins. Only without one, and only on a lift with the
  // shape tool, is the figure sought in the raw samples, which by now include the last point.
  if (!shape && lifted && state.ui.tools.tool == Tool::Shape) shape = recognise_shape(std::span<const StrokePoint>(canvas.live.raw_samples));
  StrokeSettings settings;
  settings.tool = state.ui.tools.tool;
  settings.pen_width_mm = state.ui.tools.pen_width_mm;
  settings.highlighter_width_mm = state.ui.tools.highlighter_width_mm;
  settings.shape_fill_mode = static_cast<uint8_t>(state.ui.tools.fill_style);
  settings.continuous_layout = state.page_form.continuous_layout;
  EditServices edit(state);
  // The flags were cleared above, so the stroke no longer counts as running while it is finished
  // and its outcome applied.
  const EditOutcome outcome = finish_stroke(canvas.live, state.notebook.document, state.notebook.manifest, settings, state.editing.math_assist,
                                            edit.services, std::move(shape), std::chrono::steady_clock::now());
  apply_edit_outcome(state, outcome);
}

// The position is stored first because erase_at_pointer reads it from the state. Panning excludes
// everything else; the other gestures are separate checks, each with its own condition, so a move
// does nothing on the page when none is running.
void pointer_moved(AppState& state, const platform::CursorMoved& m) {
  state.input.pointer_px = std::make_pair(m.x, m.y);
  gpu::Canvas& canvas = *state.canvas;
  if (state.input.pointer_pan) {
    // The anchor follows the pointer, so each move pans by its own step: a press at x = 100 and
    // moves to 110 and 125 pan by 10 and then 15.
    const float dx = m.x - state.input.pan_anchor_x;
    const float dy = m.y - state.input.pan_anchor_y;
    state.input.pan_anchor_x = m.x;
    state.input.pan_anchor_y = m.y;
    pan_view(canvas.view, dx, dy);
    gpu::update_camera(canvas);
    redraw_soon(state);
    return;
  }
  if (state.editing.make_space_drag.active) {
    update_make_space_drag(canvas.view.viewport, state.editing.make_space_drag, m.y);
    redraw_soon(state);
  }
  if (state.ui.tools.tool == Tool::Select && selection_gesture_running(state.editing.selection)) {
    // Off the page the last pending point stays, so the gesture holds its position until the
    // pointer returns.
    if (const std::optional<Vec2> p = screen_to_page_inside(canvas.view, m.x, m.y)) {
      state.editing.selection.pending = *p;
      redraw_soon(state);
    }
  }
  if (state.input.erasing) {
    update_pointer_hover(state, m.x, m.y);
    const bool erased = erase_at_pointer(state);
    // A right press stays a candidate for the context menu until it erases something or strays
    // more than 10 points from where it began, which is 20 pixels at scale 2. After that it is an
    // eraser drag and its release opens no menu.
    if (state.input.context_press_px &&
        (erased || std::hypot(m.x - state.input.context_press_px->first, m.y - state.input.context_press_px->second) >
                       10.0f * scale_factor(state))) {
      state.input.context_press_px.reset();
    }
  }
  if (state.input.live_stroke && state.input.mouse_stroke) {
    // Small movements keep rest_since running, so a slightly trembling hand still counts as
    // resting; a larger one restarts the time from the new place.
    if (leaves_rest(Vec2{state.input.rest_anchor_x, state.input.rest_anchor_y}, Vec2{m.x, m.y}, scale_factor(state))) {
      state.input.rest_since = std::chrono::steady_clock::now();
      state.input.rest_anchor_x = m.x;
      state.input.rest_anchor_y = m.y;
    }
    // A snapped figure takes no more points, though the rest anchor above goes on following the
    // pointer.
    if (!state.editing.shape_snapped) {
      const Vec2 p = screen_to_page(canvas.view, m.x, m.y);
      gpu::extend_live_stroke(canvas, p.x, p.y, state.input.pressure, sample_time(state.input));
      redraw_soon(state);
    }
  }
}

// Ends whatever the press began. Panning and the menu look at the button; the other gestures are
// recognised by their own state, so a release with nothing running changes nothing on the page.
void mouse_released(AppState& state, const platform::MouseInput& b) {
  using platform::MouseButton;
  // The pan flag is asked, not space_held, because the space bar may have been let go during the
  // drag.
  if (b.button == MouseButton::Middle ||
      (state.input.pointer_pan && (b.button == MouseButton::Left || b.button == MouseButton::Right))) {
    state.input.pointer_pan = false;
  }
  state.input.erasing = false;
  // Still set only when the right press erased nothing and stayed near its start, so this was a
  // plain right click. The position is copied out before the reset.
  if (b.button == MouseButton::Right && state.input.context_press_px) {
    const auto [x, y] = *state.input.context_press_px;
    state.input.context_press_px.reset();
    open_canvas_menu(state, x, y);
  }
  // The drag is committed on release only; until then moves just update it.
  if (state.editing.make_space_drag.active) commit_make_space(state);
  if (state.ui.tools.tool == Tool::Select && !state.editing.selection.drag.is<SelectionDrag::Idle>()) {
    EditServices edit(state);
    if (finish_selection(state.input.modifiers.shift, state.notebook.document, state.notebook.manifest, state.editing.selection, *state.canvas,
                         edit.autosave)) {
      refresh_window_title(state);
      redraw_soon(state);
    }
  }
  if (state.input.live_stroke && state.input.mouse_stroke) end_mouse_stroke(state);
}

// Chooses the gesture for a press that the interface did not take. Panning is tested first, then
// erasing, then the current tool with the left button; the first two return, so one press never
// starts two gestures.
void mouse_pressed(AppState& state, const platform::MouseInput& b) {
  using platform::MouseButton;
  reset_fling_tracker(state.input.touch.fling);  // a press on the page stops the glide
  const bool left = b.button == MouseButton::Left;
  const bool right = b.button == MouseButton::Right;
  // Read-only turns left and right into panning too, so no tool is reached from here while it is
  // on.
  if ((left && state.input.space_held) || b.button == MouseButton::Middle || ((left || right) && state.ui.tools.read_only)) {
    state.input.pointer_pan = true;
    state.input.pan_anchor_x = pointer_x(state.input);
    state.input.pan_anchor_y = pointer_y(state.input);
    return;
  }
  update_pointer_hover(state, pointer_x(state.input), pointer_y(state.input));
  // The right button erases with every tool, the left one only with the eraser.
  if (right || (state.ui.tools.tool == Tool::Eraser && b.button != MouseButton::Middle)) {
    state.input.erasing = true;
    const bool erased = erase_at_pointer(state);
    // Remembered only when nothing was erased: such a press may turn out to be a click for the
    // context menu, which the release decides.
    if (right && !erased) state.input.context_press_px = state.input.pointer_px;
    return;
  }
  if (!left) return;
  switch (state.ui.tools.tool) {
    case Tool::Pen:
    case Tool::Highlighter: start_mouse_stroke(state); break;
    case Tool::Shape: shape_tool_press(state); break;
    case Tool::Select: {
      if (!page_editable(state)) break;
      gpu::Canvas& canvas = *state.canvas;
      // Shift is passed on at the press and again at the release. Moves and the release find the
      // gesture through the selection's drag state.
      if (hit_selection_handle(state.input.modifiers.shift, canvas.view.viewport, state.notebook.document.current_page().strokes,
                               state.editing.selection, pointer_x(state.input), pointer_y(state.input), scale_factor(state))) {
        redraw_soon(state);
      }
      break;
    }
    case Tool::Text: place_text_at_pointer(state); break;
    case Tool::MakeSpace: {
      if (!page_editable(state)) break;
      const auto now = std::chrono::steady_clock::now();
      // A returned text is the reason for a refusal and is shown as an error; otherwise the drag
      // is followed by pointer_moved and committed by mouse_released.
      if (std::optional<std::string> refusal = begin_make_space(state.canvas->view.viewport, state.notebook.document,
                                                                state.editing.make_space_drag, pointer_x(state.input), pointer_y(state.input))) {
        set_error_toast(state.ui.overlays.toast, std::move(*refusal), now);
      }
      redraw_soon(state);
      break;
    }
    default: break;
  }
}

// SDL reports wheels in lines only; touchpads arrive as lines too.
void wheel(AppState& state, const platform::MouseWheel& w) {
  gpu::Canvas& canvas = *state.canvas;
  const WheelDelta delta = WheelDelta::lines(w.x, w.y);
  // With Ctrl the wheel always zooms. Without it the wheel scrolls in the continuous layout or on
  // an endless page, and zooms around the pointer on a single page, where there is nothing to
  // scroll through.
  if ((state.page_form.continuous_layout || state.page_form.endless_page) && !state.input.modifiers.control) {
    const Vec2 d = wheel_scroll_delta(delta, scale_factor(state), state.input.modifiers.shift);
    pan_view(canvas.view, d.x, d.y);
    gpu::update_camera(canvas);
    if (state.window) state.window->request_redraw();
    return;
  }
  zoom_at(canvas.view, pointer_x(state.input), pointer_y(state.input), wheel_zoom_factor(delta));
  gpu::update_camera(canvas);
  if (state.window) state.window->request_redraw();
}

// Fixed names for the debug lines. The return after the switch serves a value outside the listed
// ones.
const char* button_name(platform::MouseButton button) {
  switch (button) {
    case platform::MouseButton::Left: return "Left";
    case platform::MouseButton::Middle: return "Middle";
    case platform::MouseButton::Right: return "Right";
    case platform::MouseButton::Back: return "Back";
    case platform::MouseButton::Forward: return "Forward";
    case platform::MouseButton::Other: return "Other";
  }
  return "Other";
}

// Printed only while debug_fling is set, before the press is assigned to the interface or the
// page, so every button event passed to handle_mouse_button shows up.
void debug_button(const InputState& input, const platform::MouseInput& b) {
  if (!input.debug_fling) return;
  std::fprintf(stderr, "[Nachgleiten] Maus: %s %s\n", button_name(b.button), b.pressed ? "Pressed" : "Released");
}

// SDL's wheel events carry neither pixel distances nor a gesture phase.
void debug_wheel(const InputState& input, const platform::MouseWheel& w, bool over_ui) {
  if (!input.debug_fling) return;
  std::fprintf(stderr, "[Nachgleiten] Mausrad/Touchpad: LineDelta(%g, %g) (keine Phase), über der Leiste: %s\n",
               static_cast<double>(w.x), static_cast<double>(w.y), over_ui ? "true" : "false");
}

}  // namespace

// Takes physical pixels and opens the menu only over a page point, which is kept in the menu for
// the commands that act there.
void open_canvas_menu(AppState& state, float x_px, float y_px) {
  if (!state.canvas) return;
  const std::optional<Vec2> p = screen_to_page_inside(state.canvas->view, x_px, y_px);
  if (!p) return;
  const float s = scale_factor(state) > 0.0f ? scale_factor(state) : 1.0f;
  // Reset before the new menu is stored; the other way round the reset could clear it again.
  reset_overlay_state(state.ui);
  // The menu's place is in points, 12 to the right and below the press: pixel 200 at scale 2 gives
  // 112.
  state.ui.overlays.context_menu = ContextMenu{x_px / s + 12.0f, y_px / s + 12.0f, *p};
  if (state.window) state.window->request_redraw();
}

// Ends a running mouse stroke as if the button had gone up at the pointer. A stroke of the pen or
// a finger has mouse_stroke unset and is left alone.
void finish_mouse_stroke(AppState& state) {
  if (state.input.live_stroke && state.input.mouse_stroke && state.canvas) end_mouse_stroke(state);
}

// The position is stored first because start_mouse_stroke reads it from there. If that declines,
// for a page still loading or a point off the page, it does not set live_stroke, and
// extend_stroke_at and end_stroke then find no stroke to work on.
void begin_stroke_at(AppState& state, Vec2 px) {
  if (!state.canvas) return;
  state.input.pointer_px = std::make_pair(px.x, px.y);
  start_mouse_stroke(state);
  state.input.mouse_stroke = false;  // the pen's or a finger's: the mouse's moves do not extend it
}

// The counterpart of the stroke part of pointer_moved for strokes the mouse does not drive: same
// rest rule, same stop once a figure has snapped.
void extend_stroke_at(AppState& state, Vec2 px) {
  if (!state.canvas || !state.input.live_stroke) return;
  state.input.pointer_px = std::make_pair(px.x, px.y);
  if (leaves_rest(Vec2{state.input.rest_anchor_x, state.input.rest_anchor_y}, px, scale_factor(state))) {
    state.input.rest_since = std::chrono::steady_clock::now();
    state.input.rest_anchor_x = px.x;
    state.input.rest_anchor_y = px.y;
  }
  if (state.editing.shape_snapped) return;
  const Vec2 p = screen_to_page(state.canvas->view, px.x, px.y);
  gpu::extend_live_stroke(*state.canvas, p.x, p.y, state.input.pressure, sample_time(state.input));
  redraw_soon(state);
}

// A position means the tip was lifted there, so a last point is added and the shape tool may
// recognise its figure. Without one the stroke ends with the points it has.
void end_stroke(AppState& state, std::optional<Vec2> last_px) {
  if (!state.canvas || !state.input.live_stroke) return;
  if (last_px) state.input.pointer_px = std::make_pair(last_px->x, last_px->y);
  end_mouse_stroke(state, last_px.has_value());
}

// Drops the stroke without finish_stroke, so the page, its undo history and autosave see nothing
// of it. The flags are cleared even without a canvas; the emptied stroke is uploaded so that the
// next frame no longer shows it.
void abandon_stroke(AppState& state) {
  state.input.live_stroke = false;
  state.input.mouse_stroke = false;
  if (!state.canvas) return;
  state.canvas->live.clear();
  gpu::upload_live_stroke(*state.canvas);
  redraw_soon(state);
}

// One eraser step at the given pixel. The erasing flag stays set afterwards, and mouse_released is
// one place that clears it.
void erase_at_point(AppState& state, Vec2 px) {
  if (!state.canvas) return;
  state.input.pointer_px = std::make_pair(px.x, px.y);
  state.input.erasing = true;
  erase_at_pointer(state);
}

// Shift is passed as false here and in select_release, so a held key does not change a selection
// made through these calls.
void select_press_at(AppState& state, Vec2 px) {
  if (!state.canvas || !page_editable(state)) return;
  state.input.pointer_px = std::make_pair(px.x, px.y);
  if (hit_selection_handle(false, state.canvas->view.viewport, state.notebook.document.current_page().strokes, state.editing.selection,
                           px.x, px.y, scale_factor(state))) {
    redraw_soon(state);
  }
}

// Does nothing, not even to the stored pointer, unless select_press_at or the mouse has a gesture
// under way. A point off the page keeps the last pending one.
void select_move_to(AppState& state, Vec2 px) {
  if (!state.canvas || !selection_gesture_running(state.editing.selection)) return;
  state.input.pointer_px = std::make_pair(px.x, px.y);
  if (const std::optional<Vec2> p = screen_to_page_inside(state.canvas->view, px.x, px.y)) {
    state.editing.selection.pending = *p;
    redraw_soon(state);
  }
}

// Title and redraw follow only when finish_selection returns true.
void select_release(AppState& state) {
  if (!state.canvas || !selection_gesture_running(state.editing.selection)) return;
  EditServices edit(state);
  if (finish_selection(false, state.notebook.document, state.notebook.manifest, state.editing.selection, *state.canvas, edit.autosave)) {
    refresh_window_title(state);
    redraw_soon(state);
  }
}

void place_text_at_point(AppState& state, Vec2 px) {
  if (!state.canvas) return;
  state.input.pointer_px = std::make_pair(px.x, px.y);
  place_text_at_pointer(state);
}

// The redraw is asked for after a refusal too, so that its toast appears.
void begin_make_space_at(AppState& state, Vec2 px) {
  if (!state.canvas || !page_editable(state)) return;
  state.input.pointer_px = std::make_pair(px.x, px.y);
  if (std::optional<std::string> refusal =
          begin_make_space(state.canvas->view.viewport, state.notebook.document, state.editing.make_space_drag, px.x, px.y)) {
    set_error_toast(state.ui.overlays.toast, std::move(*refusal), std::chrono::steady_clock::now());
  }
  redraw_soon(state);
}

// Only the vertical position moves the drag; the horizontal one is just stored.
void make_space_move_to(AppState& state, Vec2 px) {
  if (!state.canvas || !state.editing.make_space_drag.active) return;
  state.input.pointer_px = std::make_pair(px.x, px.y);
  update_make_space_drag(state.canvas->view.viewport, state.editing.make_space_drag, px.y);
  redraw_soon(state);
}

// Without a running drag this does nothing, so it may be called at any lift.
void make_space_release(AppState& state) {
  if (state.canvas && state.editing.make_space_drag.active) commit_make_space(state);
}

// The point becomes the pointer position even when no suggestion is hit. True means the tap was
// used up and must not start anything else.
bool accept_math_suggestion_at(AppState& state, Vec2 px) {
  state.input.pointer_px = std::make_pair(px.x, px.y);
  return accept_math_suggestion(state);
}

// Divides presses between the math result, the interface and the page, and records in press_on_ui
// who has the press until the button goes up.
void handle_mouse_button(AppState& state, const platform::MouseInput& button) {
  debug_button(state.input, button);
  // The offered math result is an interface area, but a click on it belongs to the page.
  if (button.pressed && button.button == platform::MouseButton::Left && !state.ui.tools.read_only &&
      accept_math_suggestion(state)) {
    // Counts as a press on the interface, so mouse_pressed is skipped and no stroke begins under
    // the accepted result.
    state.input.press_on_ui = true;
  } else if (button.pressed) {
    state.input.press_on_ui =
        state.input.pointer_px && press_belongs_to_interface(state, state.input.pointer_px->first, state.input.pointer_px->second);
    if (!state.input.press_on_ui) mouse_pressed(state, button);
  } else {
    // A release reaches the page wherever the pointer is, so a stroke or drag begun on the page
    // also ends when the button goes up over the interface.
    mouse_released(state, button);
    state.input.press_on_ui = false;
  }
}

void handle_wheel(AppState& state, const platform::MouseWheel& w) {
  // Any wheel turn stops the glide, also one over the interface.
  reset_fling_tracker(state.input.touch.fling);
  // Over the interface the toolkit scrolls its own panels.
  const bool over_ui =
      state.input.pointer_px && press_belongs_to_interface(state, state.input.pointer_px->first, state.input.pointer_px->second);
  debug_wheel(state.input, w, over_ui);
  if (!over_ui) wheel(state, w);
}

namespace {

// The events that may have to wait for the toolkit. Keys and modifier changes are not among them;
// they join the queue only when something is already held.
bool is_pointer_event(const platform::WindowEvent& event) {
  return std::holds_alternative<platform::CursorMoved>(event) || std::holds_alternative<platform::CursorLeft>(event) ||
         std::holds_alternative<platform::MouseInput>(event) || std::holds_alternative<platform::MouseWheel>(event);
}

// A press whose toolkit number is `id` while the toolkit has not yet taken a key, text or
// button event that came before it.
bool press_must_wait(const AppState& state, const platform::WindowEvent& event, uint32_t id) {
  // Only presses wait on their own account; held moves, releases and keys wait just for the press
  // before them. A held key's number, 0, is therefore never looked at.
  const auto* button = std::get_if<platform::MouseInput>(&event);
  return button && button->pressed && state.gui && state.gui->input_waiting_before(id);
}

// Serves both direct and held events. Keys and modifiers are handled here as well because they can
// sit in the queue; applying modifiers in their turn lets a held press see those that were valid
// when it came.
void act_on_pointer_event(AppState& state, const platform::WindowEvent& event, platform::ActiveEventLoop& loop) {
  if (auto* mods = std::get_if<platform::ModifiersChanged>(&event)) {
    state.input.modifiers = mods->modifiers;
  } else if (auto* key = std::get_if<platform::KeyboardInput>(&event)) {
    handle_key(state, *key, loop);
  } else if (auto* moved = std::get_if<platform::CursorMoved>(&event)) {
    pointer_moved(state, *moved);
  } else if (std::holds_alternative<platform::CursorLeft>(event)) {
    state.input.pointer_px.reset();
  } else if (auto* button = std::get_if<platform::MouseInput>(&event)) {
    handle_mouse_button(state, *button);
  } else if (auto* w = std::get_if<platform::MouseWheel>(&event)) {
    handle_wheel(state, *w);
  }
}

// After a frame: the held pointer events, in order, up to a press that waits for a later frame.
void act_on_held_pointer_events(AppState& state, platform::ActiveEventLoop& loop) {
  std::vector<InputState::HeldPointerEvent>& held = state.input.held_pointer;
  size_t done = 0;
  // With press, move, release and a second press held, and only the second still waiting, the
  // first three are carried out and removed and the second stays at the front for the next frame.
  while (done < held.size() && !press_must_wait(state, held[done].event, held[done].toolkit_id)) {
    act_on_pointer_event(state, held[done].event, loop);
    ++done;
  }
  held.erase(held.begin(), held.begin() + static_cast<std::ptrdiff_t>(done));
  if (!held.empty()) {
    // What remains can only go on after another frame, so one is asked for; otherwise it would sit
    // until some other event came.
    state.window->request_redraw();
  } else if (!state.input.behind_press.empty()) {
    // Input kept behind the presses is let go only once the queue is empty, so it cannot overtake
    // them. Its effect needs a frame of its own.
    release_input_behind_press(state);
    state.window->request_redraw();
  }
}

}  // namespace

// The entry for every window event. The window and the canvas must exist here, as both are used
// without a check, unlike in the functions that tests call without a window.
void handle_window_event(AppState& state, platform::WindowEvent event, platform::ActiveEventLoop& loop) {
  StepTimer timer(step_label(state.input.debug_fling, label_of(event)));
  update_page_flags(state);
  const bool redraw_request = std::holds_alternative<platform::RedrawRequested>(event);
  // Every event except a redraw asks for a frame. Were redraws included, each frame would request
  // the next and drawing would never rest.
  if (!redraw_request) state.window->request_redraw();

  gpu::Canvas& canvas = *state.canvas;
  const std::string hint(tr(no_adapter_message()));
  if (auto* resized = std::get_if<platform::Resized>(&event)) {
    gpu::configure_canvas_surface(canvas, resized->width, resized->height, hint);
    canvas.sync_renderer_page(state.notebook.document.current_page());
  } else if (std::holds_alternative<platform::ScaleFactorChanged>(event)) {
    // The size is asked of the window, since this branch takes none from the event; the surface
    // and the page are then set up as after a resize.
    const auto [w, h] = state.window->inner_size();
    gpu::configure_canvas_surface(canvas, w, h, hint);
    canvas.sync_renderer_page(state.notebook.document.current_page());
  } else if (std::holds_alternative<platform::CloseRequested>(event)) {
    request_quit(state, loop);
  } else if (auto* focus = std::get_if<platform::Focused>(&event)) {
    if (focus->gained) {
      focus_gained(state, system_monotonic_clock().now());
    } else {
      focus_lost(state);
    }
  } else if (!state.input.held_pointer.empty() && (std::holds_alternative<platform::ModifiersChanged>(event) ||
                                                   std::holds_alternative<platform::KeyboardInput>(event))) {
    // Keys after a held press come after it (Ctrl+C after the marquee that selects).
    state.input.held_pointer.push_back({std::move(event), 0});
  } else if (auto* mods = std::get_if<platform::ModifiersChanged>(&event)) {
    // Reached only with no pointer event held, so modifiers and keys can act at once without
    // overtaking a press.
    state.input.modifiers = mods->modifiers;
  } else if (auto* key = std::get_if<platform::KeyboardInput>(&event)) {
    handle_key(state, *key, loop);
  } else if ((std::holds_alternative<platform::CursorMoved>(event) || std::holds_alternative<platform::MouseInput>(event)) &&
             pointer_event_is_pen_echo(state, std::chrono::steady_clock::now())) {
    // The stylus, already drawn by the pen step.
  } else if (is_pointer_event(event)) {
    // The toolkit was given the event just now: its number is the last.
    const uint32_t id = state.gui ? state.gui->last_input_id() : 0;
    // Once one event is held, all later pointer events join it, also those that need not wait
    // themselves; otherwise a release could be handled before its press.
    if (!state.input.held_pointer.empty() || press_must_wait(state, event, id)) {
      state.input.held_pointer.push_back({std::move(event), id});
    } else {
      act_on_pointer_event(state, event, loop);
    }
  } else if (auto* touch = std::get_if<platform::Touch>(&event)) {
    const bool started = touch->phase == platform::TouchPhase::Started;
    // Only the start of a touch decides whether it belongs to the interface. Moves leave
    // press_on_ui as it is, and the end or a cancel clears it.
    const bool on_ui = started && press_belongs_to_interface(state, touch->x, touch->y);
    if (started) {
      state.input.press_on_ui = on_ui;
    } else if (touch->phase != platform::TouchPhase::Moved) {
      state.input.press_on_ui = false;
    }
    handle_touch(state, *touch, on_ui);
  } else if (redraw_request) {
    // The frame comes first: it gives the toolkit the chance to take its waiting input, which is
    // what the held presses are waiting for.
    redraw(state, loop);
    act_on_held_pointer_events(state, loop);
  }
}

}  // namespace tavrin
