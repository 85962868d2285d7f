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
  // How far the line stands right of the box's edge, part of `width`: a display formula's line
  // centred on the wrap width, or a right-to-left paragraph's line moved to end where the
  // widest line of prose ends. 0 for other prose.
  float indent = 0.0f;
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

// The widest line without its centring, at least 0: what the lines need at the wrap width they
// were laid out at (exact while that width is of the order of the lines; on a vastly wider one
// the centring swallows a formula's own width).
float widest_unindented_line(const TextLayoutMetrics& layout);

// The width the box's lines need when nothing wraps: the widest line on an unbounded width, a
// display formula as wide as itself (not as its centring there would make it). Lays the box
// out twice, whatever its wrap width.
float unwrapped_width(const TextLayouter& layouter, TextBox box, bool typeset);

// The farthest a laid-out text box reaches that the canvas draws as text (page units): 500
// times the widest page, far beyond any text written or pasted (a line of 100000 characters at
// 40 units is 2 million wide), and well below where float positions lose whole units.
inline constexpr float kMaxTextBoxExtent = 1.0e7f;

// Whether a laid-out box can be drawn as text: its extent (text_box_extent) is finite and at
// most kMaxTextBoxExtent either way. A box that is not is shown as a plain placeholder.
bool text_box_drawable(const TextBox& box, const TextLayoutMetrics& layout);

}  // namespace tavrin
