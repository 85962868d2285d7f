#include "app/redraw.h"

#include <cstdio>

#include "app/actions.h"
#include "app/actions/effects.h"
#include "gpu/frame_render.h"
#include "gpu/gl.h"
#include "gpu_config.h"
#include "i18n.h"
#include "ui/frame.h"
#include "ui_toast.h"

namespace tavrin {
namespace {

// The tool settings the interface edits go back into the settings; saved once no widget holds
// the pointer (a slider drag is saved when it ends).
void settings_upkeep(AppState& state) {
  store_tool_settings_in_slots(state.ui);
  if (state.ui.pointer_held_by_ui) return;
  UiSettings rebuilt = settings_from_ui_state(state.ui, state.settings);
  if (rebuilt == state.settings) return;
  state.settings = std::move(rebuilt);
  Toast toast;
  const bool had = state.ui.toast.has_value();
  if (had) toast = *state.ui.toast;
  const Toast before = toast;
  save_ui_settings(state.settings, state.settings_path, toast, system_monotonic_clock().now());
  if (toast.shown_at != before.shown_at || toast.text != before.text) state.ui.toast = toast;
}

// Frames the interface asks for: the toast's fade, hover texts, windows being measured.
void schedule_interface_frames(AppState& state, Instant now) {
  bool now_wanted = toast_wants_frame(state.ui.toast, now, state.redraw_at);
  if (state.gui) {
    const float in = state.gui->next_frame_in();
    if (in > 0.0f && in < 0.02f) {
      now_wanted = true;
    } else if (in > 0.0f) {
      const Instant at = now + std::chrono::duration_cast<Instant::duration>(std::chrono::duration<float>(in));
      if (!state.redraw_at || at < *state.redraw_at) state.redraw_at = at;
    }
  }
  if (now_wanted) state.window->request_redraw();
}

// The interface's painting as the canvas frame draws it: over the canvas, into the frame's
// framebuffer.
class GuiPass final : public gpu::UiRenderer {
 public:
  explicit GuiPass(Gui* gui) : gui_(gui) {}
  void apply_texture_updates() override {}
  void apply_texture_frees() override {}
  void prepare() override {}
  bool has_primitives() const override { return gui_ != nullptr; }
  void draw(const gpu::SurfaceView& target) override {
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
    glViewport(0, 0, static_cast<GLsizei>(target.width), static_cast<GLsizei>(target.height));
    gui_->draw();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }

 private:
  Gui* gui_;
};

}  // namespace

void redraw(AppState& state, platform::ActiveEventLoop& loop) {
  gpu::Canvas& canvas = *state.canvas;
  const Instant now = system_monotonic_clock().now();

  // The interface pass; its actions run before the canvas is drawn.
  state.ui.endless = shows_endless_page(state.document);
  state.ui.continuous = state.manifest.layout == Layout::Continuous;
  state.gui->begin_frame(*state.window);
  const ui::FrameInputs inputs{state.document, actions::save_status(state), false, now};
  ActionList actions = ui::draw_ui(state.ui, inputs);
  state.gui->end_frame();
  state.gui->update_text_input(*state.window);
  ThumbnailRequests thumbnails;
  apply_actions(state, std::move(actions), thumbnails, loop);
  settings_upkeep(state);

  // The canvas shows the current page with its strokes as they stand after the actions.
  Page& page = state.document.current_page();
  // A running selection gesture follows the pointer once per frame.
  if (!state.selection.drag.is<SelectionDrag::Idle>()) apply_selection_transform(page, canvas, state.selection);
  if (page.geometry_dirty) canvas.sync_renderer_page(page);
  GuiPass gui(state.gui.get());
  switch (gpu::render_frame(canvas, &gui)) {
    case gpu::FrameResult::Reconfigure:
      gpu::configure_canvas_surface(canvas, canvas.view.surface_width, canvas.view.surface_height,
                                    std::string(tr(no_adapter_message())));
      canvas.sync_renderer_page(page);
      break;
    case gpu::FrameResult::Timeout: std::fputs("Surface present timeout\n", stderr); break;
    case gpu::FrameResult::Done: break;
  }
  schedule_interface_frames(state, now);
}

}  // namespace tavrin
