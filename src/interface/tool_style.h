// The current tool and the style it draws with: the interface keeps the pen and highlighter
// colours and widths, the live stroke takes the style of the tool that draws.
//
// Pen and Shape share the pen's fields, the Highlighter has its own; the other tools draw
// nothing and keep no style. `live` may be none (no canvas): then only the interface changes.
#pragma once

#include "ink/live_stroke.h"
#include "editing/tool.h"
#include "model/page_records.h"
#include "ink/pen_filter.h"
#include "ink/spline.h"
#include "ink/styled_outline.h"
#include "interface/ui_state.h"

namespace tavrin {

// The live stroke's smoothing for a line of `width_mm`: 16 samples, r = max(5 w, 0.25) and
// the thresholds max(0.5 r, 0.15) and max(1.5 r, 0.35).
OutlineParams live_smoothing(float width_mm);

// Makes the tool current and loads the drawing tools' style into the live stroke.
void select_tool(Tool tool, UiState& ui, LiveStroke* live);
// The current pen-like tool's colour; other tools keep theirs.
void set_tool_colour(const Rgba& colour, UiState& ui, LiveStroke* live);
// The current pen-like tool's width in millimetres; other tools keep theirs.
void set_tool_width(float width_mm, UiState& ui, LiveStroke* live);
// The pen's and shape's line style; the highlighter draws solid whatever is set.
void set_line_style(LineStyle style, UiState& ui, LiveStroke* live);

// The pen with a fixed colour (the colour keys): the pen's width is loaded, the live line
// style stays as it is.
void select_pen_with_colour(const Rgba& colour, UiState& ui, LiveStroke* live);

// The tool a tool key gives: the key's tool, or the pen when that tool is already current.
Tool toggled_tool(Tool current, Tool key_tool);

// The fixed colours of the colour keys.
inline constexpr Rgba kKeyBlack{0.12f, 0.12f, 0.14f, 1.0f};
inline constexpr Rgba kKeyBlue{0.15f, 0.35f, 0.85f, 1.0f};
inline constexpr Rgba kKeyRed{0.85f, 0.2f, 0.2f, 1.0f};

// The background key's order: Blank, Grid5mm, Lined, DotGrid, then Blank again.
Background next_background(Background background);

}  // namespace tavrin
