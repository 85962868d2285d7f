// Going to another page of the open notebook from the shell: the canvas as the storage layer's
// page navigation, and the page switch that the pointer's page-under-the-pointer rule and the
// frame's page-follow rule use. UI thread only.
#pragma once

#include <cstddef>

#include "app/app_state.h"
#include "editing/pointer_page.h"
#include "editing/notebook_edits.h"

namespace tavrin {

class CanvasPageNavigation final : public PageNavigation {
 public:
  explicit CanvasPageNavigation(AppState& state) : state_(state) {}
  void sync_renderer_page(Page& page) override;
  void set_hidden_stroke(std::optional<uint64_t> stroke_id) override;
  CanvasView& canvas_view() override;
  void update_camera() override;
  void move_ruler(Vec2 offset) override;
  void clear_selection() override;

 private:
  AppState& state_;
};

class AppPageSwitcher final : public PageSwitcher {
 public:
  explicit AppPageSwitcher(AppState& state) : state_(state) {}
  void go_to_page(size_t index, bool keep_view) override;

 private:
  AppState& state_;
};

// Makes the page at `index` current (see the storage layer's go_to_page); nothing without an
// autosave, which start-up always creates.
void go_to_page(AppState& state, size_t index, bool keep_view);

// In the continuous layout: the page under the window point (pixels) becomes current.
void update_pointer_hover(AppState& state, float x_px, float y_px);

}  // namespace tavrin
