/*
 * Builds the triangle strip of a recognized shape: an optional fill, then the outline.
 * tessellate_stroke takes points and outline from shape_geometry, replaces the outline for dashed
 * and dotted styles, and asks fill_polygon for the area to fill. solid_fill turns that polygon
 * into a fan; hatch_fill chains the bars of hatch_bars, which runs hatch_at once per angle. An
 * empty polygon gives an empty fill, so open shapes keep just their outline.
 */
#include "ink/tessellate.h"

#include <algorithm>
#include <cmath>

#include "base/floats.h"
#include "geometry/limits.h"
#include "geometry/vec_math.h"
#include "ink/pen_filter.h"
#include "ink/spline.h"
#include "ink/styled_outline.h"

namespace tavrin {

using namespace vecmath;

namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr float kQuarterPi = 0.78539816f;

// 48 points of an ellipse with semi-axes rx, ry turned by `rotation` about `center`.
std::vector<Vec2> ellipse_ring(Vec2 center, float rx, float ry, float rotation) {
  std::vector<Vec2> out;
  out.reserve(48);
  const float cr = std::cos(rotation);
  const float sr = std::sin(rotation);
  for (int k = 0; k < 48; ++k) {
    // k stops at 47, so the first point is not repeated; the fills close the ring themselves with
    // an index modulo its size.
    const float theta = (static_cast<float>(k) / 48.0f) * kTwoPi;
    const float x = rx * std::cos(theta);
    const float y = ry * std::sin(theta);
    out.push_back(Vec2{x * cr - y * sr + center.x, x * sr + y * cr + center.y});
  }
  return out;
}

// A fan around the polygon's mean point: c, P0, c, P1, …, c, P0.
std::vector<Vertex> solid_fill(const std::vector<Vec2>& poly, const Rgba& fill) {
  std::vector<Vertex> out;
  const std::size_t m = poly.size();
  if (m < 3) return out;
  float sx = 0.0f;
  float sy = 0.0f;
  for (const Vec2& p : poly) {
    sx += p.x;
    sy += p.y;
  }
  const Vec2 c{sx / static_cast<float>(m), sy / static_cast<float>(m)};
  out.reserve(2 * (m + 1));
  // i runs to m inclusive so that P0 comes round again and closes the fan: 4 corners give 10
  // vertices. Every second triangle holds c twice and has no area.
  for (std::size_t i = 0; i <= m; ++i) {
    const Vec2& q = poly[i % m];
    out.push_back(Vertex{{c.x, c.y}, fill});
    out.push_back(Vertex{{q.x, q.y}, fill});
  }
  return out;
}

// Hatch bars at one angle, each as its corners start low, start high, end high, end low.
void hatch_at(std::vector<std::array<Vec2, 4>>& out, const std::vector<Vec2>& poly, float angle, float spacing,
              float lw) {
  const float c = std::cos(angle);
  const float s = std::sin(angle);
  const std::size_t m = poly.size();
  std::vector<float> rx(m), ry(m);
  float ymin = INFINITY;
  float ymax = -INFINITY;
  for (std::size_t i = 0; i < m; ++i) {
    // Turning the polygon by −angle makes the hatch lines horizontal: rx runs along a line, ry
    // across the lines. S and E below are turned back.
    rx[i] = c * poly[i].x + s * poly[i].y;
    ry[i] = c * poly[i].y - s * poly[i].x;
    ymin = fmin_nan(ymin, ry[i]);
    ymax = fmax_nan(ymax, ry[i]);
  }
  if (!std::isfinite(ymin) || !std::isfinite(ymax) || ymax - ymin < 2.0f) return;

  std::vector<float> crossings;
  // Lines start half a spacing inside: an extent of 100 at spacing 24 gets them at 12, 36, 60 and
  // 84, an extent of 12 gets none. The line cap also ends the loop when h is too large for the
  // added spacing to change it.
  float h = ymin + spacing / 2.0f;
  for (std::size_t line = 0; line < kMaxHatchLinesPerAngle && h < ymax; ++line, h += spacing) {
    crossings.clear();
    for (std::size_t i = 1; i <= m; ++i) {
      const std::size_t a = i - 1;
      const std::size_t b = i % m;
      // Half-open, so a corner on the line counts once where the outline passes through, and twice
      // or not at all at a tip, which keeps the crossings paired. A level edge never matches, so
      // the divisor below is not zero.
      if ((ry[a] <= h && h < ry[b]) || (ry[b] <= h && h < ry[a])) {
        crossings.push_back(rx[a] + (h - ry[a]) / (ry[b] - ry[a]) * (rx[b] - rx[a]));
      }
    }
    // std::sort needs a consistent order, which plain < does not give once a NaN is among the
    // values.
    std::sort(crossings.begin(), crossings.end(), [](float x, float y) { return total_less(x, y); });
    // Crossings alternate between entering and leaving, so a concave outline can get several
    // separate bars on one line.
    for (std::size_t k = 0; k + 1 < crossings.size(); k += 2) {
      const Vec2 S{c * crossings[k] - s * h, s * crossings[k] + c * h};
      const Vec2 E{c * crossings[k + 1] - s * h, s * crossings[k + 1] + c * h};
      const Vec2 u = unit(E - S);
      if (u.x == 0.0f && u.y == 0.0f) continue;  // zero length (or not finite)
      // lw is half the bar's thickness, since n is applied to both sides.
      const Vec2 n{-u.y * lw, u.x * lw};
      out.push_back({S - n, S + n, E + n, E - n});
    }
  }
}

// The bars as chained quads of one strip.
std::vector<Vertex> hatch_fill(const std::vector<Vec2>& poly, const Rgba& fill, float width, bool cross) {
  std::vector<Vertex> out;
  for (const std::array<Vec2, 4>& bar : hatch_bars(poly, width, cross)) {
    if (!out.empty()) {
      const Vertex last = out.back();
      out.push_back(last);
      out.push_back(Vertex{{bar[0].x, bar[0].y}, fill});
    }
    out.push_back(Vertex{{bar[0].x, bar[0].y}, fill});
    out.push_back(Vertex{{bar[1].x, bar[1].y}, fill});
    // Corner 3 goes before 2: the corners run round the bar while a strip zigzags, giving the
    // triangles 0 1 3 and 1 3 2.
    out.push_back(Vertex{{bar[3].x, bar[3].y}, fill});
    out.push_back(Vertex{{bar[2].x, bar[2].y}, fill});
  }
  return out;
}

}  // namespace

std::vector<std::array<Vec2, 4>> hatch_bars(const std::vector<Vec2>& poly, float width, bool cross) {
  std::vector<std::array<Vec2, 4>> out;
  if (poly.size() < 3) return out;
  const float k = fmax_nan(width, 2.0f);
  // Width 2 gives 9 here and 0.7 for lw, raised to 24 and 1; width 10 gives 45 and 3.5, the latter
  // cut to 3.
  const float spacing = clamp_f(4.5f * k, 24.0f, 80.0f);
  const float lw = clamp_f(0.35f * k, 1.0f, 3.0f);
  hatch_at(out, poly, kQuarterPi, spacing, lw);
  if (cross) hatch_at(out, poly, -kQuarterPi, spacing, lw);
  return out;
}

std::vector<Vec2> fill_polygon(const RecognizedShape& shape) {
  if (const auto* s = shape.get_if<CircleShape>()) {
    std::vector<Vec2> out;
    out.reserve(48);
    for (int k = 0; k < 48; ++k) {
      const float theta = (static_cast<float>(k) / 48.0f) * kTwoPi;
      out.push_back(Vec2{s->center.x + s->radius * std::cos(theta), s->center.y + s->radius * std::sin(theta)});
    }
    return out;
  }
  if (const auto* s = shape.get_if<EllipseShape>()) return ellipse_ring(s->center, s->radius_x, s->radius_y, s->rotation);
  if (const auto* s = shape.get_if<RectangleShape>()) return {s->corners.begin(), s->corners.end()};
  if (const auto* s = shape.get_if<RhombusShape>()) return {s->corners.begin(), s->corners.end()};
  if (const auto* s = shape.get_if<TriangleShape>()) return {s->corners.begin(), s->corners.end()};
  if (const auto* s = shape.get_if<PolygonShape>()) {
    if (s->vertices.size() > 2) return s->vertices;
  }
  return {};
}

ShapeGeometry tessellate_stroke(const RecognizedShape& shape, const Rgba& color, LineStyle line_style,
                                const std::optional<Rgba>& fill_color, FillStyle fill_style, float width) {
  ShapeGeometry g = shape_geometry(shape, color, width);

  // Just the vertices are replaced; g.points stays as shape_geometry gave it. With fewer than two
  // points its outline stays too.
  if (line_style != LineStyle::Solid && g.points.size() >= 2) {
    const float k = fmax_nan(width, 2.0f);
    const OutlineStrip strip = styled_outline(g.points, {}, outline_params(k), k, line_style);
    g.vertices = strip_to_vertices(strip, color);
  }

  std::vector<Vertex> fill;
  if (fill_color) {
    switch (fill_style) {
      case FillStyle::None:
      case FillStyle::Solid:
        fill = solid_fill(fill_polygon(shape), *fill_color);
        break;
      case FillStyle::Hatched:
        fill = hatch_fill(fill_polygon(shape), *fill_color, width, false);
        break;
      case FillStyle::CrossHatched:
        fill = hatch_fill(fill_polygon(shape), *fill_color, width, true);
        break;
    }
  }
  // Later triangles of a strip are drawn over earlier ones, so the outline is appended to the fill
  // and not the other way round.
  if (!fill.empty()) {
    append_strip_piece(fill, g.vertices);
    g.vertices = std::move(fill);
  }
  return g;
}

}  // namespace tavrin
