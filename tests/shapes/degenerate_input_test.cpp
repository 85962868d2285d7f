// Every function of the recogniser, fed with degenerate input, terminates with bounded output,
// and the recogniser never hands back a figure that could not be drawn or stored.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "shapes/candidates.h"
#include "shapes/fit.h"
#include "shapes/recognise.h"
#include "support/synthetic_strokes.h"

namespace tavrin {
namespace {

const float kNan = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// The name is streamed into the failure messages, so a failed expectation in the long loop below
// tells which input caused it.
struct Input {
  std::string name;
  std::vector<Vec2> pts;
};

// Takes the points by value and edits that copy, so one base stroke can serve several inputs. An
// index past the end leaves the points as they were.
std::vector<Vec2> with(std::vector<Vec2> pts, size_t at, Vec2 p) {
  if (at < pts.size()) pts[at] = p;
  return pts;
}

// Scales first and then shifts, in float. At an offset of 1e30 neighbouring floats are about
// 7.6e22 apart, so a square of side 100 collapses onto a single point there.
std::vector<Vec2> scaled(const std::vector<Vec2>& pts, float f, Vec2 offset = {}) {
  std::vector<Vec2> out;
  for (const Vec2 p : pts) out.push_back(Vec2{p.x * f + offset.x, p.y * f + offset.y});
  return out;
}

std::vector<Input> inputs() {
  const auto ring = synth::positions(synth::circle({0, 0}, 1, 64));
  const auto square = synth::positions(
      synth::closed_path(std::vector<Vec2>{{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 0.05f));
  const auto arrow = synth::positions(synth::along_path(
      std::vector<Vec2>{{0, 0}, {300, 0}, {260, -25}, {300, 0}, {260, 25}}, 5));
  const auto plus = synth::positions(synth::along_path(
      std::vector<Vec2>{{-100, 0}, {100, 0}, {0, 0}, {0, -100}, {0, 100}}, 5));
  // The large sizes are chosen against the float maximum of about 3.4e38. A radius of 1e30
  // overflows as soon as it is squared. The arrow scaled by 1e36 reaches 3e38, still finite. The
  // plus scaled by 1e17 has arms of 1e19, whose square of 1e38 fits, while its full axis of 2e19
  // squares to 4e38 and does not. Between the alternating extremes even a plain difference, 6e38,
  // is infinite.
  std::vector<Input> all = {
      {"no points", {}},
      {"one point", {{5, 5}}},
      {"zero length, 40 equal points", std::vector<Vec2>(40, Vec2{7, 7})},
      {"all NaN", std::vector<Vec2>(40, Vec2{kNan, kNan})},
      {"all infinite", std::vector<Vec2>(40, Vec2{kInf, -kInf})},
      {"circle with one NaN point", with(scaled(ring, 100), 10, {kNan, 0})},
      {"circle with one infinite point", with(scaled(ring, 100), 10, {kInf, 0})},
      {"arrow with an infinite tip", with(arrow, 60, {kInf, 0})},
      {"arrow with a NaN barb", with(arrow, 70, {kNan, kNan})},
      {"plus with an infinite arm end", with(plus, 0, {-kInf, 0})},
      {"circle of radius 1e30", scaled(ring, 1e30f)},
      {"square of side 1e30", scaled(square, 1e30f)},
      {"square of side 100 at 1e30", scaled(square, 100, {1e30f, 1e30f})},
      {"arrow scaled by 1e36", scaled(arrow, 1e36f)},
      {"plus scaled by 1e17", scaled(plus, 1e17f)},
      {"square of side 3e38", scaled(square, 3e38f)},
      {"alternating extremes", {{-3e38f, 3e38f}, {3e38f, -3e38f}, {-3e38f, -3e38f}, {3e38f, 3e38f},
                                {-3e38f, 3e38f}, {3e38f, -3e38f}, {-3e38f, -3e38f}, {3e38f, 3e38f}}},
  };
  return all;
}

bool finite(Vec2 p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// The visitor has one overload for each figure type and no catch-all, so a new figure type needs
// its own overload here before this compiles.
bool all_finite(const RecognizedShape& s) {
  struct V {
    bool operator()(const LineShape& x) { return finite(x.start) && finite(x.end); }
    bool operator()(const CircleShape& x) { return finite(x.center) && std::isfinite(x.radius); }
    // One test of the sum covers all three numbers: a NaN carries through, an infinity stays
    // infinite, and opposite infinities add up to NaN.
    bool operator()(const EllipseShape& x) {
      return finite(x.center) && std::isfinite(x.radius_x + x.radius_y + x.rotation);
    }
    bool operator()(const ArrowShape& x) { return finite(x.start) && finite(x.end); }
    bool operator()(const RectangleShape& x) { return all(x.corners); }
    // The negative ends are optional and count only when present.
    bool operator()(const CoordinateSystemShape& x) {
      return finite(x.origin) && finite(x.x_axis_end) && finite(x.y_axis_end) &&
             (!x.negative_ends || all(*x.negative_ends));
    }
    bool operator()(const TriangleShape& x) { return all(x.corners); }
    bool operator()(const RhombusShape& x) { return all(x.corners); }
    bool operator()(const PolygonShape& x) { return all(x.vertices); }
    bool operator()(const OctahedronShape& x) {
      return finite(x.center) && std::isfinite(x.radius_x + x.radius_y + x.depth);
    }
    // Takes a span so that fixed corner arrays and the polygon's vertex list share one check. An
    // empty list passes.
    bool all(std::span<const Vec2> ps) {
      for (const Vec2 p : ps) {
        if (!finite(p)) return false;
      }
      return true;
    }
  };
  return std::visit(V{}, s.v);
}

// Calls whose result is cast to void only have to return. Expectations are placed where a size has
// a known bound.
TEST(DegenerateInput, EveryFunctionTerminatesBounded) {
  for (const Input& in : inputs()) {
    const auto& p = in.pts;
    const std::string& name = in.name;
    const size_t n = p.size();

    (void)path_length(p);
    (void)closing_gap(p);
    (void)polyline_bounds(p);
    (void)bbox_diagonal(p);
    // Simplifying only drops points, so even a NaN, infinite or negative tolerance must not give
    // more points than went in.
    for (const float tol : {0.0f, 5.0f, kNan, kInf, -1.0f}) {
      EXPECT_LE(simplify_polyline(p, tol).size(), n) << name;
    }
    // Two limits are needed: a short stroke may come back with more points than it had, up to 256,
    // and a path of almost no length is copied, however many points it holds.
    EXPECT_LE(resample_polyline(p).size(), std::max<size_t>(n, 256)) << name;
    for (const float deg : {0.0f, 33.3f, kNan, kInf}) (void)trimmed_extents(p, deg);
    // Finding no corners is a valid answer, but a list that is returned must hold exactly k of
    // them.
    for (const size_t k : {size_t{0}, size_t{3}, size_t{4}}) {
      const auto corners = sharpest_corners(p, k);
      if (corners) {
        EXPECT_EQ(corners->size(), k) << name;
      }
    }
    // The calls below index the first three points, which the empty and the one-point input do not
    // have.
    if (n >= 3) {
      (void)angle_between_deg(p[0], p[1], p[2]);
      (void)distance_to_segment(p[0], p[1], p[2]);
      (void)snap_angle(p[1].x);
      // The number of points depends only on the index range 0 to 8, not on the angle, centre or
      // radius, which may be NaN or infinite here.
      EXPECT_EQ(regular_polygon_points(p[0].x, p[0].y, p[1], p[2].x, 0, 8).size(), 8u) << name;
    }

    // The last two figures are themselves not finite, so scoring meets bad numbers on the figure's
    // side as well as in the ink.
    const std::vector<RecognizedShape> figures = {
        LineShape{{0, 0}, {100, 0}},      CircleShape{{0, 0}, 50},
        EllipseShape{{0, 0}, 50, 20, 0.3f}, ArrowShape{{0, 0}, {100, 0}, true},
        RectangleShape{{Vec2{0, 0}, {1e30f, 0}, {1e30f, 1e30f}, {0, 1e30f}}},
        PolygonShape{{{0, 0}, {kInf, 0}, {0, kNan}}}, OctahedronShape{{0, 0}, kInf, 10, 10}};
    for (const RecognizedShape& f : figures) {
      (void)score_shape_fit(p, f);
      (void)shape_fit_error(p, f);
      (void)is_accepted(p, f);
    }

    const auto circle = fit_circle(p);
    const auto ellipse = fit_ellipse(p);
    (void)circle;
    (void)ellipse;
    (void)fit_triangle(p);
    (void)fit_rectangle(p);
    (void)fit_rhombus(p);
    if (const auto polygon = recognise_polygon(p)) {
      EXPECT_LE(polygon->vertices.size(), 8u) << name;
    }
    (void)detect_axis_cross(p);
    (void)detect_octahedron(p);
    (void)detect_arrow(p);
    (void)detect_coordinate_system(p);
    (void)detect_line(p);

    const auto got = recognise_shape(std::span<const Vec2>(p));
    // No figure is an acceptable answer for each input. Only a figure that is handed back has to
    // be finite.
    if (got) {
      EXPECT_TRUE(all_finite(*got)) << name << ": kind " << static_cast<int>(got->kind());
      if (const auto* poly = got->get_if<PolygonShape>()) {
        EXPECT_LE(poly->vertices.size(), 8u) << name;
      }
    }
  }
}

}  // namespace
}  // namespace tavrin
