#include "app/pointer.h"

#include <cmath>
#include <cstdio>

#include "app/app_services.h"
#include "app/update_page_flags.h"
#include "app/redraw.h"
#include "finish_stroke.h"
#include "gpu_config.h"
#include "i18n.h"
#include "step_timer.h"
#include "viewport.h"

namespace tavrin {
namespace {

const char* label_of(const platform::WindowEvent& event) {
  if (std::holds_alternative<platform::RedrawRequested>(event)) return kStepDraw;
  if (std::holds_alternative<platform::Touch>(event)) return kStepFinger;
  return kStepWindowEvent;
}

double sample_time(const AppState& state) {
  const auto elapsed = std::chrono::steady_clock::now() - state.time_origin;
  const double secs = std::chrono::duration<double>(elapsed).count();
  return secs < 0.0 ? 0.0 : secs;
}

float scale_factor(const AppState& state) { return static_cast<float>(state.window->scale_factor()); }

// Drops a live stroke without adding it to the page.
void discard_live_stroke(AppState& state) {
  if (!state.live_stroke) return;
  state.live_stroke = false;
  state.mouse_stroke = false;
  state.canvas->live.clear();
  state.window->request_redraw();
}

void start_mouse_stroke(AppState& state) {
  gpu::Canvas& canvas = *state.canvas;
  const std::optional<Vec2> p = screen_to_page_inside(canvas.view, state.pointer_x, state.pointer_y);
  if (!p) return;
  state.mouse_stroke = true;
  state.live_stroke = true;
  state.rest_since = std::chrono::steady_clock::now();
  state.rest_anchor_x = state.pointer_x;
  state.rest_anchor_y = state.pointer_y;
  state.shape_snapped = false;
  state.pending_shape.reset();
  gpu::begin_live_stroke(canvas, p->x, p->y, state.pressure, sample_time(state));
  state.window->request_redraw();
}

void end_mouse_stroke(AppState& state) {
  gpu::Canvas& canvas = *state.canvas;
  state.live_stroke = false;
  state.mouse_stroke = false;
  if (!state.shape_snapped) {
    const Vec2 p = screen_to_page(canvas.view, state.pointer_x, state.pointer_y);
    gpu::extend_live_stroke(canvas, p.x, p.y, state.pressure, sample_time(state));
  }
  std::optional<RecognizedShape> shape = std::move(state.pending_shape);
  state.pending_shape.reset();
  if (!shape && state.tool == Tool::Shape) shape = recognise_shape(std::span<const StrokePoint>(canvas.live.raw_samples));
  StrokeSettings settings;
  settings.tool = state.tool;
  settings.pen_width_mm = state.pen_width_mm;
  settings.highlighter_width_mm = state.highlighter_width_mm;
  settings.shape_fill_mode = state.fill_style;
  settings.continuous_layout = state.continuous_layout;
  EditServices edit(state);
  finish_stroke(canvas.live, state.document, state.manifest, settings, state.math_assist, edit.services,
                std::move(shape), std::chrono::steady_clock::now());
}

void pointer_moved(AppState& state, const platform::CursorMoved& m) {
  state.pointer_x = m.x;
  state.pointer_y = m.y;
  gpu::Canvas& canvas = *state.canvas;
  if (state.pointer_pan) {
    const float dx = m.x - state.pan_anchor_x;
    const float dy = m.y - state.pan_anchor_y;
    state.pan_anchor_x = m.x;
    state.pan_anchor_y = m.y;
    pan_view(canvas.view, dx, dy);
    gpu::update_camera(canvas);
    state.window->request_redraw();
    return;
  }
  if (state.live_stroke && state.mouse_stroke) {
    const float rest = 6.0f * scale_factor(state);
    if (std::hypot(m.x - state.rest_anchor_x, m.y - state.rest_anchor_y) > rest) {
      state.rest_since = std::chrono::steady_clock::now();
      state.rest_anchor_x = m.x;
      state.rest_anchor_y = m.y;
    }
    if (!state.shape_snapped) {
      const Vec2 p = screen_to_page(canvas.view, m.x, m.y);
      gpu::extend_live_stroke(canvas, p.x, p.y, state.pressure, sample_time(state));
      state.window->request_redraw();
    }
  }
}

void mouse_released(AppState& state, const platform::MouseInput& b) {
  using platform::MouseButton;
  if (b.button == MouseButton::Middle ||
      (state.pointer_pan && (b.button == MouseButton::Left || b.button == MouseButton::Right))) {
    state.pointer_pan = false;
  }
  if (state.live_stroke && state.mouse_stroke) end_mouse_stroke(state);
}

void mouse_pressed(AppState& state, const platform::MouseInput& b) {
  using platform::MouseButton;
  const bool left = b.button == MouseButton::Left;
  const bool right = b.button == MouseButton::Right;
  if ((left && state.space_held) || b.button == MouseButton::Middle || ((left || right) && state.read_only)) {
    state.pointer_pan = true;
    state.pan_anchor_x = state.pointer_x;
    state.pan_anchor_y = state.pointer_y;
    return;
  }
  if (!left) return;
  switch (state.tool) {
    case Tool::Pen:
    case Tool::Highlighter:
    case Tool::Shape: start_mouse_stroke(state); break;
    default: break;
  }
}

void wheel(AppState& state, const platform::MouseWheel& w) {
  gpu::Canvas& canvas = *state.canvas;
  if ((state.continuous_layout || state.endless_page) && !state.modifiers.control) {
    const float lines_to_px = 120.0f * scale_factor(state);
    float dx = w.x * lines_to_px;
    float dy = w.y * lines_to_px;
    if (screen_scale(canvas.view.viewport) > 1e-6f) {
      if (state.modifiers.shift && dx == 0.0f) {
        dx = dy;
        dy = 0.0f;
      }
      pan_view(canvas.view, dx, dy);
    }
    gpu::update_camera(canvas);
    state.window->request_redraw();
    return;
  }
  zoom_at(canvas.view, state.pointer_x, state.pointer_y, wheel_zoom_factor(w.y));
  gpu::update_camera(canvas);
  state.window->request_redraw();
}

void focus_lost(AppState& state) {
  discard_live_stroke(state);
  state.pointer_pan = false;
}

}  // namespace

float wheel_zoom_factor(float lines) {
  if (lines > 0.0f) return std::pow(1.12f, lines);
  if (lines < 0.0f) return std::pow(0.89285713f, -lines);
  return 1.0f;
}

void handle_close_request(AppState& state, platform::ActiveEventLoop& loop) {
  // A stroke still under the mouse is part of the work to keep.
  if (state.live_stroke && state.mouse_stroke) end_mouse_stroke(state);
  std::fputs("[Shutdown] Sichere alle ungespeicherten Daten auf Festplatte...\n", stdout);
  std::fflush(stdout);
  Status<AutosaveError> done = shutdown_autosave(*state.autosave);
  if (done) {
    loop.exit();
    return;
  }
  std::fprintf(stderr, "[Shutdown-Fehler] Konnte nicht geordnet beenden: %s\n", done.error().display().c_str());
  state.quit_error = std::move(done).error();
  state.window->request_redraw();
}

void handle_window_event(AppState& state, platform::WindowEvent event, platform::ActiveEventLoop& loop) {
  StepTimer timer(step_label(state.debug_fling, label_of(event)));
  update_page_flags(state);
  const bool redraw_request = std::holds_alternative<platform::RedrawRequested>(event);
  if (!redraw_request) state.window->request_redraw();

  gpu::Canvas& canvas = *state.canvas;
  const std::string hint(tr(no_adapter_message()));
  if (auto* resized = std::get_if<platform::Resized>(&event)) {
    gpu::configure_canvas_surface(canvas, resized->width, resized->height, hint);
    canvas.sync_renderer_page(state.document.current_page());
  } else if (std::holds_alternative<platform::ScaleFactorChanged>(event)) {
    const auto [w, h] = state.window->inner_size();
    gpu::configure_canvas_surface(canvas, w, h, hint);
    canvas.sync_renderer_page(state.document.current_page());
  } else if (std::holds_alternative<platform::CloseRequested>(event)) {
    handle_close_request(state, loop);
  } else if (auto* focus = std::get_if<platform::Focused>(&event)) {
    if (!focus->gained) focus_lost(state);
  } else if (auto* mods = std::get_if<platform::ModifiersChanged>(&event)) {
    state.modifiers = mods->modifiers;
  } else if (auto* moved = std::get_if<platform::CursorMoved>(&event)) {
    pointer_moved(state, *moved);
  } else if (auto* button = std::get_if<platform::MouseInput>(&event)) {
    if (button->pressed) {
      mouse_pressed(state, *button);
    } else {
      mouse_released(state, *button);
    }
  } else if (auto* w = std::get_if<platform::MouseWheel>(&event)) {
    wheel(state, *w);
  } else if (redraw_request) {
    redraw(state, loop);
  }
}

}  // namespace tavrin
