#include "app/touch.h"

#include <cmath>
#include <cstdio>

#include "gpu/canvas_renderer.h"
#include "render/viewport.h"

namespace tavrin {
namespace {

TouchRecordPhase phase_of(platform::TouchPhase p) {
  switch (p) {
    case platform::TouchPhase::Started: return TouchRecordPhase::Started;
    case platform::TouchPhase::Moved: return TouchRecordPhase::Moved;
    case platform::TouchPhase::Ended: return TouchRecordPhase::Ended;
    case platform::TouchPhase::Cancelled: return TouchRecordPhase::Cancelled;
  }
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
  auto it = points.begin();
  const Vec2 a = it->second, b = std::next(it)->second;
  return {Vec2{(a.x + b.x) / 2, (a.y + b.y) / 2}, std::hypot(a.x - b.x, a.y - b.y)};
}

void pan_by(AppState& state, Vec2 delta) {
  pan_view(state.canvas->view, delta.x, delta.y);
  gpu::update_camera(*state.canvas);
  state.window->request_redraw();
}

}  // namespace

void handle_touch(AppState& state, const platform::Touch& t, bool on_interface) {
  if (!state.canvas) return;
  const Instant now = std::chrono::steady_clock::now();
  // The shared block holds while the pen is near and shortly after.
  if (palm_rejection().blocks(now)) return;
  const TouchRecordPhase phase = phase_of(t.phase);
  Instant event_time = now;
  // The hook's records of what SDL has just read.
  if (state.touch_hook) platform::pump_touch_hook(*state.touch_hook);
  if (phase != TouchRecordPhase::Cancelled) {
    const std::optional<uint32_t> ms = touch_records().take_time(t.id, phase);
    if (ms && phase == TouchRecordPhase::Started) state.touch_time_base = TouchTimeBase{now, *ms};
    event_time = touch_event_time(ms, state.touch_time_base, now);
  }
  const bool palm_now = phase == TouchRecordPhase::Started &&
                        finger_is_palm(state.pen_stroke, state.pen_near, state.pen_left_at, now);
  const TouchRoute route = route_touch(state.touch_filter, t.id, phase, palm_now, on_interface);
  if (route == TouchRoute::Palm) {
    if (state.debug_fling && phase != TouchRecordPhase::Moved) {
      std::fprintf(stderr, "[Nachgleiten] Finger ignoriert (%s): Stift in der Nähe\n", phase_name(phase));
    }
    return;
  }
  if (route == TouchRoute::Interface) {
    state.window->request_redraw();
    return;
  }
  const Vec2 p{t.x, t.y};
  switch (phase) {
    case TouchRecordPhase::Started: {
      reset_fling_tracker(state.fling);  // any finger stops the glide
      state.touch_points[t.id] = p;
      if (state.touch_points.size() >= 2) {
        state.multi_touch = true;
        state.finger_pan_anchor.reset();
        const auto [mid, dist] = pinch_of(state.touch_points);
        state.pinch = std::make_pair(mid, dist);
      } else if (!state.multi_touch) {
        state.finger_pan_anchor = p;
      }
      break;
    }
    case TouchRecordPhase::Moved: {
      state.touch_points[t.id] = p;
      if (state.touch_points.size() >= 2) {
        const auto [mid, dist] = pinch_of(state.touch_points);
        if (state.pinch) {
          const auto [mid0, dist0] = *state.pinch;
          if (std::fabs(mid.x - mid0.x) > 0.05f || std::fabs(mid.y - mid0.y) > 0.05f) {
            pan_view(state.canvas->view, mid.x - mid0.x, mid.y - mid0.y);
          }
          if (dist0 > 5.0f && dist > 5.0f && std::fabs(dist / dist0 - 1.0f) > 0.001f) {
            zoom_at(state.canvas->view, mid.x, mid.y, dist / dist0);
            state.ui.zoom = state.canvas->view.viewport.user_zoom;
          }
          gpu::update_camera(*state.canvas);
          state.window->request_redraw();
        }
        state.pinch = std::make_pair(mid, dist);
      } else if (state.finger_pan_anchor && !state.multi_touch) {
        const Vec2 delta{p.x - state.finger_pan_anchor->x, p.y - state.finger_pan_anchor->y};
        state.finger_pan_anchor = p;
        pan_by(state, delta);
        track_fling_sample(state.fling, event_time, delta);
      }
      break;
    }
    default: {
      state.touch_points.erase(t.id);
      if (state.touch_points.size() == 1) state.pinch.reset();
      if (!state.touch_points.empty()) break;
      state.multi_touch = false;
      state.pinch.reset();
      if (phase == TouchRecordPhase::Ended && state.finger_pan_anchor) {
        const Vec2 delta{p.x - state.finger_pan_anchor->x, p.y - state.finger_pan_anchor->y};
        pan_by(state, delta);
        track_fling_sample(state.fling, event_time, delta);
        finish_fling(state.fling, event_time);
        if (state.fling.active) state.fling.last_time = now;  // the glide starts from the present
      }
      state.finger_pan_anchor.reset();
      break;
    }
  }
}

void glide_view(AppState& state, Instant now) {
  if (!state.canvas) return;
  if (std::optional<Vec2> move = glide_step(state.fling, now)) pan_by(state, *move);
}

}  // namespace tavrin
