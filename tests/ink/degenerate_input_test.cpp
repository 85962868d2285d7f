// Every geometry and ink function, fed with degenerate input, terminates with bounded output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "geometry/limits.h"
#include "ink/outline.h"
#include "ink/tessellate.h"
#include "geometry/shape_geometry.h"
#include "geometry/simplify.h"
#include "ink/pen_filter.h"
#include "ink/spline.h"
#include "ink/styled_outline.h"

namespace tavrin {
namespace {

const float kNan = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();
const Rgba kInk{0, 0, 0, 1};

struct Input {
  const char* name;
  std::vector<Vec2> pts;
  float pressure = 0.5f;    // of every stroke point made from the input
  double time_step = 0.01;  // between its stroke points
};

const std::vector<Input>& inputs() {
  static const std::vector<Input> all = {
      {"no points", {}},
      {"one point", {{5, 5}}},
      {"zero length", {{5, 5}, {5, 5}, {5, 5}}},
      {"nan", {{kNan, 0}, {10, kNan}, {20, 20}, {kNan, kNan}}, kNan},
      {"nan pressure and time", {{0, 0}, {10, 0}, {20, 5}}, kNan, std::nan("")},
      {"infinity", {{0, 0}, {kInf, 0}, {10, -kInf}, {kInf, kInf}}, kInf, std::numeric_limits<double>::infinity()},
      {"1e30 coordinates", {{-1e30f, 0}, {1e30f, 1e30f}, {0, 1e30f}, {1e30f, -1e30f}}},
      {"one huge among ordinary", {{0, 0}, {10, 0}, {3e38f, 5}, {10, 10}, {0, 10}}},
  };
  return all;
}

Vec2 at(const Input& in, size_t i) { return in.pts.empty() ? Vec2{} : in.pts[i % in.pts.size()]; }
float coord(const Input& in, size_t i) { return at(in, i).x; }

// A figure's points stay within the budget of one figure plus the fixed extras (corners, tips).
constexpr size_t kBound = 2 * kMaxCoordinateCount + 4096;
// A strip of positions: every dash piece of a capped walk with its caps.
constexpr size_t kStripBound = 64 * kMaxDashPhases;

std::vector<StrokePoint> stroke_points(const Input& in) {
  std::vector<StrokePoint> out;
  for (size_t i = 0; i < in.pts.size(); ++i) {
    out.push_back(StrokePoint{in.pts[i].x, in.pts[i].y, in.time_step * static_cast<double>(i), in.pressure});
  }
  return out;
}

PressurePoint pp(Vec2 v) { return PressurePoint{v.x, v.y, 0.5f}; }

std::vector<RecognizedShape> shapes_from(const Input& in) {
  std::vector<RecognizedShape> s;
  s.push_back(LineShape{at(in, 0), at(in, 1)});
  s.push_back(CircleShape{at(in, 0), coord(in, 1)});
  s.push_back(EllipseShape{at(in, 0), coord(in, 1), coord(in, 2), coord(in, 3)});
  s.push_back(ArrowShape{at(in, 0), at(in, 1), false});
  s.push_back(ArrowShape{at(in, 1), at(in, 2), true});
  s.push_back(RectangleShape{{at(in, 0), at(in, 1), at(in, 2), at(in, 3)}});
  s.push_back(CoordinateSystemShape{at(in, 0), at(in, 1), at(in, 2), false, std::nullopt});
  s.push_back(CoordinateSystemShape{at(in, 0), at(in, 1), at(in, 2), true,
                                    std::array<Vec2, 2>{at(in, 3), at(in, 4)}});
  s.push_back(TriangleShape{{at(in, 0), at(in, 1), at(in, 2)}});
  s.push_back(RhombusShape{{at(in, 0), at(in, 1), at(in, 2), at(in, 3)}});
  s.push_back(PolygonShape{in.pts});
  s.push_back(OctahedronShape{at(in, 0), coord(in, 1), coord(in, 2), coord(in, 3)});
  return s;
}

TEST(DegenerateInput, EveryFunctionTerminatesBounded) {
  const float widths[] = {0, 5, kNan, kInf, 1e30f};
  for (const Input& in : inputs()) {
    const std::string name = in.name;
    for (size_t wi = 0; wi < std::size(widths); ++wi) {
      const float w = widths[wi];
      for (const RecognizedShape& shape : shapes_from(in)) {
        const ShapeGeometry g = shape_geometry(shape, kInk, w);
        EXPECT_LE(g.points.size(), kBound) << name << " kind " << int(shape.kind());
        EXPECT_LE(g.vertices.size(), kBound) << name << " kind " << int(shape.kind());

        // Fills depend on the width only through the hatch spacing; one odd width per fill.
        const FillStyle fs = static_cast<FillStyle>(wi % 4);
        const ShapeGeometry t = tessellate_stroke(shape, kInk, LineStyle::Solid, Rgba{1, 0, 0, 1}, fs, w);
        EXPECT_LE(t.points.size(), kBound) << name;
        EXPECT_LE(t.vertices.size(), kStripBound) << name;
        EXPECT_LE(fill_polygon(shape).size(), std::max<size_t>(48, in.pts.size())) << name;

        RecognizedShape moved = shape;
        moved.translate(coord(in, 0), coord(in, 1));
        moved.rotate(at(in, 2), coord(in, 3));
        EXPECT_EQ(moved.kind(), shape.kind()) << name;
      }
      const ShapeGeometry outline = closed_polyline_outline(in.pts, w, kInk);
      EXPECT_LE(outline.points.size(), kBound) << name;
      EXPECT_LE(outline.vertices.size(), 4 * in.pts.size() + 2) << name;
    }
    // Dashes along a shape's points: the walk is the one tested above, so one figure suffices.
    for (const RecognizedShape& shape : {shapes_from(in)[10]}) {
      for (const LineStyle ls : {LineStyle::Dashed, LineStyle::Dotted}) {
        const ShapeGeometry t = tessellate_stroke(shape, kInk, ls, Rgba{1, 0, 0, 1}, FillStyle::Hatched, 5);
        EXPECT_LE(t.vertices.size(), kStripBound) << name;
      }
    }

    const auto edges = octahedron_edges(at(in, 0), coord(in, 1), coord(in, 2), coord(in, 3));
    EXPECT_EQ(edges.size(), 12u) << name;

    // Filtering and splines.
    const std::vector<StrokePoint> pts = stroke_points(in);
    PenFilter filter;
    for (const StrokePoint& p : pts) {
      const PressurePoint out = one_euro_filter(filter, p.x, p.y, p.p, p.t);
      EXPECT_TRUE(out.p >= 0.0f && out.p <= 1.0f) << name;
    }
    std::vector<PressurePoint> pressure_points;
    for (const StrokePoint& p : pts) pressure_points.push_back(to_pressure_point(p));
    EXPECT_LE(simplify_stroke_points(pts).size(), pts.size()) << name;
    const std::vector<size_t> corners = find_corners(pts);
    EXPECT_LE(corners.size(), pts.size()) << name;
    const SplineSample sample = catmull_rom_segment(pp(at(in, 0)), pp(at(in, 1)), pp(at(in, 2)), pp(at(in, 3)), 0.5f, 1, 2);
    EXPECT_EQ(sample_strip(std::vector<SplineSample>{sample}).size(), 2u) << name;
    const std::vector<size_t> odd_corners = {0, 1, pts.size() - 1, pts.size() + 5, 1};
    for (const float w : widths) {
      const OutlineParams params = outline_params(w);
      EXPECT_LE(spline_segments(pressure_points, params).size(), 2 * (16 * pts.size() + 21)) << name;
      EXPECT_LE(spline_fit(pts, corners, params).size(), 40 + 2 * (16 * pts.size() + 1) + 52 * pts.size()) << name;
      EXPECT_LE(spline_fit(pts, odd_corners, params).size(), 40 + 2 * (16 * pts.size() + 1) + 52 * pts.size())
          << name;
      for (const bool finalized : {true, false}) {
        EXPECT_LE(stroke_outline(pts, kInk, finalized, w).size(), 40 + 2 * (16 * pts.size() + 1) + 52 * pts.size())
            << name;
      }
      // Width only changes the pattern's lengths (NaN counts as 2, tested with the pattern); a
      // capped walk on huge input is the slow case of this table, so one width covers it.
      if (w != 5) continue;
      for (const LineStyle style : {LineStyle::Solid, LineStyle::Dashed, LineStyle::Dotted}) {
        EXPECT_LE(dash_pieces(pts, dash_pattern(w, style)).size(), kMaxDashPhases / 2 + 1) << name;
        EXPECT_LE(styled_outline(pts, corners, params, w, style).size(), kStripBound) << name;
        for (const bool finalized : {true, false}) {
          StrokeLook look;
          look.width = w;
          look.line_style = style;
          look.finalized = finalized;
          EXPECT_LE(stroke_vertices(pts, nullptr, look).size(), kStripBound) << name;
        }
      }
    }
  }
}

TEST(DegenerateInput, HugeLengthsAreCapped) {
  struct Case {
    const char* name;
    Vec2 end;
    size_t points;
  };
  const Case cases[] = {
      {"ordinary", {100, 0}, 20},
      {"1e30", {1e30f, 0}, kMaxCoordinateCount},
      {"largest float", {3.4e38f, 3.4e38f}, kMaxCoordinateCount},
      {"infinity", {kInf, 0}, kMaxCoordinateCount},
      {"nan counts as zero", {kNan, 0}, 2},
  };
  for (const Case& c : cases) {
    const ShapeGeometry g = shape_geometry(LineShape{{0, 0}, c.end}, kInk, 5);
    EXPECT_EQ(g.points.size(), c.points) << c.name;
  }
  // A huge ellipse shares one budget among its 96 edges.
  const ShapeGeometry e = shape_geometry(EllipseShape{{0, 0}, 1e30f, 1e30f, 0}, kInk, 5);
  EXPECT_LE(e.points.size(), kMaxCoordinateCount);
  EXPECT_EQ(e.vertices.size(), 194u);

  // A dotted walk far out, where a dot or a gap no longer moves a float coordinate, and along a
  // segment of length 1e30: both stop at the phase cap instead of running forever.
  const DashPattern dots = dash_pattern(1, LineStyle::Dotted);
  const std::vector<StrokePoint> stuck = {{1e9f, 0, 0, 0.5f}, {1e9f + 1000.0f, 0, 0, 0.5f}};
  EXPECT_EQ(dash_pieces(stuck, dots).size(), kMaxDashPhases / 2);
  const std::vector<StrokePoint> long_line = {{0, 0, 0, 0.5f}, {1e30f, 0, 0, 0.5f}};
  EXPECT_EQ(dash_pieces(long_line, dots).size(), kMaxDashPhases / 2);

  EXPECT_EQ(bounded_count(-3.0f), 0u);
  EXPECT_EQ(bounded_count(kNan), 0u);
  EXPECT_EQ(bounded_count(7.9f), 7u);
  EXPECT_EQ(bounded_count(-kInf), 0u);
  EXPECT_EQ(bounded_count(kInf), kMaxCoordinateCount);
}

}  // namespace
}  // namespace tavrin
