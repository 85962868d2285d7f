// What the page model asks of text layout: the measured lines of a text box, and the box's size
// worked out from them. The layout itself lives above the model; the model reads it through
// TextLayouter, so stored boxes can be built into strokes on any thread and in tests.
#pragma once

#include <vector>

#include "model/page_records.h"

namespace tavrin {

// What page-model code reads of a laid-out text box (page units).
struct TextLineMetrics {
  float width = 0.0f;
  float top = 0.0f;
  float height = 0.0f;
};
struct TextLayoutMetrics {
  std::vector<TextLineMetrics> lines;
  float ascent = 0.0f;
  float line_height = 0.0f;  // ascender + descender + line gap; the height without lines
};

// Text layout: lays out a box's content with its font, size and wrap width; `typeset` says
// whether LaTeX mathematics is typeset (the canvas sets it exactly for the Sans font).
class TextLayouter {
 public:
  virtual ~TextLayouter() = default;
  virtual TextLayoutMetrics layout_text_box(const TextBox& box, bool typeset) const = 0;
};

// The size of a laid-out box: width = the largest of `size`, `wrap_width` and the line widths;
// height = the bottom of the last line, or the one-line height when there are no lines.
Vec2 text_box_extent(const TextBox& box, const TextLayoutMetrics& layout);

}  // namespace tavrin
