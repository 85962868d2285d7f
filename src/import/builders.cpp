/*
 * Turns plain import data into StrokeData records for ink, filled outlines, text boxes and
 * pictures. The filled outline is built as ink first and then given a polygon, while
 * pressures_from_widths prepares the width and pressure list that the ink builder takes. Text is
 * laid out, and if needed shrunk and laid out again, before its four corner samples are computed.
 * The functions share no state, and those for ink and text replace or drop non-finite coordinates.
 */
#include "import/builders.h"

#include <algorithm>
#include <cmath>

namespace tavrin {
namespace {

float widest(const TextLayoutMetrics& layout) {
  float w = 0.0f;
  for (const TextLineMetrics& line : layout.lines) w = std::fmax(w, line.width);
  return w;
}

}  // namespace

StrokeData build_import_stroke(uint64_t id, Rgba color, bool highlighter, std::span<const Vec2> points, float width,
                               std::span<const float> pressures) {
  StrokeData s;
  s.id = id;
  s.color = color;
  // A highlighter that is already translucent keeps its alpha: 0.5 stays 0.5, while 1.0 becomes
  // 0.35.
  s.color[3] = highlighter ? (color[3] >= 0.99f ? 0.35f : color[3]) : 1.0f;
  s.tool = highlighter ? StrokeTool::Highlighter : StrokeTool::Pen;
  s.width = std::isfinite(width) && width > 0.0f ? width : 5.0f;
  const size_t n = std::min(points.size(), pressures.size());
  s.samples.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    const Vec2 p = points[i];
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
    const float pr = pressures[i];
    const float pressure = std::isfinite(pr) ? std::clamp(pr, 0.0f, 1.0f) : 0.5f;
    // The time follows the number of samples kept, not i, so a dropped point leaves no gap; the
    // third kept sample is at 0.01 s.
    s.samples.push_back({p.x, p.y, pressure, 0.005 * static_cast<double>(s.samples.size())});
  }
  return s;
}

StrokeData build_import_filled_stroke(uint64_t id, Rgba color, bool highlighter, std::span<const Vec2> points,
                                      float width, Rgba fill) {
  const std::vector<float> pressures(points.size(), 1.0f);
  StrokeData s = build_import_stroke(id, color, highlighter, points, width, pressures);
  s.fill_color = fill;
  s.fill_style = FillStyle::Solid;
  if (s.samples.size() < 3) return s;  // the fill is kept, though nothing is enclosed to draw it
  PolygonShape polygon;
  polygon.vertices.reserve(s.samples.size());
  for (const SampleData& d : s.samples) polygon.vertices.push_back({d.x, d.y});
  // A closing point that repeats the first adds nothing to the polygon's own closing edge.
  if (polygon.vertices.size() > 3 && polygon.vertices.front() == polygon.vertices.back()) polygon.vertices.pop_back();
  // Only the polygon loses a repeated closing point; the samples keep it. The size test above
  // makes sure that at least three vertices remain.
  s.shape = RecognizedShape(std::move(polygon));
  return s;
}

WidthPressures pressures_from_widths(std::span<const float> widths) {
  // Starting at zero means negative widths never win, and an empty list still gives a positive
  // base width through the 0.01 floor.
  float m = 0.0f;
  for (const float w : widths) {
    if (std::isfinite(w)) m = std::max(m, w);
  }
  WidthPressures out;
  out.width = std::max(m, 0.01f) / 1.5f;
  out.pressures.reserve(widths.size());
  for (const float w : widths) {
    // With a widest point of 3 the base is 2, so widths 3, 2 and 1 give pressures 1, 0.5 and 0.
    const float p = w / out.width - 0.5f;
    out.pressures.push_back(std::isfinite(p) ? std::clamp(p, 0.0f, 1.0f) : 0.5f);
  }
  return out;
}

StrokeData build_import_text_stroke(const TextLayouter& layouter, uint64_t id, std::string text, FontFamily font,
                                    std::array<float, 4> axes, float font_size, float x, float y, float wrap_width,
                                    bool fixed_width, Rgba color) {
  const bool math = font != FontFamily::Mono;
  // Written as a negated comparison so that NaN, for which every comparison is false, also takes
  // the default.
  if (!(font_size > 0.0f) || !std::isfinite(font_size)) font_size = kDefaultImportFontSize;
  font_size = std::clamp(font_size, kMinImportFontSize, kMaxImportFontSize);
  // Must come before the clamp, which would turn infinity into an ordinary finite limit. A NaN
  // passes through the clamp but is overwritten in the loop, as the width is then free.
  if (!std::isfinite(wrap_width)) fixed_width = false;
  wrap_width = std::clamp(wrap_width, 0.0f, kMaxTextBoxExtent / 2);
  if (!std::all_of(axes.begin(), axes.end(), [](float a) { return std::isfinite(a); })) axes = {1, 0, 0, 1};
  if (!std::isfinite(x)) x = 0.0f;
  if (!std::isfinite(y)) y = 0.0f;

  TextBox box{std::move(text), font_size, font, wrap_width};
  TextLayoutMetrics layout;
  // Text grows with its size: a box beyond the bounds fits at the size scaled down by the
  // factor it is over, halved against rounding; a second try settles what the first left.
  for (int attempt = 0;; ++attempt) {
    // Measured again in each round, because the unwrapped width changes with the font size.
    if (!fixed_width) box.wrap_width = unwrapped_width(layouter, box, math) + box.size;
    layout = layouter.layout_text_box(box, math);
    if (text_box_drawable(box, layout) || attempt == 2) break;
    const Vec2 e = text_box_extent(box, layout);
    const float over = std::fmax(std::fabs(e.x), std::fabs(e.y)) / kMaxTextBoxExtent;
    // Only a box that is too large is helped by a smaller font; for other reasons the loop ends
    // with the current layout.
    if (!(over > 1.0f) || !std::isfinite(over)) break;
    // At size 100 and four times over the bound, the next size is 100 / 4 * 0.5 = 12.5.
    const float smaller = std::fmax(box.size / over * 0.5f, kMinImportFontSize);
    // At the minimum size nothing smaller is left, so another round would only repeat the same
    // layout.
    if (!(smaller < box.size)) break;
    box.size = smaller;
  }
  // Covers the widest line even where it exceeds the wrap width, and is at least one font size, so
  // an empty text still has a box.
  const float w = std::fmax(std::fmax(box.wrap_width, box.size), widest(layout));
  const float h = layout.lines.empty() ? layout.line_height : layout.lines.back().top + layout.lines.back().height;
  StrokeData s;
  s.id = id;
  s.color = color;
  s.color[3] = 1.0f;
  s.width = 0.0f;
  s.typeset = true;
  const auto corners = [&](std::array<float, 4> a) {
    const auto [a0, a1, a2, a3] = a;
    return std::vector<SampleData>{
        {x, y, 1.0f, 0.0},
        {x + a0 * w, y + a1 * w, 1.0f, 0.0},
        {x + a0 * w + a2 * h, y + a1 * w + a3 * h, 1.0f, 0.0},
        {x + a2 * h, y + a3 * h, 1.0f, 0.0},
    };
  };
  // The corners run from the origin along the width, to the opposite corner, then to the end of
  // the height. Upright axes give (x, y), (x + w, y), (x + w, y + h), (x, y + h).
  s.samples = corners(axes);
  // Axes so large that a corner leaves the numbers stand the box upright.
  if (!std::all_of(s.samples.begin(), s.samples.end(),
                   [](const SampleData& d) { return std::isfinite(d.x) && std::isfinite(d.y); })) {
    s.samples = corners({1, 0, 0, 1});
  }
  // Moved last, since the box's wrap width and size are read above.
  s.text = std::move(box);
  return s;
}

StrokeData picture_stroke(uint64_t id, std::string asset, std::array<Vec2, 4> corners) {
  StrokeData s;
  s.id = id;
  s.color = {1.0f, 1.0f, 1.0f, 1.0f};
  s.width = 0.0f;
  for (const Vec2& c : corners) s.samples.push_back({c.x, c.y, 1.0f, 0.0});
  s.image = std::move(asset);
  return s;
}

}  // namespace tavrin
