#include "app/app_handler.h"

#include <cstdio>
#include <cstdlib>

#include "app/about_to_wait.h"
#include "app/create_app.h"
#include "app/pointer.h"
#include "step_timer.h"

namespace tavrin {
namespace {

// A surface that cannot come back leaves nothing worth saving or releasing: end at once.
[[noreturn]] void fatal_graphics_error(const std::string& error) {
  std::fprintf(stderr, "[Grafik-Fehler] %s\n", error.c_str());
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(1);
}

void recreate_surface(AppState& state) {
  Canvas& canvas = *state.canvas;
  auto surface = gpu::create_window_surface(canvas.gpu.instance, canvas.window->gpu_handles().native);
  if (!surface) fatal_graphics_error(surface.error());
  if (auto attached = gpu::attach_surface(canvas.gpu, std::move(surface).value()); !attached) {
    fatal_graphics_error(attached.error());
  }
  const auto [w, h] = state.window->inner_size();
  configure_surface(canvas, w, h);
}

}  // namespace

void AppHandler::resumed(platform::ActiveEventLoop& loop) {
  if (!state) {
    auto created = create_app(loop);
    if (!created) {
      error = std::move(created).error();
      loop.exit();
      return;
    }
    state = std::move(created).value();
    return;
  }
  StepTimer timer(step_label(state->debug_fling, kStepEvent));
  if (!state->canvas->gpu.surface) recreate_surface(*state);
  state->window->request_redraw();
}

void AppHandler::window_event(platform::ActiveEventLoop& loop, platform::WindowId window,
                              platform::WindowEvent event) {
  if (!state) return;
  if (window != state->window->id()) return;
  handle_window_event(*state, std::move(event), loop);
}

void AppHandler::suspended(platform::ActiveEventLoop&) {
  if (!state) return;
  StepTimer timer(step_label(state->debug_fling, kStepEvent));
  // The active edit is committed and autosave flushed here once the notebook is open.
  gpu::drop_surface(state->canvas->gpu);
}

void AppHandler::raw_event(const SDL_Event& event) {
  if (state && state->gui) state->gui->process_event(event);
}

void AppHandler::about_to_wait(platform::ActiveEventLoop& loop) {
  if (!state) return;
  StepTimer timer(step_label(state->debug_fling, kStepIdle));
  run_idle_tasks(*state, loop);
}

}  // namespace tavrin
