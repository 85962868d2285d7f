// The interface's own part of the application state, by concern: the geometry of the frame
// just drawn, the floating panels, the windows, the overlays on the canvas, the library view and
// the tool as chosen, each with the fields being typed there. Plain data, reached only on the UI
// thread; panels edit it in place and express every other change as an action. The settings
// are not here: the interface reads the one UiSettings it is handed.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "interface/action.h"
#include "interface/library_view_state.h"
#include "interface/tool_choice.h"
#include "interface/ui_geometry.h"
#include "interface/ui_overlays.h"
#include "interface/ui_panels.h"
#include "interface/ui_windows.h"
#include "settings/ui_settings.h"

namespace tavrin {

struct UiState {
  // Actions queued by window events between frames; the next interface pass takes them.
  ActionList pending_actions;

  FrameGeometry frame;
  UiPanels panels;
  UiWindows windows;
  UiOverlays overlays;
  LibraryViewState library_view;
  ToolChoice tools;

  // The pass or an action arm changed a setting in place (a slot chosen, a colour, width or
  // eraser size edited, a colour saved): the frame writes ui.json once no widget holds the
  // pointer, so a slider drag is saved when it ends.
  bool settings_changed = false;
};

// The eraser radius the interface works with: a stored value that is not finite is 3 mm, any
// other is held to 1 ... 15 mm.
float eraser_radius_in_use(float stored_mm);

// Brings the members the interface works with into use: the active slot indices into their
// ranges, three further pen slots, and the eraser radius as eraser_radius_in_use gives it.
// Returns whether anything changed (start-up then saves the record).
bool keep_settings_usable(UiSettings& settings);

// The tool's pen, highlighter and text colours and the pen's width from the active slots, as
// start-up makes them.
void load_tool_choice(ToolChoice& tools, const UiSettings& settings);

// Writes the current pen colour and width into the active pen slot and the highlighter colour
// into its slot, where they differ; returns whether a slot changed. Run where the tool's colour
// or width changes.
bool store_tool_in_slots(const ToolChoice& tools, UiSettings& settings);

}  // namespace tavrin
