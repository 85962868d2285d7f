#include "app/pen_step.h"

#include <cmath>
#include <cstdio>

#include "app/actions/effects.h"
#include "app/pointer.h"
#include "interface/more_functions.h"
#include "interface/pen_input.h"
#include "interface/tool_style.h"

namespace tavrin {
namespace {

using platform::MouseButton;

// A stylus button's action as a tool; none for Erase and Nothing.
std::optional<Tool> tool_of(StylusAction action) {
  switch (action) {
    case StylusAction::Select: return Tool::Select;
    case StylusAction::Highlighter: return Tool::Highlighter;
    case StylusAction::Pen: return Tool::Pen;
    default: return std::nullopt;
  }
}

void release_press(AppState& state, platform::ActiveEventLoop& loop) {
  if (!state.pen_press) return;
  const MouseButton button = *state.pen_press;
  state.pen_press.reset();
  // An eraser touch that erased nothing opens no context menu.
  if (button == MouseButton::Right) state.context_press_px.reset();
  handle_window_event(state, platform::MouseInput{false, button}, loop);
  state.pen_stroke = false;
  if (state.restore_tool) {
    select_tool(*state.restore_tool, state.ui, state.canvas ? &state.canvas->live : nullptr);
    state.restore_tool.reset();
  }
}

void press(AppState& state, const PenRecord& r, platform::ActiveEventLoop& loop) {
  state.pen_near = true;
  state.pen_tool = r.tool_key;
  const std::optional<StylusAction> held =
      state.held_stylus_button ? std::optional<StylusAction>(state.held_stylus_button->action) : std::nullopt;
  const bool erase = r.eraser || held == StylusAction::Erase;
  if (!erase && held) {
    if (const std::optional<Tool> lent = tool_of(*held); lent && *lent != state.ui.tool) {
      state.restore_tool = state.ui.tool;
      select_tool(*lent, state.ui, state.canvas ? &state.canvas->live : nullptr);
    }
  }
  state.pen_press = erase ? MouseButton::Right : MouseButton::Left;
  handle_window_event(state, platform::MouseInput{true, *state.pen_press}, loop);
  state.pen_stroke = state.live_stroke;
}

void button(AppState& state, const PenRecord& r) {
  if (!r.pressed) {
    if (state.held_stylus_button && state.held_stylus_button->id == r.button_id) {
      state.held_stylus_button.reset();
      state.ui.pressed_stylus_button.reset();
    }
    return;
  }
  const ButtonPress p = press_stylus_button(state.ui.stylus_buttons, r.button_id);
  if (p.learned) {
    state.settings.stylus_buttons = state.ui.stylus_buttons;
    actions::save_settings(state);
  }
  state.held_stylus_button = StylusButton{r.button_id, p.action};
  state.ui.pressed_stylus_button = p.row;
}

void leave(AppState& state, const PenRecord& r, platform::ActiveEventLoop& loop, Instant now) {
  if (state.pen_near) {
    state.pen_left_at = now;
    palm_rejection().set(now + kPalmAfterPen);
  }
  state.pen_near = false;
  if (state.pen_tool != r.tool_key) return;
  state.pen_tool.reset();
  release_press(state, loop);
  state.held_stylus_button.reset();
  state.ui.pressed_stylus_button.reset();
}

}  // namespace

void start_pen_tablet(AppState& state) {
  const platform::GpuWindowHandles handles = state.window->gpu_handles();
  const bool wayland = handles.platform == gpu::Platform::Wayland;
  auto* display = wayland ? static_cast<wl_display*>(handles.display) : nullptr;
  Result<platform::TabletLayerPtr, std::string> layer = platform::create_tablet_layer(display);
  if (layer) {
    state.tablet = std::move(*layer);
    std::printf("[Input] %sStylus-/Tablet-Manager erfolgreich initialisiert (Wayland/X11 Tablet-Protokoll aktiv).\n",
                std::string(platform::kTabletLayerName).c_str());
  } else {
    std::printf("[Input] Hinweis: %sTablet-Manager nicht aktiv (%s). Nutze Standard-Event-Pipeline.\n",
                std::string(platform::kTabletLayerName).c_str(), layer.error().c_str());
  }
  std::fflush(stdout);
  if (wayland) {
    state.text_input = platform::create_text_input(display);
    state.touch_hook = platform::create_touch_hook(display);
  }
}

void pen_arrives(AppState& state, Instant now) {
  if (!state.touch_points.empty() && state.debug_fling) {
    std::fprintf(stderr, "[Nachgleiten] Stift kommt: %zu Finger als Handballen ignoriert\n", state.touch_points.size());
  }
  std::vector<uint64_t> fingers;
  for (const auto& [id, _] : state.touch_points) fingers.push_back(id);
  fingers_become_palm(state.touch_filter, std::move(fingers));
  state.touch_points.clear();
  state.finger_pan_anchor.reset();
  state.multi_touch = false;
  state.pen_left_at.reset();
  palm_rejection().set(now + kPalmWhilePenNear);
  if (state.window) state.window->request_redraw();
}

void pen_step(AppState& state, platform::ActiveEventLoop& loop) {
  if (!state.tablet) return;
  Result<std::vector<PenRecord>, std::string> pumped = platform::pump_tablet_layer(*state.tablet);
  if (!pumped || pumped->empty()) return;
  const float s = state.window->scale_factor() > 0.0 ? static_cast<float>(state.window->scale_factor()) : 1.0f;
  const Instant now = std::chrono::steady_clock::now();
  for (const PenRecord& r : order_pen_batch(*pumped)) {
    const bool arrives = r.kind == PenRecordKind::In || r.kind == PenRecordKind::Down || r.kind == PenRecordKind::Pose;
    if (!state.pen_near && arrives) pen_arrives(state, now);
    switch (r.kind) {
      case PenRecordKind::In:
        state.pen_near = true;
        state.pen_tool = r.tool_key;
        break;
      case PenRecordKind::Pose:
        state.pen_near = true;
        if (r.raw_pressure) {
          const float raw = *r.raw_pressure;
          state.pressure = std::isfinite(raw) ? pressure_curve_value(state.settings.pressure_curve, raw) : 0.0f;
          state.ui.last_pressure = raw;
        }
        handle_window_event(state, platform::CursorMoved{r.x * s, r.y * s}, loop);
        break;
      case PenRecordKind::Down: press(state, r, loop); break;
      case PenRecordKind::Up: release_press(state, loop); break;
      case PenRecordKind::Out: leave(state, r, loop, now); break;
      case PenRecordKind::Button: button(state, r); break;
    }
  }
}

}  // namespace tavrin
