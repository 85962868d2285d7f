/*
 * Turns the tablet's pen records into edits, pans and tool changes. pen_step and
 * pointer_event_is_pen_echo both pump the tablet layer and give the batch to handle_pen_records;
 * without a tablet they return at once. For each record, in order, a fresh PenContext describes
 * the application, pen_record_step advances the pen state and answers with actions, and Apply
 * carries those out on the state. An arriving pen takes over from the fingers through pen_arrives,
 * and the time it left is kept so that pointer events shortly afterwards still count as its echo.
 */
#include "app/pen_step.h"

#include <cmath>
#include <cstdio>

#include "app/actions/effects.h"
#include "app/page_navigation.h"
#include "app/pointer.h"
#include "editing/selection.h"
#include "interface/layout.h"
#include "interface/more_functions.h"
#include "interface/pen_input.h"
#include "interface/tool_style.h"
#include "render/viewport.h"

namespace tavrin {
namespace {

float scale_of(const AppState& state) {
  const double s = state.window ? state.window->scale_factor() : 1.0;
  // A scale of zero, below zero, NaN or infinity becomes 1, as does a missing window, so positions
  // are never multiplied by an unusable factor.
  return s > 0.0 && std::isfinite(s) ? static_cast<float>(s) : 1.0f;
}

// The offered math result's drawn rectangle (logical points, edges included).
bool suggestion_under(const MathAssistState& math, Vec2 at) {
  if (!math.shown || !math.suggestion) return false;
  // The four values are left, top, right and bottom, not a width and height: with 10, 20, 110, 60
  // the point (110, 60) hits and (111, 60) misses.
  const auto& r = math.hit_rect;
  return at.x >= r[0] && at.y >= r[1] && at.x <= r[2] && at.y <= r[3];
}

void redraw(AppState& state) {
  if (state.window) state.window->request_redraw();
}

void pan_by(AppState& state, Vec2 delta, Instant now) {
  if (state.canvas) {
    pan_view(state.canvas->view, delta.x, delta.y);
    gpu::update_camera(*state.canvas);
  }
  // finish_fling works on this tracker when the pan ends, which is why PanStart empties it first:
  // movement from an earlier pan must not count.
  track_fling_sample(state.input.touch.fling, now, delta);
  redraw(state);
}

// The visitor for one record's actions. std::visit needs a call operator for every action type, so
// a new type without one here does not compile.
struct Apply {
  AppState& state;
  Instant now;
  float scale;

  void operator()(const pen::Arrived&) const { pen_arrives(state, now); }
  void operator()(const pen::Left&) const {
    state.input.pen_left_at = now;
    palm_rejection().set(now + kPalmAfterPen);
  }
  void operator()(const pen::Pointer& p) const {
    if (state.gui) state.gui->add_pen_pointer(p.kind, p.at.x, p.at.y);
    // A plain move over the page asks for no redraw here; presses, releases, and moves over the
    // interface or begun on it do.
    if (p.kind != pen::PointerKind::Move || state.input.pen.touch == PenTouch::Interface ||
        ui_wants_pointer(state.ui, p.at.x, p.at.y)) {
      redraw(state);  // the interface shows the pen's hover and clicks
    }
  }
  void operator()(const pen::Hover& h) const { update_pointer_hover(state, h.at.x, h.at.y); }
  void operator()(const pen::StrokeBegin& b) const {
    state.input.pressure = b.pressure;
    begin_stroke_at(state, b.at);
    // Taken from live_stroke because begin_stroke_at may start nothing; the extend, end and
    // abandon actions that follow are then ignored.
    state.input.pen_stroke = state.input.live_stroke;
  }
  void operator()(const pen::StrokeExtend& e) const {
    if (!state.input.pen_stroke) return;
    state.input.pressure = e.pressure;
    extend_stroke_at(state, e.at);
  }
  void operator()(const pen::StrokeEnd& e) const {
    if (!state.input.pen_stroke) return;
    // Cleared before the stroke is finished, so a second end or a late abandon finds no pen stroke
    // and does nothing.
    state.input.pen_stroke = false;
    state.input.pressure = e.pressure;
    end_stroke(state, e.last_point);
  }
  void operator()(const pen::StrokeAbandon&) const {
    if (!state.input.pen_stroke) return;
    state.input.pen_stroke = false;
    abandon_stroke(state);
  }
  void operator()(const pen::EraseAt& e) const { erase_at_point(state, e.at); }
  void operator()(const pen::EraseEnd&) const { state.input.erasing = false; }
  void operator()(const pen::PanStart&) const { reset_fling_tracker(state.input.touch.fling); }
  void operator()(const pen::PanBy& p) const { pan_by(state, p.delta, now); }
  void operator()(const pen::PanEnd& e) const {
    if (e.fling) {
      finish_fling(state.input.touch.fling, now);
    } else {
      reset_fling_tracker(state.input.touch.fling);
    }
    redraw(state);
  }
  void operator()(const pen::SelectPress& p) const { select_press_at(state, p.at); }
  void operator()(const pen::SelectMove& p) const { select_move_to(state, p.at); }
  void operator()(const pen::SelectRelease&) const { select_release(state); }
  void operator()(const pen::ClearSelection&) const {
    // The drag goes together with the ids, or it would go on without the strokes it was moving.
    state.editing.selection.ids.clear();
    state.editing.selection.drag = SelectionDrag{};
    redraw(state);
  }
  void operator()(const pen::PlaceText& t) const { place_text_at_point(state, t.at); }
  void operator()(const pen::MakeSpaceBegin& m) const { begin_make_space_at(state, m.at); }
  void operator()(const pen::MakeSpaceMove& m) const { make_space_move_to(state, m.at); }
  void operator()(const pen::MakeSpaceEnd&) const { make_space_release(state); }
  void operator()(const pen::ChooseTool& t) const {
    select_tool(t.tool, state.ui, state.canvas ? &state.canvas->live : nullptr);
    redraw(state);
  }
  void operator()(const pen::AcceptSuggestion& a) const {
    // The action carries logical points and the callee takes pixels: at scale 2, (100, 50) becomes
    // (200, 100).
    accept_math_suggestion_at(state, Vec2{a.at.x * scale, a.at.y * scale});
  }
  void operator()(const pen::ButtonsLearned&) const {
    actions::save_settings(state);
  }
  void operator()(const pen::LightButton& l) const {
    state.ui.tools.pressed_stylus_button = l.row;
    redraw(state);
  }
  void operator()(const pen::RawPressure& r) const { state.ui.tools.last_pressure = r.value; }
};

}  // namespace

void start_pen_tablet(AppState& state) {
  const platform::GpuWindowHandles handles = state.window->gpu_handles();
  const bool wayland = handles.platform == gpu::Platform::Wayland;
  // Null on other platforms. The tablet layer is tried there all the same, while the text input
  // and touch hook further down are made for Wayland only.
  auto* display = wayland ? static_cast<wl_display*>(handles.display) : nullptr;
  const std::string name(platform::kTabletLayerName);
  // The tablet layer starts under a guard: a fault inside it costs only the pen, never the start.
  try {
    Result<platform::TabletLayerPtr, std::string> layer = platform::create_tablet_layer(display);
    if (layer) {
      state.input.tablet = std::move(*layer);
      std::printf("[Input] %sStylus-/Tablet-Manager erfolgreich initialisiert (Wayland/X11 Tablet-Protokoll aktiv).\n",
                  name.c_str());
    } else {
      std::printf("[Input] Hinweis: %sTablet-Manager nicht aktiv (%s). Nutze Standard-Event-Pipeline.\n", name.c_str(),
                  layer.error().c_str());
    }
  } catch (...) {
    // An empty tablet makes pen_step and pointer_event_is_pen_echo return early, so ordinary
    // pointer events are handled as if there were no pen.
    state.input.tablet = nullptr;
    std::printf("[Input] Hinweis: %sTablet-Manager abgestürzt. Nutze Standard-Event-Pipeline.\n", name.c_str());
  }
  std::fflush(stdout);
  if (wayland) {
    state.input.text_input = platform::create_text_input(display);
    state.input.touch.touch_hook = platform::create_touch_hook(display);
  }
}

void pen_arrives(AppState& state, Instant now) {
  if (!state.input.touch.touch_points.empty() && state.input.debug_fling) {
    std::fprintf(stderr, "[Nachgleiten] Stift kommt: %zu Finger als Handballen ignoriert\n", state.input.touch.touch_points.size());
  }
  // The ids are copied out first because the filter needs them after touch_points is emptied;
  // these fingers count as palm from now on.
  std::vector<uint64_t> fingers;
  for (const auto& [id, _] : state.input.touch.touch_points) fingers.push_back(id);
  fingers_become_palm(state.input.touch.touch_filter, std::move(fingers));
  state.input.touch.touch_points.clear();
  state.input.touch.long_press.reset();
  if (state.input.touch.finger_stroke) {
    state.input.touch.finger_stroke = false;
    abandon_stroke(state);
  }
  // This has to be tested before finger_tool is cleared. The drag is only switched off, without
  // the release step that a lifted pen runs.
  if (state.input.touch.finger_tool && state.ui.tools.tool == Tool::MakeSpace) state.editing.make_space_drag.active = false;
  state.input.touch.finger_tool = false;
  state.input.touch.finger_pan_anchor.reset();
  state.input.touch.multi_touch = false;
  state.input.touch.pinch.reset();
  state.input.erasing = false;
  state.input.pen_left_at.reset();
  palm_rejection().set(now + kPalmWhilePenNear);
  if (state.window) state.window->request_redraw();
}

// The plain fields are a snapshot, but the three tests hold a reference to the state and read it
// when called, so a context must not outlive the state.
PenContext pen_context(const AppState& state) {
  PenContext c;
  c.scale = scale_of(state);
  c.read_only = state.ui.tools.read_only;
  c.tool = state.ui.tools.tool;
  c.curve = state.settings.pressure_curve;
  c.has_selection = !state.editing.selection.ids.empty();
  c.on_interface = [&state](Vec2 at) { return ui_wants_pointer(state.ui, at.x, at.y); };
  c.on_suggestion = [&state](Vec2 at) { return suggestion_under(state.editing.math_assist, at); };
  // Takes pixels, unlike the suggestion test above, which takes logical points; the scale is
  // captured by value.
  c.on_selection = [&state, s = c.scale](Vec2 px) {
    if (!state.canvas) return false;
    return hit_test_selection(state.editing.selection.ids, state.notebook.document.current_page().strokes, state.canvas->view.viewport,
                              px.x, px.y, s).is<SelectionHit::None>() == false;
  };
  return c;
}

void handle_pen_records(AppState& state, const std::vector<PenRecord>& batch, Instant now) {
  const std::vector<PenRecord> ordered = order_pen_batch(batch);
  for (const PenRecord& r : ordered) {
    // The context is read again for every record: a lent tool or a cleared selection counts
    // for the next one.
    const PenContext context = pen_context(state);
    const Apply apply{state, now, context.scale};
    const std::vector<pen::Action> steps = pen_record_step(state.input.pen, r, context, state.settings.stylus_buttons);
    // A pen coming into range starts afresh: a ruler drag whose release never came would
    // otherwise keep the pen on the interface.
    if (r.kind == PenRecordKind::In) state.ui.overlays.ruler_drag = RulerDrag::None;
    // Every pose is where the pointer now is, hovering too: the dropped file, the shape's rest
    // and the interface's tests ask for it.
    if (r.kind == PenRecordKind::Pose) state.input.pointer_px = std::make_pair(state.input.pen.position.x, state.input.pen.position.y);
    // The pointer position is already this record's when the actions run, whereas pen_near still
    // holds the value from before the record and is updated after them.
    for (const pen::Action& a : steps) std::visit(apply, a);
    state.input.pen_near = state.input.pen.near;
  }
}

void pen_step(AppState& state, platform::ActiveEventLoop&) {
  if (!state.input.tablet) return;
  Result<std::vector<PenRecord>, std::string> pumped = platform::pump_tablet_layer(*state.input.tablet);
  // A failed pump is treated like an empty one: the pen state stays as it was.
  if (!pumped || pumped->empty()) return;
  handle_pen_records(state, *pumped, std::chrono::steady_clock::now());
}

bool pointer_event_is_pen_echo(AppState& state, Instant now) {
  if (!state.input.tablet) return false;
  // Pending records are applied before the question is answered, since the pen's arrival may still
  // be waiting in the tablet layer when its pointer event comes.
  Result<std::vector<PenRecord>, std::string> pumped = platform::pump_tablet_layer(*state.input.tablet);
  if (pumped && !pumped->empty()) handle_pen_records(state, *pumped, now);
  // A pen that left in the batch just handled has pen_left_at equal to now; the difference is
  // zero, so the event still counts as an echo until kPalmAfterPen has passed.
  return state.input.pen_near || (state.input.pen_left_at && now - *state.input.pen_left_at < kPalmAfterPen);
}

}  // namespace tavrin
