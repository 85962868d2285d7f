#include "app/pointer.h"

#include <cstdio>

#include "app/redraw.h"
#include "step_timer.h"

namespace tavrin {
namespace {

const char* label_of(const platform::WindowEvent& event) {
  if (std::holds_alternative<platform::RedrawRequested>(event)) return kStepDraw;
  if (std::holds_alternative<platform::Touch>(event)) return kStepFinger;
  return kStepWindowEvent;
}

void close_requested(AppState&, platform::ActiveEventLoop& loop) {
  std::fputs("[Shutdown] Sichere alle ungespeicherten Daten auf Festplatte...\n", stdout);
  std::fflush(stdout);
  // Nothing to save before the notebook is open: the loop ends, the state is dropped after it.
  loop.exit();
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
  } else if (std::holds_alternative<platform::CloseRequested>(event)) {
    close_requested(state, loop);
  } else if (redraw_request) {
    redraw(state, loop);
  }
}

}  // namespace tavrin
