/*
 * Turns touch events into drawing, panning, pinching, long presses and gliding. handle_touch first
 * settles the event's time and route: palm and interface fingers leave early, page fingers enter
 * touch_points. A lone finger either pans through finger_pan_anchor or works the current tool
 * through the finger_tool functions; a second one drops that gesture and starts a pinch.
 * multi_touch then stays set until the last page finger is gone. long_press_step and glide_view
 * carry on between events from the state left here, and drop_held_touch_and_pen clears what is
 * held.
 */
#include "app/touch.h"

#include <cmath>
#include <cstdio>

#include "app/page_navigation.h"
#include "app/pointer.h"
#include "editing/pointer_ops.h"
#include "gpu/canvas_renderer.h"
#include "render/viewport.h"
#include "shell/wakeup.h"

namespace tavrin {
namespace {

TouchRecordPhase phase_of(platform::TouchPhase p) {
  switch (p) {
    case platform::TouchPhase::Started: return TouchRecordPhase::Started;
    case platform::TouchPhase::Moved: return TouchRecordPhase::Moved;
    case platform::TouchPhase::Ended: return TouchRecordPhase::Ended;
    case platform::TouchPhase::Cancelled: return TouchRecordPhase::Cancelled;
  }
  // Reached by a value outside the four listed phases, which the switch does not map.
  return TouchRecordPhase::None;
}

const char* phase_name(TouchRecordPhase p) {
  switch (p) {
    case TouchRecordPhase::Started: return "Started";
    case TouchRecordPhase::Moved: return "Moved";
    case TouchRecordPhase::Ended: return "Ended";
    default: return "Cancelled";
  }
}

// The first two page fingers: their midpoint and distance.
std::pair<Vec2, float> pinch_of(const std::map<uint64_t, Vec2>& points) {
  // Needs at least two entries, which the callers check. The map is ordered by finger id, so the
  // two lowest ids form the pair whatever order they landed in. Fingers at (0, 0) and (6, 8) give
  // the midpoint (3, 4) and the distance 10.
  auto it = points.begin();
  const Vec2 a = it->second, b = std::next(it)->second;
  return {Vec2{(a.x + b.x) / 2, (a.y + b.y) / 2}, std::hypot(a.x - b.x, a.y - b.y)};
}

void redraw_soon(AppState& state) {
  if (state.window) state.window->request_redraw();
}

void pan_by(AppState& state, Vec2 delta) {
  pan_view(state.canvas->view, delta.x, delta.y);
  // The camera has to follow the changed view before the next frame is drawn.
  gpu::update_camera(*state.canvas);
  redraw_soon(state);
}

float scale_of(const AppState& state) {
  // Without a window, or with a scale that is zero, negative or not finite, 1.0 is used, so the
  // distance checks built on it keep a usable factor.
  const double s = state.window ? state.window->scale_factor() : 1.0;
  return s > 0.0 && std::isfinite(s) ? static_cast<float>(s) : 1.0f;
}

// A second finger: the first one's stroke and make-space drag are given up unapplied.
void drop_finger_gesture(AppState& state) {
  // The flag is cleared along with the stroke, so the later lift of this finger does not end a
  // stroke that no longer exists.
  if (state.input.touch.finger_stroke) {
    state.input.touch.finger_stroke = false;
    abandon_stroke(state);
  }
  if (state.input.touch.finger_tool && state.ui.tools.tool == Tool::MakeSpace) state.editing.make_space_drag.active = false;
  if (state.input.touch.finger_tool) state.input.erasing = false;
  state.input.touch.finger_tool = false;
}

// One finger on the page with the tool: as the mouse's left button would.
void finger_tool_down(AppState& state, Vec2 p) {
  state.input.touch.finger_tool = true;
  update_pointer_hover(state, p.x, p.y);
  switch (state.ui.tools.tool) {
    case Tool::Eraser: erase_at_point(state, p); break;
    case Tool::Pen:
    case Tool::Highlighter:
    case Tool::Shape:
      begin_stroke_at(state, p);
      // Copied from live_stroke rather than set to true: if no stroke was begun, later moves and
      // the lift must not treat this finger as drawing.
      state.input.touch.finger_stroke = state.input.live_stroke;
      break;
    case Tool::Select: select_press_at(state, p); break;
    case Tool::Text: place_text_at_point(state, p); break;
    case Tool::MakeSpace: begin_make_space_at(state, p); break;
  }
}

void finger_tool_move(AppState& state, Vec2 p) {
  // The running stroke is asked for before the tool, so a stroke already begun is extended even if
  // the selected tool has changed since. A finger that placed a text box matches no branch unless
  // erasing is set.
  if (state.input.touch.finger_stroke) {
    extend_stroke_at(state, p);
  } else if (state.ui.tools.tool == Tool::MakeSpace) {
    make_space_move_to(state, p);
  } else if (state.input.erasing) {
    update_pointer_hover(state, p.x, p.y);
    erase_at_point(state, p);
  } else if (state.ui.tools.tool == Tool::Select) {
    select_move_to(state, p);
  }
}

// The finger lifted (or was cancelled): its tool's gesture ends as the mouse's release would.
void finger_tool_up(AppState& state, Vec2 p) {
  state.input.touch.finger_tool = false;
  state.input.erasing = false;
  make_space_release(state);
  if (state.ui.tools.tool == Tool::Select) select_release(state);
  if (state.input.touch.finger_stroke) {
    // Cleared before end_stroke, so the finger no longer owns a stroke while that call runs.
    state.input.touch.finger_stroke = false;
    end_stroke(state, p);
  }
}

}  // namespace

void handle_touch(AppState& state, const platform::Touch& t, bool on_interface) {
  if (!state.canvas) return;
  const Instant now = std::chrono::steady_clock::now();
  const TouchRecordPhase phase = phase_of(t.phase);
  // The time of handling stands in when the hook has no record of the event, and for cancelled
  // fingers, whose records are not looked up.
  Instant event_time = now;
  bool had_record = false;
  // The hook's records of what SDL has just read.
  if (state.input.touch.touch_hook) platform::pump_touch_hook(*state.input.touch.touch_hook);
  if (phase != TouchRecordPhase::Cancelled) {
    const std::optional<uint32_t> ms = touch_records().take_time(t.id, phase);
    had_record = ms.has_value();
    // Pairs the record's millisecond count with the program's clock when a finger lands;
    // touch_event_time uses this pair for the events that follow.
    if (ms && phase == TouchRecordPhase::Started) state.input.touch.touch_time_base = TouchTimeBase{now, *ms};
    event_time = touch_event_time(ms, state.input.touch.touch_time_base, now);
  }
  const float pressure = finger_pressure(t.force, state.settings.pressure_curve);
  // A finger that lands while the shared block holds (the pen near, or just gone) is palm for
  // its whole life: dropping only its events while the block lasts would let its later moves
  // pan the page as a finger never seen going down.
  const bool palm_now = phase == TouchRecordPhase::Started &&
                        (palm_rejection().blocks(now) ||
                         finger_is_palm(state.input.pen_stroke, state.input.pen_near, state.input.pen_left_at, now));
  // Asked for in every phase, not just on landing, because the filter decides by finger id and
  // must also see the lift.
  const TouchRoute route = route_touch(state.input.touch.touch_filter, t.id, phase, palm_now, on_interface);
  // A palm leaves before touch_points is touched, so it can neither count as a second finger nor
  // start a pinch.
  if (route == TouchRoute::Palm) {
    if (state.input.debug_fling && phase != TouchRecordPhase::Moved) {
      std::fprintf(stderr, "[Nachgleiten] Finger ignoriert (%s): Stift in der Nähe\n", phase_name(phase));
    }
    return;
  }
  if (phase == TouchRecordPhase::Started) {
    // Any finger stops the glide, also one on the interface.
    if (state.input.debug_fling && state.input.touch.fling.active) std::fprintf(stderr, "[Nachgleiten] Neuer Finger hält das Gleiten an\n");
    reset_fling_tracker(state.input.touch.fling);
    if (state.input.debug_fling) {
      std::fprintf(stderr, "[Nachgleiten] Finger aufgesetzt bei (%.1f, %.1f), auf der Leiste: %s\n",
                   static_cast<double>(t.x), static_cast<double>(t.y), on_interface ? "true" : "false");
    }
  }
  if (route == TouchRoute::Interface) {
    redraw_soon(state);
    return;
  }
  const Vec2 p{t.x, t.y};
  switch (phase) {
    case TouchRecordPhase::Started: {
      state.input.touch.touch_points[t.id] = p;
      const bool single = state.input.touch.touch_points.size() == 1 && !state.input.touch.multi_touch;
      if (single && finger_may_press_long(state.ui.tools.read_only, state.settings.touch_draw, state.ui.tools.tool)) {
        state.input.touch.long_press = LongPress{now, t.id, p};
      } else {
        state.input.touch.long_press.reset();
      }
      if (state.input.touch.touch_points.size() >= 2) {
        // Order matters: the first finger's stroke or drag is dropped before the pinch takes over,
        // and the starting midpoint and distance are stored so that the first move is measured
        // from here instead of jumping.
        drop_finger_gesture(state);
        state.input.touch.multi_touch = true;
        state.input.touch.finger_pan_anchor.reset();
        const auto [mid, dist] = pinch_of(state.input.touch.touch_points);
        state.input.touch.pinch = std::make_pair(mid, dist);
      } else if (!state.input.touch.multi_touch) {
        state.input.pointer_px = std::make_pair(p.x, p.y);
        state.input.pressure = pressure;
        // The hit test runs for the select tool alone. Its result lets choose_finger_use tell a
        // finger on the selection from one beside it.
        const bool on_selection =
            state.ui.tools.tool == Tool::Select &&
            hit_test_at_pointer(state.canvas->view, state.notebook.document.current_page().strokes, state.editing.selection.ids, p.x,
                                p.y, scale_of(state));
        if (choose_finger_use(state.ui.tools.read_only, state.settings.touch_draw, state.ui.tools.tool, on_selection) == FingerUse::Pan) {
          // The anchor is what marks this finger as panning: moves and the lift test it, and
          // finger_tool stays false.
          state.input.touch.finger_pan_anchor = p;
          state.input.touch.pan_stats = PanStats{};
        } else {
          // Pen, highlighter, shape and eraser keep the long press waiting while they work. For
          // the other tools it is dropped, so no menu opens in the middle of their gesture.
          if (state.ui.tools.tool != Tool::Pen && state.ui.tools.tool != Tool::Highlighter && state.ui.tools.tool != Tool::Shape &&
              state.ui.tools.tool != Tool::Eraser) {
            state.input.touch.long_press.reset();
          }
          finger_tool_down(state, p);
        }
      }
      break;
    }
    case TouchRecordPhase::Moved: {
      state.input.touch.touch_points[t.id] = p;
      if (state.input.touch.long_press && !long_press_holds(*state.input.touch.long_press, t.id, p, scale_of(state))) state.input.touch.long_press.reset();
      if (state.input.touch.touch_points.size() >= 2) {
        const auto [mid, dist] = pinch_of(state.input.touch.touch_points);
        // Without a stored pinch there is nothing to measure against, so this move just records
        // the current midpoint and distance.
        if (state.input.touch.pinch) {
          const auto [mid0, dist0] = *state.input.touch.pinch;
          if (std::fabs(mid.x - mid0.x) > 0.05f || std::fabs(mid.y - mid0.y) > 0.05f) {
            pan_view(state.canvas->view, mid.x - mid0.x, mid.y - mid0.y);
          }
          // Distances of 5 or less are left out because the quotient of two tiny distances jumps
          // wildly. Going from 200 to 210 zooms by 1.05 around the midpoint, while a change of at
          // most a thousandth is ignored.
          if (dist0 > 5.0f && dist > 5.0f && std::fabs(dist / dist0 - 1.0f) > 0.001f) {
            zoom_at(state.canvas->view, mid.x, mid.y, dist / dist0);
          }
          gpu::update_camera(*state.canvas);
          redraw_soon(state);
        }
        state.input.touch.pinch = std::make_pair(mid, dist);
      } else if (state.input.touch.finger_pan_anchor && !state.input.touch.multi_touch) {
        // The anchor moves along with the finger, so each delta covers one event: from (100, 100)
        // to (104, 97) the view pans by (4, -3) and the next move starts from (104, 97).
        const Vec2 delta{p.x - state.input.touch.finger_pan_anchor->x, p.y - state.input.touch.finger_pan_anchor->y};
        state.input.touch.finger_pan_anchor = p;
        pan_by(state, delta);
        track_fling_sample(state.input.touch.fling, event_time, delta);
        count_pan_move(state.input.touch.pan_stats, delta, now, event_time);
      } else if (state.input.touch.finger_tool && !state.input.touch.multi_touch) {
        if (state.input.touch.finger_stroke) state.input.pressure = pressure;
        finger_tool_move(state, p);
      }
      break;
    }
    default: {
      // Removed first, so the counts below mean the fingers still on the page.
      state.input.touch.touch_points.erase(t.id);
      state.input.touch.long_press.reset();
      if (state.input.debug_fling) {
        std::fprintf(stderr, "[Nachgleiten] Finger abgehoben (%s), verschiebt: %s, weitere Finger: %zu\n",
                     phase_name(phase), state.input.touch.finger_pan_anchor ? "true" : "false", state.input.touch.touch_points.size());
      }
      if (state.input.touch.touch_points.size() == 1) state.input.touch.pinch.reset();
      // While other fingers remain nothing is finished and multi_touch stays set. After a pinch
      // the last finger therefore neither pans nor draws until it is lifted too.
      if (!state.input.touch.touch_points.empty()) break;
      state.input.touch.multi_touch = false;
      state.input.touch.pinch.reset();
      // A cancelled pan skips this block and starts no glide.
      if (phase == TouchRecordPhase::Ended && state.input.touch.finger_pan_anchor) {
        // The lift may lie beyond the last move, so the remaining distance is panned and sampled
        // before finish_fling works out the speed.
        const Vec2 delta{p.x - state.input.touch.finger_pan_anchor->x, p.y - state.input.touch.finger_pan_anchor->y};
        pan_by(state, delta);
        track_fling_sample(state.input.touch.fling, event_time, delta);
        const Vec2 v = finish_fling(state.input.touch.fling, event_time);
        if (state.input.touch.fling.active) state.input.touch.fling.last_time = now;  // the glide starts from the present
        if (state.input.debug_fling) {
          std::fprintf(stderr, "%s\n",
                       fling_lift_line(v, state.input.touch.fling.active, state.input.touch.pan_stats, now, event_time, had_record).c_str());
        }
        redraw_soon(state);
      }
      state.input.touch.finger_pan_anchor.reset();
      // A cancelled finger finishes its stroke the same way.
      if (state.input.touch.finger_tool) finger_tool_up(state, p);
      break;
    }
  }
}

void long_press_step(AppState& state, Instant now) {
  // Called repeatedly with the current time; until the delay has passed since landing, the press
  // is left waiting.
  if (!state.input.touch.long_press || now < state.input.touch.long_press->since + kLongPressDelay) return;
  // Copied because the stored press is cleared next, while its position is still needed to open
  // the menu.
  const LongPress press = *state.input.touch.long_press;
  state.input.touch.long_press.reset();
  // The resting finger's stroke is not drawn: it asked for the menu.
  if (state.input.touch.finger_stroke) {
    state.input.touch.finger_stroke = false;
    abandon_stroke(state);
  }
  // Without the anchor, further moves of the resting finger do not pan the page under the open
  // menu.
  state.input.touch.finger_pan_anchor.reset();
  update_pointer_hover(state, press.at.x, press.at.y);
  open_canvas_menu(state, press.at.x, press.at.y);
  redraw_soon(state);
}

void glide_view(AppState& state, Instant now) {
  if (!state.canvas) return;
  // An empty result means there is no movement for this step, so neither the camera nor the window
  // is bothered.
  if (std::optional<Vec2> move = glide_step(state.input.touch.fling, now)) pan_by(state, *move);
}

// Forgets fingers and pen without running their release steps, for use when their lift events can
// no longer be relied on. The ids must go as well: a finger left in touch_points would make the
// next single touch count as the second of a pinch.
void drop_held_touch_and_pen(InputState& input) {
  reset_palm_rejection(input.touch.touch_filter, input.pen_left_at);
  input.touch.touch_filter.ui_ids.clear();
  input.touch.touch_points.clear();
  input.touch.finger_pan_anchor.reset();
  input.touch.multi_touch = false;
  input.touch.pinch.reset();
  input.touch.finger_tool = false;
  input.touch.finger_stroke = false;
  input.touch.long_press.reset();
  input.pen.near = false;
  input.pen.touch = PenTouch::None;
  input.pen_near = false;
  input.pen_stroke = false;
}

}  // namespace tavrin
