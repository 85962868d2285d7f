/*
 * Cuts a stroke into the drawn pieces of its dash pattern and joins their outlines into one
 * triangle strip. A Solid stroke goes straight to spline_fit; otherwise width and style give the
 * phase lengths, a walk along the polyline gives the pieces, and spline_fit outlines them one by
 * one. The functions share no state.
 */
#include "ink/styled_outline.h"

#include <cmath>

#include "base/floats.h"
#include "geometry/limits.h"

namespace tavrin {

namespace {

// Segments and remainders no longer than this are passed over.
constexpr float kMinWalk = 0.0001f;

float distance(const StrokePoint& a, const StrokePoint& b) {
  const float dx = b.x - a.x;
  const float dy = b.y - a.y;
  return std::sqrt(dx * dx + dy * dy);
}

StrokePoint lerp(const StrokePoint& a, const StrokePoint& b, float f) {
  return StrokePoint{a.x + f * (b.x - a.x), a.y + f * (b.y - a.y), a.t + static_cast<double>(f) * (b.t - a.t),
                     a.p + f * (b.p - a.p)};
}

}  // namespace

DashPattern dash_pattern(float width, LineStyle style) {
  const float k = fmax_nan(width, 2.0f);
  if (style == LineStyle::Dotted) {
    // The bounds decide for thin lines: width 2 gives 0.7 and 5.6, raised to 1 and 12, while width
    // 10 keeps its 3.5 and 28.
    return DashPattern{fmin_nan(6.0f, fmax_nan(1.0f, 0.35f * k)), fmin_nan(70.0f, fmax_nan(12.0f, 2.8f * k))};
  }
  return DashPattern{fmin_nan(120.0f, fmax_nan(18.0f, 4.5f * k)), fmin_nan(80.0f, fmax_nan(12.0f, 3.0f * k))};
}

std::vector<std::vector<StrokePoint>> dash_pieces(std::span<const StrokePoint> points, DashPattern pattern) {
  std::vector<std::vector<StrokePoint>> pieces;
  if (points.size() <= 1) {
    pieces.emplace_back(points.begin(), points.end());
    return pieces;
  }
  bool drawing = true;
  std::vector<StrokePoint> piece{points[0]};
  float remaining = pattern.dash;
  std::size_t phases = 0;
  StrokePoint a = points[0];
  for (std::size_t i = 1; i < points.size() && phases < kMaxDashPhases; ++i) {
    const StrokePoint& b = points[i];
    // With dash 18 and gap 12, a first segment of 50 units splits at 18, 30 and 48; its last 2
    // units leave 10 of the gap for the next segment.
    while (phases < kMaxDashPhases) {
      const float w = distance(a, b);
      if (!(w > kMinWalk)) break;  // nothing (left) of this segment; NaN passes over too
      if (w < remaining) {
        if (drawing) piece.push_back(b);
        remaining -= w;
        break;
      }
      const StrokePoint split = lerp(a, b, clamp_f(remaining / w, 0.0f, 1.0f));
      if (drawing) {
        piece.push_back(split);
        pieces.push_back(std::move(piece));
        piece.clear();
        remaining = pattern.gap;
      } else {
        piece.assign(1, split);
        remaining = pattern.dash;
      }
      drawing = !drawing;
      ++phases;
      a = split;
    }
    a = b;
  }
  // A lone point would come out of spline_fit as a disc, so a dash that has only just begun is
  // dropped.
  if (drawing && piece.size() >= 2) pieces.push_back(std::move(piece));
  if (pieces.empty()) pieces.push_back({points[0], points[1]});
  return pieces;
}

OutlineStrip styled_outline(std::span<const StrokePoint> points, std::span<const std::size_t> corners,
                            const OutlineParams& params, float width, LineStyle style) {
  if (style == LineStyle::Solid) return spline_fit(points, corners, params);
  OutlineStrip out;
  for (const std::vector<StrokePoint>& piece : dash_pieces(points, dash_pattern(width, style))) {
    // Corner indices count in the whole stroke, not in a piece, so none are passed.
    const OutlineStrip strip = spline_fit(piece, {}, params);
    if (strip.empty()) continue;
    // Repeating the last and the first position makes triangles without area, so nothing shows in
    // the gap.
    if (!out.empty()) {
      const Vec2 last = out.back();
      out.push_back(last);
      out.push_back(strip.front());
    }
    out.insert(out.end(), strip.begin(), strip.end());
  }
  return out;
}

}  // namespace tavrin
