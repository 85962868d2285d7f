// The interface's own part of the application state, by concern: the geometry of the frame
// just drawn, the floating panels, the windows, the overlays on the canvas, the library view and
// the tool as chosen, each with the fields being typed there. Plain data, reached only on the UI
// thread; panels edit it in place and express every other change as an action.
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

  // The interface's copies of settings.
  std::vector<std::string> open_tabs;
  bool sidebar_right = false;
  uint8_t paper_theme = 0;
  uint8_t pattern_colour = 0;
  bool adapt_ink = true;
  PressureCurve pressure_curve;
  std::array<PenPreset, 7> pen_slots = kDefaultPenSlots;
  uint64_t active_pen = 0;
  std::array<Rgba, 4> highlighter_colors = kDefaultHighlighterColours;
  uint64_t active_highlighter = 0;
  std::array<Rgba, 5> text_colors = kDefaultTextColours;
  uint64_t active_text_color = 0;
  float eraser_radius_mm = 3.0f;
  std::vector<Rgb> saved_colors;
  bool touch_draw = false;
  bool math_assist = false;
  uint8_t language = 2;  // 0 German, 1 English, 2 the system's
  std::vector<StylusButton> stylus_buttons;  // in the order they were learned
  bool custom_storage = false;
};

// The eraser radius the interface works with: a stored value that is not finite is 3 mm, any
// other is held to 1 ... 15 mm.
float eraser_radius_in_use(float stored_mm);

// The interface's copies of the settings, as start-up makes them.
void load_ui_state_settings(UiState& ui, const UiSettings& settings);

// The settings rebuilt from the interface's copies: `base` with the members the interface holds
// replaced.
UiSettings settings_from_ui_state(const UiState& ui, const UiSettings& base);

// Writes the current pen colour and width into the active pen slot and the highlighter colour
// into its slot, where they differ.
void store_tool_settings_in_slots(UiState& ui);

}  // namespace tavrin
