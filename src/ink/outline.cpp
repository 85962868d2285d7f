/*
 * Chooses how a stroke becomes render vertices. stroke_vertices sends shapes and finalized
 * patterned lines to their own tessellators and leaves the rest to stroke_outline, which fits
 * finalized points as they are and filters unfinished ones first. No state survives a call, so
 * equal input gives equal vertices.
 */
#include "ink/outline.h"

#include <cmath>

#include "base/floats.h"
#include "ink/tessellate.h"
#include "ink/pen_filter.h"
#include "ink/spline.h"
#include "ink/styled_outline.h"

namespace tavrin {

namespace {

constexpr float kTwoPi = 6.2831855f;

// The small dot of a single unfinished point: 9 centre/rim pairs.
std::vector<Vertex> unfinished_dot(const StrokePoint& p, const OutlineParams& params, const Rgba& color) {
  std::vector<Vertex> out;
  out.reserve(18);
  const float pc = clamp_f(p.p, 0.0f, 1.0f);
  // Pressure blends between the two half widths: with 1.25 and 3.75, a pressure of 0.5 gives a
  // radius of 2.5.
  const float r = params.min_half_width + (params.max_half_width - params.min_half_width) * pc;
  // The ninth pair repeats the first angle, a full turn later, to close the rim.
  for (int k = 0; k <= 8; ++k) {
    const float theta = (static_cast<float>(k) * 0.125f) * kTwoPi;
    out.push_back(Vertex{{p.x, p.y}, color});
    out.push_back(Vertex{{p.x + r * std::cos(theta), p.y + r * std::sin(theta)}, color});
  }
  return out;
}

}  // namespace

std::vector<Vertex> stroke_outline(std::span<const StrokePoint> points, const Rgba& color, bool finalized,
                                   float width) {
  if (points.empty()) return {};
  const OutlineParams params = outline_params(width);
  if (finalized) {
    const std::vector<std::size_t> corners = find_corners(points);
    const OutlineStrip strip = spline_fit(points, corners, params);
    return strip_to_vertices(strip, color);
  }
  if (points.size() == 1) return unfinished_dot(points[0], params, color);

  PenFilter filter;
  std::vector<PressurePoint> kept;
  kept.reserve(points.size());
  for (const StrokePoint& p : points) {
    const PressurePoint f = one_euro_filter(filter, p.x, p.y, p.p, p.t);
    if (!kept.empty()) {
      const float dx = f.x - kept.back().x;
      const float dy = f.y - kept.back().y;
      // Measured from the last kept point, so slow movement adds up: filtered x values 0, 0.6 and
      // 1.2 keep 0 and 1.2. The filter has already advanced for a dropped point.
      if (dx * dx + dy * dy < 1.0f) continue;
    }
    kept.push_back(PressurePoint{f.x, f.y, clamp_f(f.p, 0.0f, 1.0f)});
  }
  const OutlineStrip strip = spline_segments(kept, params);
  return strip_to_vertices(strip, color);
}

std::vector<Vertex> stroke_vertices(std::span<const StrokePoint> points, const RecognizedShape* shape,
                                    const StrokeLook& look) {
  if (shape) {
    return tessellate_stroke(*shape, look.color, look.line_style, look.fill_color, look.fill_style, look.width)
        .vertices;
  }
  // An unfinished dashed or dotted stroke fails this test and is drawn solid until it is
  // finalized.
  if (look.finalized && look.line_style != LineStyle::Solid) {
    const std::vector<std::size_t> corners = find_corners(points);
    const OutlineStrip strip =
        styled_outline(points, corners, outline_params(look.width), look.width, look.line_style);
    return strip_to_vertices(strip, look.color);
  }
  return stroke_outline(points, look.color, look.finalized, look.width);
}

}  // namespace tavrin
