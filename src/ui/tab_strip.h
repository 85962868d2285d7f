// The two floating areas' contents that frame the canvas: the strip of notebook tabs along the
// top and the scrolling column in which the tool bar draws its buttons.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "ui/frame_inputs.h"
#include "interface/action.h"
#include "interface/ui_state.h"

namespace tavrin::ui {

struct TabRecord {
  std::string dir_name;
  std::string title;
  bool active = false;
};

// The tabs in order and the "+" button; a click opens a tab's notebook, the close button or a
// middle click closes its tab, "+" raises `manage`.
// A tab whose title holds characters the atlas in use lacks, but the next one will hold, waits
// for that atlas (glyphs_pending) rather than show boxes.
void tab_strip(float width, const std::vector<TabRecord>& tabs, ActionList& actions, bool& manage,
               std::chrono::steady_clock::time_point now);

// The tool bar's container: exactly `height` high, scrolling vertically when the bar is longer,
// `button_size` wide with its items centred.
void tool_bar_column(float height, float button_size, UiState& ui, UiSettings& settings, ActionList& actions,
                     ToolbarAnchors& anchors,
                     const FrameInputs& in);

}  // namespace tavrin::ui
