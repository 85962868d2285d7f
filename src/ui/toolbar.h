// The tool bar: the column of square buttons that runs down one side of the window (notebooks,
// view-only mode, tools, the active tool's section, undo and redo, pages, the menu). It edits
// open flags and tool settings in place, pushes actions and reports the rectangles of the seven
// buttons that open panels.
#pragma once

#include <optional>
#include <string_view>

#include "ui/frame_inputs.h"
#include "ui/widgets.h"
#include "interface/action.h"
#include "interface/ui_state.h"

namespace tavrin::ui {

// The icon of a tool button.
struct ToolIcon {
  enum class Kind : uint8_t { Glyph, Label, Eraser, Marquee, Ruler, Disc };
  Kind kind = Kind::Glyph;
  std::string_view text;  // Glyph and Label
  float radius = 0.0f;    // Disc

  static ToolIcon glyph(std::string_view t) { return {Kind::Glyph, t, 0.0f}; }
  static ToolIcon label(std::string_view t) { return {Kind::Label, t, 0.0f}; }
  static ToolIcon eraser() { return {Kind::Eraser, {}, 0.0f}; }
  static ToolIcon marquee() { return {Kind::Marquee, {}, 0.0f}; }
  static ToolIcon ruler() { return {Kind::Ruler, {}, 0.0f}; }
  static ToolIcon disc(float r) { return {Kind::Disc, {}, r}; }
};

// One square button of `size`; disabled buttons sense hover only (for their hover text).
Response tool_button(const ToolIcon& icon, bool selected, bool enabled, const std::optional<Rgba>& colour_bar,
                     float size, std::string_view tooltip);

// The whole column, drawn into the current top-to-bottom layout whose width is the button size.
// Choosing a pen slot, a highlighter or a text colour sets the active one in `settings` and
// raises `ui.settings_changed`.
void top_toolbar(UiState& ui, UiSettings& settings, float button_size, ActionList& actions, ToolbarAnchors& anchors,
                 const FrameInputs& in);

// The text sizes of the "A−" and "A+" buttons.
std::optional<float> smaller_text_size(float current);
std::optional<float> larger_text_size(float current);

}  // namespace tavrin::ui
