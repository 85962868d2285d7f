// The interface pass of one frame: overlays, the tool bar column, the tab strip, at most one
// tool panel, the stamps, further-functions and pages panels, the windows, the toast and the
// warnings, in this order. Returns the frame's actions: those queued between frames first,
// then what the pass pushed, in drawing order.
#pragma once

#include <functional>

#include "ui/frame_inputs.h"
#include "ui/windows.h"
#include "interface/action.h"
#include "interface/ui_state.h"

namespace tavrin::ui {

// Bodies of other modules that the pass hosts; a missing one is not drawn.
struct FrameBodies {
  std::function<void(UiState&, ActionList&, const FrameInputs&)> overlays;
  std::function<void(UiState&, ActionList&, bool& close_request)> stamps_panel;
  std::function<void(UiState&, ActionList&, const FrameInputs&)> more_popover;
  std::function<void(UiState&, ActionList&, const FrameInputs&)> pages_panel;
  WindowBodies windows;
};

// Needs a toolkit frame in progress (between NewFrame and Render). The pass reads the settings
// and edits the few the tool bar and tool panels change in place (the active slots, the text
// colours, the saved colours, the eraser size), raising `ui.settings_changed` for each.
ActionList draw_ui(UiState& ui, UiSettings& settings, const FrameInputs& in, const FrameBodies& bodies = {});

}  // namespace tavrin::ui
