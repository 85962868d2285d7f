#include "app/pointer.h"

#include <cstdio>

#include "app/keys.h"
#include "app/quit.h"
#include "app/redraw.h"
#include "step_timer.h"
#include "ui_layout.h"

namespace tavrin {
namespace {

const char* label_of(const platform::WindowEvent& event) {
  if (std::holds_alternative<platform::RedrawRequested>(event)) return kStepDraw;
  if (std::holds_alternative<platform::Touch>(event)) return kStepFinger;
  return kStepWindowEvent;
}

// A press goes to the interface when it lands on any of its areas or windows, or while a widget
// holds the pointer; only other presses may reach the canvas. Positions are physical pixels,
// the interface's rectangles points.
bool press_belongs_to_interface(const AppState& state, float x_px, float y_px) {
  const double scale = state.window->scale_factor();
  const float s = scale > 0.0 ? static_cast<float>(scale) : 1.0f;
  return ui_wants_pointer(state.ui, x_px / s, y_px / s);
}

}  // namespace

void handle_window_event(AppState& state, platform::WindowEvent event, platform::ActiveEventLoop& loop) {
  StepTimer timer(step_label(state.debug_fling, label_of(event)));
  const bool redraw_request = std::holds_alternative<platform::RedrawRequested>(event);
  if (!redraw_request) state.window->request_redraw();

  if (auto* resized = std::get_if<platform::Resized>(&event)) {
    configure_surface(*state.canvas, resized->width, resized->height);
  } else if (std::holds_alternative<platform::ScaleFactorChanged>(event)) {
    const auto [w, h] = state.window->inner_size();
    configure_surface(*state.canvas, w, h);
  } else if (auto* moved = std::get_if<platform::CursorMoved>(&event)) {
    state.pointer_px = std::make_pair(moved->x, moved->y);
  } else if (std::holds_alternative<platform::CursorLeft>(event)) {
    state.pointer_px.reset();
  } else if (auto* button = std::get_if<platform::MouseInput>(&event)) {
    if (button->pressed) {
      // The canvas's press handling (strokes, erasing, selection) starts here for presses
      // that are not the interface's.
      state.press_on_ui = state.pointer_px && press_belongs_to_interface(state, state.pointer_px->first,
                                                                         state.pointer_px->second);
    } else {
      state.press_on_ui = false;
    }
  } else if (auto* touch = std::get_if<platform::Touch>(&event)) {
    if (touch->phase == platform::TouchPhase::Started) {
      state.press_on_ui = press_belongs_to_interface(state, touch->x, touch->y);
    } else if (touch->phase != platform::TouchPhase::Moved) {
      state.press_on_ui = false;
    }
  } else if (std::holds_alternative<platform::CloseRequested>(event)) {
    request_quit(state, loop);
  } else if (auto* mods = std::get_if<platform::ModifiersChanged>(&event)) {
    state.modifiers = mods->modifiers;
  } else if (auto* key = std::get_if<platform::KeyboardInput>(&event)) {
    handle_key(state, *key, loop);
  } else if (redraw_request) {
    redraw(state, loop);
  }
}

}  // namespace tavrin
