// The math result label among the canvas overlays: the offered calculation followed by " =" in
// small grey type and its result in large white type, on a dark rounded plate beside the
// hand-drawn "=". It marks the suggestion shown and stores where a tap accepts it.
#pragma once

#include <string_view>

#include "editing/math_assist.h"
#include "interface/ui_state.h"
#include "model/document.h"

namespace tavrin::ui {

// The label size in pixels for a glyph height (page units) at a view scale.
float math_label_size(float scale, float glyph_height);

// One row: the expression with " =" at 0.7 s in grey, then the result at s in white.
void math_suggestion_row(float s, std::string_view expression, std::string_view result);

// Clears `shown`, then draws the label when it is on offer for the current page, both strokes
// of its "=" are still there and the notebook is not view-only.
void math_label_overlay(const UiState& ui, MathAssistState& math, const Document& doc);

}  // namespace tavrin::ui
