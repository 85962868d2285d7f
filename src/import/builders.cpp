#include "import/builders.h"

#include <algorithm>
#include <cmath>

namespace tavrin {
namespace {

// The largest finite float below 2^127: nothing wraps at this width.
constexpr float kNoWrap = 8.5070587e37f;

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
  s.shape = RecognizedShape(std::move(polygon));
  return s;
}

WidthPressures pressures_from_widths(std::span<const float> widths) {
  float m = 0.0f;
  for (const float w : widths) {
    if (std::isfinite(w)) m = std::max(m, w);
  }
  WidthPressures out;
  out.width = std::max(m, 0.01f) / 1.5f;
  out.pressures.reserve(widths.size());
  for (const float w : widths) {
    const float p = w / out.width - 0.5f;
    out.pressures.push_back(std::isfinite(p) ? std::clamp(p, 0.0f, 1.0f) : 0.5f);
  }
  return out;
}

StrokeData build_import_text_stroke(const TextLayouter& layouter, uint64_t id, std::string text, FontFamily font,
                                    std::array<float, 4> axes, float font_size, float x, float y, float wrap_width,
                                    bool fixed_width, Rgba color) {
  const bool math = font != FontFamily::Mono;
  TextBox box{std::move(text), font_size, font, kNoWrap};
  if (!fixed_width) {
    box.wrap_width = widest(layouter.layout_text_box(box, math)) + font_size;
  } else {
    box.wrap_width = wrap_width;
  }
  const TextLayoutMetrics layout = layouter.layout_text_box(box, math);
  const float w = std::fmax(std::fmax(box.wrap_width, font_size), widest(layout));
  const float h = layout.lines.empty() ? layout.line_height : layout.lines.back().top + layout.lines.back().height;
  StrokeData s;
  s.id = id;
  s.color = color;
  s.color[3] = 1.0f;
  s.width = 0.0f;
  s.typeset = true;
  const auto [a0, a1, a2, a3] = axes;
  s.samples = {
      {x, y, 1.0f, 0.0},
      {x + a0 * w, y + a1 * w, 1.0f, 0.0},
      {x + a0 * w + a2 * h, y + a1 * w + a3 * h, 1.0f, 0.0},
      {x + a2 * h, y + a3 * h, 1.0f, 0.0},
  };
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
