// Turning the live stroke into a stroke of the current page when the pen lifts.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "model/document.h"
#include "ink/live_stroke.h"
#include "model/manifest_records.h"
#include "editing/edit_outcome.h"
#include "editing/math_assist.h"
#include "editing/tool.h"
#include "model/ports.h"
#include "model/page_records.h"

namespace tavrin {

// The fields of the UI state that finishing a stroke reads.
struct StrokeSettings {
  Tool tool = Tool::Pen;
  float pen_width_mm = 0.5f;
  float highlighter_width_mm = 0.5f;
  uint8_t shape_fill_mode = 0;  // 0 none, 1 solid, 2 hatched, 3 cross-hatched
  bool continuous_layout = false;
};

// The line width (page units) of a shape stroke drawn with the tool.
float shape_stroke_width(const StrokeSettings& settings);

// The fill of a shape drawn in `colour`: none for the highlighter and the fill mode none; solid
// at alpha 0.18, hatched and cross-hatched at 0.55.
struct ShapeFill {
  std::optional<Rgba> color;
  FillStyle style = FillStyle::None;
};
ShapeFill shape_fill(const StrokeSettings& settings, const Rgba& colour);

// Builds the stroke from the live stroke (or from `shape`, the figure the pen-rest snap or the
// shape tool found), adds it to the current page with one undo entry and brings the renderer,
// the math assist, the manifest and the autosave queue up to date; the outcome asks for the
// title and a redraw. A line crossing the page's last line becomes an axis cross in that
// stroke's place, which asks for a redraw only. In the continuous layout a stroke reaching the
// last 20 % of the last page appends a page. The live stroke is empty afterwards. An empty live
// stroke still uses up a stroke id and asks for nothing.
EditOutcome finish_stroke(LiveStroke& live, Document& doc, NotebookManifest& manifest, const StrokeSettings& settings,
                          MathAssistState& math, ModelServices& services, std::optional<RecognizedShape> shape,
                          std::chrono::steady_clock::time_point now);

// The smoothing finish_stroke gives raw ink before simplifying it: interior pressures and
// positions become 1/4, 1/2, 1/4 blends of their neighbours; turns of more than 65 degrees keep
// their position. Fewer than three points stay as they are.
void smooth_ink_points(std::vector<StrokePoint>& points);

}  // namespace tavrin
