/*
 * Turns a recognised shape into stroke points and one triangle strip, and moves or turns the shape
 * itself. shape_geometry fixes the half width and picks a builder by the type held; ellipses and
 * cornered shapes share closed_polyline_outline, while the others lay quads, rings and arrow
 * heads. Separate pieces are chained with repeated vertices, so each figure stays a single strip.
 * Translation and rotation edit the stored positions in place, so geometry built earlier does not
 * follow them.
 */
#include "geometry/shape_geometry.h"

#include <cmath>
#include <cstddef>

#include "base/floats.h"
#include "geometry/limits.h"
#include "geometry/vec_math.h"

namespace tavrin {

using namespace vecmath;

namespace {

constexpr float kPi = 3.14159265358979f;

// Points along a shape carry no time and a middle pressure.
void push_point(std::vector<StrokePoint>& out, Vec2 p) { out.push_back(StrokePoint{p.x, p.y, 0.0, 0.5f}); }

void push_vertex(std::vector<Vertex>& out, Vec2 p, const Rgba& color) {
  out.push_back(Vertex{{p.x, p.y}, color});
}

// k = max(⌈|d| / s⌉, 2), the count bounded by `cap` so that a huge or infinite length stays cheap.
std::size_t segment_count(Vec2 d, float s, std::size_t cap = kMaxCoordinateCount) {
  // bounded_count truncates, so the ceiling has to come first: length 12 at spacing 5 gives 2.4,
  // then 3. The floor of 2 also covers zero and NaN lengths and keeps the divisor k - 1 in
  // sample_line above zero.
  const std::size_t k = bounded_count(std::ceil(length(d) / s), cap);
  return k < 2 ? 2 : k;
}

// k points from a to b, both ends included (lines).
void sample_line(std::vector<StrokePoint>& out, Vec2 a, Vec2 b) {
  const Vec2 d = b - a;
  const std::size_t k = segment_count(d, 5.0f);
  // Dividing by k - 1 puts the last point exactly on the far end. A length of 12 gives k = 3 and
  // points at 0, 6 and 12, so the spacing can exceed 5.
  const float last = static_cast<float>(k - 1);
  for (std::size_t i = 0; i < k; ++i) push_point(out, a + d * (static_cast<float>(i) / last));
}

// k + 1 points from a to b, both ends included (arrow shafts).
void sample_shaft(std::vector<StrokePoint>& out, Vec2 a, Vec2 b) {
  const Vec2 d = b - a;
  const std::size_t k = segment_count(d, 5.0f);
  const float n = static_cast<float>(k);
  // The loop runs to k inclusive, one point more than sample_line: a length of 12 gives points at
  // 0, 4, 8 and 12.
  for (std::size_t i = 0; i <= k; ++i) push_point(out, a + d * (static_cast<float>(i) / n));
}

// k points from a toward b, the end left out (it starts the next edge, or is a shared corner).
void sample_open_edge(std::vector<StrokePoint>& out, Vec2 a, Vec2 b, float s, std::size_t cap) {
  const Vec2 d = b - a;
  const std::size_t k = segment_count(d, s, cap);
  const float n = static_cast<float>(k);
  for (std::size_t i = 0; i < k; ++i) push_point(out, a + d * (static_cast<float>(i) / n));
}

// The quad from a to b: a ± hw·n, b ± hw·n with n = perp(unit(b − a)).
std::array<Vertex, 4> quad(Vec2 a, Vec2 b, float hw, const Rgba& color) {
  const Vec2 n = perp(unit(b - a));
  const Vec2 off = n * hw;
  // Strip order alternates the two sides, so the two triangles share the diagonal from a - off to
  // b + off. Listing the corners around the outline instead would fold the quad.
  return {Vertex{{(a + off).x, (a + off).y}, color}, Vertex{{(a - off).x, (a - off).y}, color},
          Vertex{{(b + off).x, (b + off).y}, color}, Vertex{{(b - off).x, (b - off).y}, color}};
}

// A triangular head at tip `e`, chained to the strip: copy of the last vertex, e, e, then the two
// base corners in the given order.
void append_head(std::vector<Vertex>& out, Vec2 e, Vec2 corner1, Vec2 corner2, const Rgba& color) {
  // `out` must already hold a vertex, since back() on an empty vector is undefined. The repeated
  // last vertex and doubled tip make the joining triangles flat; only e, corner1, corner2 covers
  // area. Each head adds five vertices, which the reserve counts of the callers rely on.
  const Vertex last = out.back();
  out.push_back(last);
  push_vertex(out, e, color);
  push_vertex(out, e, color);
  push_vertex(out, corner1, color);
  push_vertex(out, corner2, color);
}

// Arrow head length for an end at distance `len` (measured as the caller says) and half width hw.
float head_length(float len, float hw) { return fmin_nan(0.2f * len, fmax_nan(10.0f * hw, 40.0f)); }

ShapeGeometry line_geometry(const LineShape& s, float hw, const Rgba& color) {
  ShapeGeometry g;
  g.vertices.reserve(4);
  const auto q = quad(s.start, s.end, hw, color);
  g.vertices.assign(q.begin(), q.end());
  sample_line(g.points, s.start, s.end);
  return g;
}

ShapeGeometry circle_geometry(const CircleShape& s, float hw, const Rgba& color) {
  ShapeGeometry g;
  // 65 steps of two vertices. Step 64 returns to angle 0 and closes the ring, while the points
  // stop at step 63 so the first one is not repeated.
  g.vertices.reserve(130);
  g.points.reserve(64);
  const float outer = s.radius + hw;
  // A pen wider than the radius would make the inner radius negative and push the inner ring
  // through the centre to the other side. Radius 1 with half width 3 gives -2, which is raised to
  // 0.1.
  const float inner = fmax_nan(s.radius - hw, 0.1f);
  for (int i = 0; i <= 64; ++i) {
    const float theta = (static_cast<float>(i) * (1.0f / 64.0f)) * 2.0f * kPi;
    const Vec2 dir{std::cos(theta), std::sin(theta)};
    push_vertex(g.vertices, s.center + dir * outer, color);
    push_vertex(g.vertices, s.center + dir * inner, color);
    if (i < 64) push_point(g.points, s.center + dir * s.radius);
  }
  return g;
}

// The ellipse becomes a 96-corner polygon, each corner scaled by the radii, turned by `rotation`
// and then moved to the centre. Mitring that polygon keeps the line width even, which growing and
// shrinking the two radii by hw would not.
ShapeGeometry ellipse_geometry(const EllipseShape& s, float hw, const Rgba& color) {
  std::array<Vec2, 96> corners{};
  const float cr = std::cos(s.rotation);
  const float sr = std::sin(s.rotation);
  for (int i = 0; i < 96; ++i) {
    const float theta = (static_cast<float>(i) / 96.0f) * 2.0f * kPi;
    const float lx = s.radius_x * std::cos(theta);
    const float ly = s.radius_y * std::sin(theta);
    corners[i] = Vec2{lx * cr - ly * sr + s.center.x, lx * sr + ly * cr + s.center.y};
  }
  return closed_polyline_outline(corners, hw, color);
}

ShapeGeometry arrow_geometry(const ArrowShape& s, float hw, const Rgba& color) {
  ShapeGeometry g;
  const Vec2 d = s.end - s.start;
  const float len = length(d);
  const Vec2 u = unit(d);
  const Vec2 p = perp(u);
  // With hw = 2 the upper limit is max(20, 40) = 40, so a length of 300 gives a head of 40 and a
  // length of 100 gives 20. At a fifth of the length or less, two heads still leave room for the
  // shaft between them.
  const float H = head_length(len, hw);
  const float W = 0.36f * H;
  const Vec2 e_base = s.end - u * H;
  const Vec2 s_base = s.double_head ? s.start + u * H : s.start;

  g.vertices.reserve(s.double_head ? 14 : 9);
  const auto q = quad(s_base, e_base, hw, color);
  g.vertices.assign(q.begin(), q.end());
  append_head(g.vertices, s.end, e_base + p * W, e_base - p * W, color);
  // This head points along -u, so the corners swap sides to keep the same order as seen from its
  // tip.
  if (s.double_head) append_head(g.vertices, s.start, s_base - p * W, s_base + p * W, color);

  // The points form one continuous path: around the start head and back to the start, along the
  // shaft, then around the end head and back to its tip.
  if (s.double_head) {
    push_point(g.points, s.start);
    push_point(g.points, s_base - p * W);
    push_point(g.points, s_base + p * W);
    push_point(g.points, s.start);
  }
  sample_shaft(g.points, s.start, s.end);
  push_point(g.points, e_base + p * W);
  push_point(g.points, e_base - p * W);
  push_point(g.points, s.end);
  return g;
}

ShapeGeometry coordinate_system_geometry(const CoordinateSystemShape& s, float hw, const Rgba& color) {
  ShapeGeometry g;
  const Vec2 o = s.origin;
  // Head length of an arrowed end, measured from the origin rather than along its axis.
  auto head_of = [&](Vec2 e) { return head_length(length(e - o), hw); };

  // Without negative ends each axis is one shaft leaving the origin. Both shafts enter the strip
  // before the heads: 4 + 6 vertices, then 5 for each head, which gives the 20 reserved.
  if (!s.negative_ends) {
    g.vertices.reserve(s.with_arrows ? 20 : 10);
    const Vec2 ends[2] = {s.y_axis_end, s.x_axis_end};
    for (const Vec2 e : ends) {
      const Vec2 u = unit(e - o);
      // Half a width behind the origin, so the two shafts overlap into a square corner.
      const Vec2 from = o - u * hw;
      const Vec2 to = s.with_arrows ? e - u * head_of(e) : e;
      const auto q = quad(from, to, hw, color);
      append_strip_piece(g.vertices, q);
    }
    if (s.with_arrows) {
      for (const Vec2 e : ends) {
        const Vec2 u = unit(e - o);
        const float H = head_of(e);
        const float W = 0.36f * H;
        const Vec2 base = e - u * H;
        append_head(g.vertices, e, base + perp(u) * W, base - perp(u) * W, color);
      }
    }
    push_point(g.points, s.y_axis_end);
    push_point(g.points, o);
    push_point(g.points, s.x_axis_end);
    return g;
  }

  // 30 is a quad of 4 and two heads of 5 for the first axis, then the same with 2 joining vertices
  // for the second.
  g.vertices.reserve(s.with_arrows ? 30 : 10);
  const Vec2 x_neg = (*s.negative_ends)[0];
  const Vec2 y_neg = (*s.negative_ends)[1];
  const Vec2 axes[2][2] = {{x_neg, s.x_axis_end}, {y_neg, s.y_axis_end}};
  for (const auto& axis : axes) {
    const Vec2 a = axis[0];
    const Vec2 b = axis[1];
    const Vec2 u = unit(b - a);
    if (!s.with_arrows) {
      append_strip_piece(g.vertices, quad(a, b, hw, color));
      continue;
    }
    // The two ends of an axis can have different heads, because each is sized by its own distance
    // from the origin. With hw = 2, ends 300 and 50 away get heads of 40 and 10.
    const float Ha = head_of(a);
    const float Hb = head_of(b);
    const float Wa = 0.36f * Ha;
    const float Wb = 0.36f * Hb;
    const Vec2 base_a = a + u * Ha;
    const Vec2 base_b = b - u * Hb;
    append_strip_piece(g.vertices, quad(base_a, base_b, hw, color));
    append_head(g.vertices, b, base_b + perp(u) * Wb, base_b - perp(u) * Wb, color);
    append_head(g.vertices, a, base_a - perp(u) * Wa, base_a + perp(u) * Wa, color);
  }
  // Passing through the origin between arms lets a single polyline cover both axes; two of the
  // arms are walked out and back.
  const Vec2 pts[7] = {x_neg, o, s.x_axis_end, o, s.y_axis_end, o, y_neg};
  for (const Vec2 p : pts) push_point(g.points, p);
  return g;
}

ShapeGeometry octahedron_geometry(const OctahedronShape& s, float hw, const Rgba& color) {
  ShapeGeometry g;
  g.vertices.reserve(70);
  for (const Segment& e : octahedron_edges(s.center, s.radius_x, s.radius_y, s.depth)) {
    append_strip_piece(g.vertices, quad(e.a, e.b, hw, color));
    // Each edge leaves out its end point, yet all six corners appear because each one starts at
    // least one edge. Consecutive edges need not meet, so this list is not one continuous path.
    sample_open_edge(g.points, e.a, e.b, 15.0f, per_segment_cap(12));
  }
  return g;
}

}  // namespace

ShapeGeometry closed_polyline_outline(std::span<const Vec2> c, float hw, const Rgba& color) {
  ShapeGeometry g;
  const std::size_t k = c.size();
  if (k < 3) return g;
  // At most four vertices per corner, used by a bevel, plus the closing pair.
  g.vertices.reserve(4 * k + 2);
  g.points.reserve(8 * k);
  const std::size_t edge_cap = per_segment_cap(k);
  for (std::size_t i = 0; i < k; ++i) {
    const Vec2 P = c[i];
    // Adding k before subtracting keeps the unsigned index from wrapping when i is 0.
    const Vec2 prev = c[(i + k - 1) % k];
    const Vec2 next = c[(i + 1) % k];
    const Vec2 d_in = P - prev;
    const Vec2 d_out = next - P;
    const Vec2 n_in = perp(unit(d_in));
    const Vec2 n_out = perp(unit(d_out));
    const Vec2 m = unit(n_in + n_out);
    const float cos_half = dot(n_in, m);
    // cos_half shrinks toward 0 as the path doubles back, and the miter length divides by it. Such
    // a corner gets plain offsets along the incoming normal instead.
    if ((m.x == 0.0f && m.y == 0.0f) || cos_half <= 0.001f) {
      // The path reverses here: no miter direction exists.
      push_vertex(g.vertices, P + n_in * hw, color);
      push_vertex(g.vertices, P - n_in * hw, color);
    } else {
      const float L = hw / cos_half;
      // A right angle has cos_half of about 0.707, so L is about 1.41 hw. The limit of 8 is
      // reached at cos_half = 0.125, a corner of roughly 14 degrees.
      if (L <= 8.0f * hw) {
        push_vertex(g.vertices, P + m * L, color);
        push_vertex(g.vertices, P - m * L, color);
      } else {
        // Sharper than the miter limit: the inside of the turn gets a shortened miter point,
        // the outside a bevel.
        const float Ls = fmin_nan(L, fmax_nan(fmin_nan(length(d_in), length(d_out)), hw));
        // Ls stops the inner point from overshooting the shorter neighbouring edge: hw = 2, L = 20
        // and edges of 12 and 30 give 12. A positive dot product means the path turns toward n_in,
        // so the inside is the + side. The inner point is sent twice, against the incoming and
        // then the outgoing outer offset, which fills the bevel. Both branches send the + side
        // first, as the other corners do; swapping it would twist the strip.
        if (dot(n_in, d_out) > 0.0f) {
          push_vertex(g.vertices, P + m * Ls, color);
          push_vertex(g.vertices, P - n_in * hw, color);
          push_vertex(g.vertices, P + m * Ls, color);
          push_vertex(g.vertices, P - n_out * hw, color);
        } else {
          push_vertex(g.vertices, P + n_in * hw, color);
          push_vertex(g.vertices, P - m * Ls, color);
          push_vertex(g.vertices, P + n_out * hw, color);
          push_vertex(g.vertices, P - m * Ls, color);
        }
      }
    }
    sample_open_edge(g.points, P, next, 10.0f, edge_cap);
  }
  // Repeating the first pair closes the band along the last edge. It is the right pair even at a
  // bevelled first corner, since the pair for the incoming edge is emitted first.
  if (g.vertices.size() >= 2) {
    const Vertex v0 = g.vertices[0];
    const Vertex v1 = g.vertices[1];
    g.vertices.push_back(v0);
    g.vertices.push_back(v1);
  }
  return g;
}

std::array<Segment, 12> octahedron_edges(Vec2 center, float radius_x, float radius_y, float depth) {
  const float cx = center.x;
  const float cy = center.y;
  const Vec2 L{cx - radius_x, cy};
  const Vec2 R{cx + radius_x, cy};
  // N and F sit opposite each other across the centre. With centre (0, 0), radius_x 100 and depth
  // 30 they are (-20, 30) and (20, -30).
  const Vec2 N{cx - 0.2f * radius_x, cy + depth};
  const Vec2 F{cx + 0.2f * radius_x, cy - depth};
  const Vec2 T{cx, cy - radius_y};
  const Vec2 B{cx, cy + radius_y};
  return {Segment{L, N}, Segment{N, R}, Segment{R, F}, Segment{F, L},
          Segment{T, L}, Segment{T, N}, Segment{T, R}, Segment{T, F},
          Segment{B, L}, Segment{B, N}, Segment{B, R}, Segment{B, F}};
}

ShapeGeometry shape_geometry(const RecognizedShape& shape, const Rgba& color, float width) {
  const float hw = fmax_nan(width * 0.5f, 1.0f);
  if (const auto* s = shape.get_if<LineShape>()) return line_geometry(*s, hw, color);
  if (const auto* s = shape.get_if<CircleShape>()) return circle_geometry(*s, hw, color);
  if (const auto* s = shape.get_if<EllipseShape>()) return ellipse_geometry(*s, hw, color);
  if (const auto* s = shape.get_if<ArrowShape>()) return arrow_geometry(*s, hw, color);
  if (const auto* s = shape.get_if<RectangleShape>()) return closed_polyline_outline(s->corners, hw, color);
  if (const auto* s = shape.get_if<CoordinateSystemShape>()) return coordinate_system_geometry(*s, hw, color);
  if (const auto* s = shape.get_if<TriangleShape>()) return closed_polyline_outline(s->corners, hw, color);
  if (const auto* s = shape.get_if<RhombusShape>()) return closed_polyline_outline(s->corners, hw, color);
  if (const auto* s = shape.get_if<PolygonShape>()) return closed_polyline_outline(s->vertices, hw, color);
  if (const auto* s = shape.get_if<OctahedronShape>()) return octahedron_geometry(*s, hw, color);
  // A shape type without a branch above ends up here with empty lists and no compile error, so a
  // new type needs its own branch.
  return {};
}

// ---- Moving and turning a shape (members of RecognizedShape) ----

namespace {

// Hands `f` a mutable reference to each stored position; radii, depth and angles are not positions
// and are not passed. A shape type added to the variant needs an overload here for std::visit to
// compile.
template <typename F>
void for_each_position(RecognizedShape& shape, F&& f) {
  struct Visitor {
    F& f;
    void operator()(LineShape& s) { f(s.start); f(s.end); }
    void operator()(CircleShape& s) { f(s.center); }
    void operator()(EllipseShape& s) { f(s.center); }
    void operator()(ArrowShape& s) { f(s.start); f(s.end); }
    void operator()(RectangleShape& s) { for (Vec2& p : s.corners) f(p); }
    void operator()(CoordinateSystemShape& s) {
      f(s.origin);
      f(s.x_axis_end);
      f(s.y_axis_end);
      if (s.negative_ends) for (Vec2& p : *s.negative_ends) f(p);
    }
    void operator()(TriangleShape& s) { for (Vec2& p : s.corners) f(p); }
    void operator()(RhombusShape& s) { for (Vec2& p : s.corners) f(p); }
    void operator()(PolygonShape& s) { for (Vec2& p : s.vertices) f(p); }
    void operator()(OctahedronShape& s) { f(s.center); }
  };
  std::visit(Visitor{f}, shape.v);
}

}  // namespace

void RecognizedShape::translate(float dx, float dy) {
  for_each_position(*this, [&](Vec2& p) {
    p.x += dx;
    p.y += dy;
  });
}

void RecognizedShape::rotate(Vec2 pivot, float angle) {
  const float c = std::cos(angle);
  const float s = std::sin(angle);
  for_each_position(*this, [&](Vec2& p) {
    // Both offsets are read before `p` is overwritten, as each new coordinate needs both old ones.
    // A quarter turn about (10, 10) takes (13, 10) to (10, 13).
    const float rx = p.x - pivot.x;
    const float ry = p.y - pivot.y;
    p = Vec2{pivot.x + c * rx - s * ry, pivot.y + s * rx + c * ry};
  });
  // Only the centre of an ellipse is visited above, so its tilt has to be turned separately.
  if (auto* e = get_if<EllipseShape>()) e->rotation += angle;
}

}  // namespace tavrin
