#include "app/create_app.h"

#include <cstdio>
#include <cstdlib>

#include "i18n.h"
#include "storage/paths.h"
#include "window_icon.h"

namespace tavrin {

Result<Canvas, AppError> create_canvas(std::shared_ptr<platform::Window> window) {
  const auto [w, h] = window->inner_size();
  CanvasView view = new_canvas_view(w, h);
  const platform::GpuWindowHandles handles = window->gpu_handles();
  auto instance = gpu::create_instance(handles.platform, handles.display);
  if (!instance) return make_error(AppError::from_text(instance.error()));
  auto surface = gpu::create_window_surface(*instance, handles.native);
  if (!surface) return make_error(AppError::from_text(surface.error()));
  auto made = gpu::create_canvas_gpu(std::move(instance).value(), std::move(surface).value(), w, h, view);
  if (!made) {
    const gpu::CanvasGpuError& e = made.error();
    return make_error(AppError::from_text(e.no_adapter ? std::string(tr(e.text)) : e.text));
  }
  Canvas canvas{std::move(window), view, std::move(made).value(), LiveStroke{}};
  return canvas;
}

Result<std::unique_ptr<AppState>, AppError> create_app(platform::ActiveEventLoop& loop) {
  auto state = std::make_unique<AppState>();
  const Instant start = system_monotonic_clock().now();
  state->time_origin = start;
  state->rest_since = start;

  // Settings; without a configuration directory the defaults, and saves do nothing.
  if (auto dir = config_dir()) {
    state->settings_path = *dir / "ui.json";
    state->settings = read_ui_settings(*state->settings_path);
  }

  // Language, before anything is translated: the settings' choice, else the environment's.
  if (state->settings.language) {
    set_ui_is_english(*state->settings.language == Language::English);
  } else {
    set_ui_is_english(ui_language_is_english());
  }

  // Window.
  platform::WindowAttributes attributes;
  attributes.title = "tavrin";
  attributes.width = kWindowWidth;
  attributes.height = kWindowHeight;
  attributes.icon = window_icon();
  auto window = loop.create_window(attributes);
  if (!window) return make_error(AppError::from_text(window.error()));
  state->window = std::move(window).value();

  // GPU canvas.
  auto canvas = create_canvas(state->window);
  if (!canvas) return make_error(std::move(canvas).error());
  state->canvas.emplace(std::move(canvas).value());

  // The interface, on the canvas's context, and its copies of the settings.
  auto gui = Gui::create(*state->window);
  if (!gui) return make_error(AppError::from_text(gui.error()));
  state->gui = std::move(gui).value();
  load_ui_state_settings(state->ui, state->settings);

  // Fling diagnostics: any value switches them on, also an empty one.
  if (std::getenv("TAVRIN_DEBUG_FLING") != nullptr) {
    std::fputs("[Nachgleiten] Diagnose aktiv – bitte mit dem Finger wischen\n", stderr);
    state->debug_fling = true;
  }
  return state;
}

}  // namespace tavrin
