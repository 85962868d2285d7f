/*
 * Checks how a tool's stored style gets from the interface state to the stroke about to be drawn.
 * UiState keeps separate colours and widths for pen and highlighter, while LiveStroke holds the
 * one style in use. Choosing a drawing tool copies its fields across, and changing a style writes
 * to the current tool's fields and to the live stroke. The live stroke is passed by pointer and
 * may be absent. The choices made by tool, colour and background keys are checked as well.
 */
#include "interface/tool_style.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

constexpr Rgba kGreen{0.1f, 0.8f, 0.2f, 1.0f};

TEST(ToolStyle, SelectToolLoadsTheDrawingToolsStyle) {
  UiState ui;
  ui.tools.pen_colour = kGreen;
  ui.tools.pen_width_mm = 0.5f;
  ui.tools.line_style = LineStyle::Dashed;
  ui.tools.highlighter_width_mm = 6.0f;
  LiveStroke live;

  // A shape has no colour or width of its own here: it is drawn with the pen's.
  select_tool(Tool::Shape, ui, &live);
  EXPECT_EQ(live.live_colour, kGreen);
  EXPECT_EQ(live.live_line_style, LineStyle::Dashed);
  // The last two values follow the width: 0.5 mm × 2.5 = 1.25 and 0.5 × 7.5 = 3.75. The
  // highlighter's 6 mm below give 15 and 45.
  EXPECT_EQ(live.spline_style, (OutlineParams{16, 1.25f, 3.75f}));

  select_tool(Tool::Highlighter, ui, &live);
  EXPECT_EQ(live.live_colour, ui.tools.highlighter_colour);
  EXPECT_EQ(live.live_line_style, LineStyle::Solid);
  EXPECT_EQ(live.live_width_mm, 6.0f);
  EXPECT_EQ(live.spline_style, (OutlineParams{16, 15.0f, 45.0f}));

  // Tools that draw nothing leave the live stroke as it was.
  select_tool(Tool::Eraser, ui, &live);
  EXPECT_EQ(ui.tools.tool, Tool::Eraser);
  EXPECT_EQ(live.live_width_mm, 6.0f);
}

TEST(ToolStyle, SmoothingHasFloorsForThinLines) {
  // A width of 0.01 would give 0.025 and 0.075 by the usual factors; the floors of 0.15 and 0.375
  // hold instead.
  EXPECT_EQ(live_smoothing(0.0f), (OutlineParams{16, 0.15f, 0.375f}));
  EXPECT_EQ(live_smoothing(0.01f), (OutlineParams{16, 0.15f, 0.375f}));
}

TEST(ToolStyle, SetWidthWithTheEraserChangesNothing) {
  UiState ui;
  ui.tools.tool = Tool::Eraser;
  const float pen = ui.tools.pen_width_mm;
  const float highlighter = ui.tools.highlighter_width_mm;
  LiveStroke live;
  const float live_width = live.live_width_mm;
  set_tool_width(2.0f, ui, &live);
  set_tool_colour(kGreen, ui, &live);
  EXPECT_EQ(ui.tools.pen_width_mm, pen);
  EXPECT_EQ(ui.tools.highlighter_width_mm, highlighter);
  EXPECT_EQ(live.live_width_mm, live_width);
  // The colour call has to be ignored too, not only the width.
  EXPECT_NE(live.live_colour, kGreen);
}

TEST(ToolStyle, StyleGoesToTheCurrentToolsFields) {
  UiState ui;
  LiveStroke live;
  ui.tools.tool = Tool::Highlighter;
  set_tool_colour(kGreen, ui, &live);
  set_tool_width(8.0f, ui, &live);
  EXPECT_EQ(ui.tools.highlighter_colour, kGreen);
  EXPECT_EQ(ui.tools.highlighter_width_mm, 8.0f);
  EXPECT_NE(ui.tools.pen_colour, kGreen);
  set_line_style(LineStyle::Dotted, ui, &live);
  // The choice is stored although the highlighter doesn't use it, so it is there for the tools
  // that do.
  EXPECT_EQ(ui.tools.line_style, LineStyle::Dotted);
  EXPECT_EQ(live.live_line_style, LineStyle::Solid);  // the highlighter draws solid

  ui.tools.tool = Tool::Pen;
  set_tool_width(1.0f, ui, nullptr);  // no canvas: only the interface changes
  EXPECT_EQ(ui.tools.pen_width_mm, 1.0f);
}

TEST(ToolStyle, ToolKeysToggleBackToThePen) {
  EXPECT_EQ(toggled_tool(Tool::Pen, Tool::Eraser), Tool::Eraser);
  // The key of the tool already in use leads to the pen, whichever tool came before.
  EXPECT_EQ(toggled_tool(Tool::Eraser, Tool::Eraser), Tool::Pen);
  EXPECT_EQ(toggled_tool(Tool::Select, Tool::Text), Tool::Text);
}

TEST(ToolStyle, ColourKeysChooseThePenAndKeepTheLineStyle) {
  UiState ui;
  ui.tools.tool = Tool::Eraser;
  ui.tools.pen_width_mm = 0.7f;
  LiveStroke live;
  // Dotted is set on the live stroke alone. The colour key loads the pen's colour and width into
  // it but must leave this line style.
  live.live_line_style = LineStyle::Dotted;
  select_pen_with_colour(kKeyRed, ui, &live);
  EXPECT_EQ(ui.tools.tool, Tool::Pen);
  EXPECT_EQ(ui.tools.pen_colour, kKeyRed);
  EXPECT_EQ(live.live_colour, kKeyRed);
  EXPECT_EQ(live.live_width_mm, 0.7f);
  EXPECT_EQ(live.live_line_style, LineStyle::Dotted);
}

TEST(ToolStyle, BackgroundKeyOrder) {
  EXPECT_EQ(next_background(Background::Blank), Background::Grid5mm);
  EXPECT_EQ(next_background(Background::Grid5mm), Background::Lined);
  EXPECT_EQ(next_background(Background::Lined), Background::DotGrid);
  EXPECT_EQ(next_background(Background::DotGrid), Background::Blank);
}

}  // namespace
}  // namespace tavrin
