#include "app/app_handler.h"

#include <cstdio>
#include <cstdlib>

#include "app/about_to_wait.h"
#include "app/actions/effects.h"
#include "app/create_app.h"
#include "app/held_input.h"
#include "app/pointer.h"
#include "app/update_page_flags.h"
#include "autosave/failure_notice.h"
#include "render/gpu_config.h"
#include "i18n/i18n.h"
#include "import/import_files.h"
#include "interface/layout.h"
#include "shell/exit_rescue.h"
#include "shell/step_timer.h"

namespace tavrin {
namespace {

// A surface that cannot come back ends the process at once. Pages whose save failed (a failed
// flush on suspend leaves them queued) are first written as recovery copies, so the exit does
// not lose them without a word.
[[noreturn]] void fatal_graphics_error(AppState& state, const std::string& error) {
  std::fprintf(stderr, "[Grafik-Fehler] %s\n", error.c_str());
  if (state.notebook.autosave) rescue_pending_pages(*state.notebook.autosave);
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(1);
}

// A dropped PDF asks what it is for (on a notebook of one endless page it becomes a notebook of
// its own); other importable files are imported, pictures inserted, anything else refused.
void file_dropped(AppState& state, const std::filesystem::path& path) {
  const bool endless = state.notebook.document.pages.size() == 1 &&
                       state.notebook.document.pages.front().size == PageSize{100000.0f, 100000.0f};
  if (is_pdf_file(path) && !endless) {
    reset_overlay_state(state.ui);
    state.ui.windows.pending_pdf_drop = path;
  } else if (is_importable_file(path)) {
    push_action(state.ui.pending_actions, action::ImportFile{path.string()});
  } else if (is_picture_file(path)) {
    push_action(state.ui.pending_actions, action::InsertImageFile{path.string()});
  } else {
    actions::error_toast(state, std::string(tr("Nur Bilder (PNG, JPEG, GIF, WebP, BMP) und PDFs können eingefügt werden")));
  }
  state.window->request_redraw();
}

void recreate_surface(AppState& state) {
  gpu::Canvas& canvas = *state.canvas;
  auto surface = gpu::create_window_surface(canvas.gpu.instance, state.window->gpu_handles().native);
  if (!surface) fatal_graphics_error(state, surface.error());
  if (auto attached = gpu::attach_surface(canvas.gpu, std::move(surface).value()); !attached) {
    fatal_graphics_error(state, attached.error());
  }
  const auto [w, h] = state.window->inner_size();
  gpu::configure_canvas_surface(canvas, w, h, std::string(tr(no_adapter_message())));
}

}  // namespace

void AppHandler::resumed(platform::ActiveEventLoop& loop) {
  if (!state) {
    auto created = create_app(loop, trust);
    if (!created) {
      error = std::move(created).error();
      loop.exit();
      return;
    }
    state = std::move(created).value();
    return;
  }
  StepTimer timer(step_label(state->input.debug_fling, kStepEvent));
  if (!state->canvas->gpu.surface) recreate_surface(*state);
  state->window->request_redraw();
}

void AppHandler::window_event(platform::ActiveEventLoop& loop, platform::WindowId window,
                              platform::WindowEvent event) {
  if (!state) return;
  if (window != state->window->id()) return;
  if (auto* dropped = std::get_if<platform::DroppedFile>(&event)) {
    file_dropped(*state, dropped->path);
    return;
  }
  handle_window_event(*state, std::move(event), loop);
}

void AppHandler::suspended(platform::ActiveEventLoop&) {
  if (!state) return;
  StepTimer timer(step_label(state->input.debug_fling, kStepEvent));
  actions::finish_active_edit(*state);
  if (auto flushed = flush_autosave(*state->notebook.autosave); !flushed) {
    std::fprintf(stderr, "[Speichern] Fehler beim Wechsel in den Hintergrund: %s\n",
                 join_causes(flushed.error().messages).c_str());
  }
  gpu::drop_surface(state->canvas->gpu);
}

void AppHandler::raw_event(const SDL_Event& event) {
  if (state) take_window_input(*state, event);
}

void AppHandler::about_to_wait(platform::ActiveEventLoop& loop) {
  if (!state) return;
  StepTimer timer(step_label(state->input.debug_fling, kStepIdle));
  update_page_flags(*state);
  run_idle_tasks(*state, loop);
}

}  // namespace tavrin
