#include "model/text_layout.h"

#include <cmath>

namespace tavrin {

Vec2 text_box_extent(const TextBox& box, const TextLayoutMetrics& layout) {
  float w = std::fmax(box.size, box.wrap_width);
  for (const TextLineMetrics& line : layout.lines) w = std::fmax(w, line.width);
  const float h = layout.lines.empty() ? layout.line_height : layout.lines.back().top + layout.lines.back().height;
  return Vec2{w, h};
}

float widest_unindented_line(const TextLayoutMetrics& layout) {
  float w = 0.0f;
  for (const TextLineMetrics& line : layout.lines) w = std::fmax(w, line.width - line.indent);
  return w;
}

float unwrapped_width(const TextLayouter& layouter, TextBox box, bool typeset) {
  // The largest finite float below 2^127: nothing wraps at this width. Lines centred on it say
  // nothing of their own width; the prose does.
  box.wrap_width = 8.5070587e37f;
  float prose = 0.0f;
  for (const TextLineMetrics& line : layouter.layout_text_box(box, typeset).lines) {
    if (!(line.indent > 0.0f)) prose = std::fmax(prose, line.width);
  }
  // On the prose's width nothing wraps either, and the formulas are measured at their scale.
  box.wrap_width = prose + std::fmax(box.size, 0.0f);
  return std::fmax(prose, widest_unindented_line(layouter.layout_text_box(box, typeset)));
}

bool text_box_drawable(const TextBox& box, const TextLayoutMetrics& layout) {
  const Vec2 e = text_box_extent(box, layout);
  return std::fabs(e.x) <= kMaxTextBoxExtent && std::fabs(e.y) <= kMaxTextBoxExtent;
}

}  // namespace tavrin
