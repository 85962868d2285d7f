/*
 * Keeps the drawing style in step between two places: `ui.tools` remembers one colour and width
 * for pen and shape and another for the highlighter, while the live stroke holds just the style in
 * use. Choosing a tool copies from the first to the second; the setters pick the fields by the
 * current tool and write both.
 */
#include "interface/tool_style.h"

#include "base/floats.h"

namespace tavrin {
namespace {

bool uses_pen_fields(Tool tool) { return tool == Tool::Pen || tool == Tool::Shape; }

void load_width(LiveStroke* live, float width_mm) {
  if (live == nullptr) return;
  live->live_width_mm = width_mm;
  live->spline_style = live_smoothing(width_mm);
}

}  // namespace

OutlineParams live_smoothing(float width_mm) {
  // The thresholds grow with the width: 0.5 mm gives r = 2.5, so 1.25 and 3.75. At 0.02 mm r is
  // held at 0.25, which gives 0.15 and 0.375.
  const float r = fmax_nan(5.0f * width_mm, 0.25f);
  return OutlineParams{16, fmax_nan(0.5f * r, 0.15f), fmax_nan(1.5f * r, 0.35f)};
}

void select_tool(Tool tool, UiState& ui, LiveStroke* live) {
  ui.tools.tool = tool;
  if (live == nullptr) return;
  if (uses_pen_fields(tool)) {
    live->live_colour = ui.tools.pen_colour;
    live->live_line_style = ui.tools.line_style;
    load_width(live, ui.tools.pen_width_mm);
  } else if (tool == Tool::Highlighter) {
    live->live_colour = ui.tools.highlighter_colour;
    // `ui.tools.line_style` is left alone, so the pen gets its own style back when it is selected
    // again.
    live->live_line_style = LineStyle::Solid;
    load_width(live, ui.tools.highlighter_width_mm);
  }
}

void set_tool_colour(const Rgba& colour, UiState& ui, LiveStroke* live) {
  if (uses_pen_fields(ui.tools.tool)) {
    ui.tools.pen_colour = colour;
  } else if (ui.tools.tool == Tool::Highlighter) {
    ui.tools.highlighter_colour = colour;
  } else {
    // Leaves before the live colour is written, so the live stroke keeps the last drawing tool's
    // colour.
    return;
  }
  if (live != nullptr) live->live_colour = colour;
}

void set_tool_width(float width_mm, UiState& ui, LiveStroke* live) {
  if (uses_pen_fields(ui.tools.tool)) {
    ui.tools.pen_width_mm = width_mm;
  } else if (ui.tools.tool == Tool::Highlighter) {
    ui.tools.highlighter_width_mm = width_mm;
  } else {
    return;
  }
  load_width(live, width_mm);
}

void set_line_style(LineStyle style, UiState& ui, LiveStroke* live) {
  ui.tools.line_style = style;
  if (live != nullptr) live->live_line_style = ui.tools.tool == Tool::Highlighter ? LineStyle::Solid : style;
}

void select_pen_with_colour(const Rgba& colour, UiState& ui, LiveStroke* live) {
  ui.tools.tool = Tool::Pen;
  ui.tools.pen_colour = colour;
  if (live == nullptr) return;
  live->live_colour = colour;
  load_width(live, ui.tools.pen_width_mm);
}

Tool toggled_tool(Tool current, Tool key_tool) { return current == key_tool ? Tool::Pen : key_tool; }

Background next_background(Background background) {
  switch (background) {
    case Background::Blank: return Background::Grid5mm;
    case Background::Grid5mm: return Background::Lined;
    case Background::Lined: return Background::DotGrid;
    case Background::DotGrid: return Background::Blank;
  }
  // Reached only by a value outside the cases above.
  return Background::Blank;
}

}  // namespace tavrin
