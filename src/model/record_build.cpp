#include "model/record_build.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "base/floats.h"
#include "geometry/limits.h"
#include "ink/outline.h"
#include "ink/spline.h"
#include "ink/styled_outline.h"
#include "model/page_geometry_hold.h"

namespace tavrin {

namespace {

constexpr float kMinPageSide = 100.0f;
constexpr float kMaxPageSide = 20000.0f;

std::array<Vec2, 4> first_corners(const std::vector<SampleData>& samples) {
  return {Vec2{samples[0].x, samples[0].y}, Vec2{samples[1].x, samples[1].y}, Vec2{samples[2].x, samples[2].y},
          Vec2{samples[3].x, samples[3].y}};
}

Vec2 add(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
Vec2 sub(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
Vec2 scale(Vec2 a, float s) { return {a.x * s, a.y * s}; }

// A box stored before its mathematics was typeset grows or shrinks about its origin to the
// size the canvas lays it out at, keeping its orientation.
void fit_to_typeset_size(std::array<Vec2, 4>& c, const TextBox& box, const TextLayouter& text) {
  const Vec2 plain = text_box_extent(box, text.layout_text_box(box, false));
  const Vec2 shown = text_box_extent(box, text.layout_text_box(box, box.font == FontFamily::Sans));
  if (plain.x == shown.x && plain.y == shown.y) return;
  c[1] = add(c[0], scale(sub(c[1], c[0]), shown.x / fmax_nan(plain.x, 0.001f)));
  const Vec2 v = scale(sub(c[3], c[0]), shown.y / fmax_nan(plain.y, 0.001f));
  c[2] = add(c[1], v);
  c[3] = add(c[0], v);
}

// A stored width that is not positive: 20 for a shape, 5 for ink.
float stored_width(float width, bool shape) { return width > 0.0f ? width : (shape ? 20.0f : 5.0f); }

// A fill colour stored without a fill style fills solid.
FillStyle stored_fill_style(const std::optional<Rgba>& fill_color, FillStyle style) {
  return fill_color && style == FillStyle::None ? FillStyle::Solid : style;
}

}  // namespace

std::vector<Vertex> stroke_render_vertices(const Stroke& s) {
  // Text and picture records with fewer than four samples load as ink; so do these strokes.
  if (s.has_box() && s.points.size() >= 4) return {};
  StrokeLook look;
  look.color = s.color;
  look.width = stored_width(s.width, s.shape.has_value());
  look.line_style = s.line_style;
  look.finalized = s.finalized;
  look.fill_color = s.fill_color;
  look.fill_style = stored_fill_style(s.fill_color, s.fill_style);
  return stroke_vertices(s.points, s.shape ? &*s.shape : nullptr, look);
}

namespace {

Stroke build_stroke_with(const StrokeData& r, const TextLayouter& text, bool ink_vertices) {
  const size_t n = r.samples.size();
  if (n >= 4 && r.text) {
    std::array<Vec2, 4> corners = first_corners(r.samples);
    if (!r.typeset) fit_to_typeset_size(corners, *r.text, text);
    Stroke s = stroke_from_points(r.id, "", corners);
    s.image.reset();
    s.color = r.color;
    s.text = r.text;
    return s;
  }
  if (n >= 4 && r.image) {
    Stroke s = stroke_from_points(r.id, *r.image, first_corners(r.samples));
    s.color = r.color;
    return s;
  }

  std::vector<StrokePoint> points;
  points.reserve(n);
  for (const SampleData& d : r.samples) points.push_back(StrokePoint{d.x, d.y, d.t, d.p});
  Stroke s = Stroke::create(r.id, std::move(points), {}, r.color);
  s.shape = r.shape;
  s.width = stored_width(r.width, r.shape.has_value());
  s.finalized = r.finalized;
  s.line_style = r.line_style;
  s.fill_color = r.fill_color;
  s.fill_style = stored_fill_style(r.fill_color, r.fill_style);
  if (ink_vertices || s.points.empty()) {
    s.vertices = stroke_render_vertices(s);
  } else {
    s.vertices_released = true;
  }
  points_bounds(s);  // a stroke without points takes its box from the vertices
  if (r.tool != StrokeTool::Pen) {
    s.tool = r.tool;
  } else if (r.shape) {
    s.tool = StrokeTool::Shape;
  } else {
    s.tool = r.color[3] < 0.99f ? StrokeTool::Highlighter : StrokeTool::Pen;
  }
  return s;
}

}  // namespace

Stroke build_stroke(const StrokeData& r, const TextLayouter& text) { return build_stroke_with(r, text, true); }

namespace {

constexpr uint64_t kNoLimit = std::numeric_limits<uint64_t>::max();

uint64_t saturating_add(uint64_t a, uint64_t b) { return b > kNoLimit - a ? kNoLimit : a + b; }

// The outlines in numbers (ink/spline.cpp): a single point is a disc of 42; the round start
// and end caps take 20 each, a round join at a corner 50; a span of k points gives at most
// s·(k − 1) + 1 samples of 2 vertices each (fewer for k = 2).
constexpr uint64_t kDiscVertices = 42;
constexpr uint64_t kCapsVertices = 40;
constexpr uint64_t kJoinVertices = 50;
// A dash piece chained onto the previous one adds the two vertices of a degenerate bridge.
constexpr uint64_t kBridgeVertices = 2;

std::vector<StrokePoint> stroke_points(const std::vector<SampleData>& samples) {
  std::vector<StrokePoint> points;
  points.reserve(samples.size());
  for (const SampleData& d : samples) points.push_back(StrokePoint{d.x, d.y, d.t, d.p});
  return points;
}

// How many pieces dash_pieces can cut a polyline of this length into: one per dash and gap
// walked, one more for the start, capped by the phases one walk may pass through.
uint64_t dash_piece_bound(const std::vector<SampleData>& samples, float width, LineStyle style) {
  const uint64_t by_phases = kMaxDashPhases / 2 + 2;
  const DashPattern pattern = dash_pattern(width, style);
  double length = 0.0;
  for (size_t i = 1; i < samples.size(); ++i) {
    const double dx = static_cast<double>(samples[i].x) - samples[i - 1].x;
    const double dy = static_cast<double>(samples[i].y) - samples[i - 1].y;
    const double d = std::sqrt(dx * dx + dy * dy);
    if (std::isfinite(d)) length += d;
  }
  const double period = static_cast<double>(pattern.dash) + pattern.gap;
  if (!(period > 0.0) || !std::isfinite(length)) return by_phases;
  const double by_length = std::floor(length / period) + 3.0;
  return by_length >= static_cast<double>(by_phases) ? by_phases : static_cast<uint64_t>(by_length);
}

bool builds_as_box(const StrokeData& r) { return r.samples.size() >= 4 && (r.text || r.image); }

}  // namespace

uint64_t ink_vertex_bound(const StrokeData& r) {
  if (builds_as_box(r) || r.shape) return 0;
  const uint64_t n = r.samples.size();
  if (n == 0) return 0;
  if (n == 1) return kDiscVertices;
  const float width = r.width > 0.0f ? r.width : 5.0f;
  const uint64_t s = std::max<uint64_t>(outline_params(width).samples_per_span, 1);
  if (!r.finalized) {
    // The capless spline through the points the pen filter keeps, at most all of them.
    return std::max(kDiscVertices, 2 * (s * (n - 1) + 1));
  }
  if (r.line_style == LineStyle::Solid) {
    // Spans between the corners share their corner points: the spans of k_i points sum to
    // s·(n − 1) + spans samples.
    const uint64_t spans = find_corners(stroke_points(r.samples)).size() + 1;
    return kCapsVertices + kJoinVertices * (spans - 1) + 2 * (s * (n - 1) + spans);
  }
  // Every piece has at least two points, its own caps and a bridge; the pieces together hold
  // at most the samples plus a split point at each end.
  const uint64_t pieces = dash_piece_bound(r.samples, width, r.line_style);
  const uint64_t points = n + 2 * pieces;
  return pieces * (kCapsVertices + kBridgeVertices + 2) + 2 * s * (points - pieces);
}

std::optional<uint64_t> exact_ink_vertex_count(const StrokeData& r) {
  const uint64_t n = r.samples.size();
  if (builds_as_box(r) || r.shape || !r.finalized || r.line_style != LineStyle::Solid || n < 3) return std::nullopt;
  const uint64_t s = std::max<uint64_t>(outline_params(stored_width(r.width, false)).samples_per_span, 1);
  // The spans spline_fit cuts at the corners; a span of two points takes fewer samples by its
  // length, so a record with one is not counted here.
  uint64_t spans = 0;
  uint64_t q = 0;
  for (const size_t c : find_corners(stroke_points(r.samples))) {
    if (q < c && c < n) {
      if (c - q + 1 < 3) return std::nullopt;
      ++spans;
      q = c;
    }
  }
  if (n - q < 3) return std::nullopt;
  ++spans;
  return kCapsVertices + kJoinVertices * (spans - 1) + 2 * (s * (n - 1) + spans);
}

uint64_t page_ink_vertex_bound(const PageData& r) {
  uint64_t total = 0;
  for (const StrokeData& d : r.strokes) total = saturating_add(total, ink_vertex_bound(d));
  return total;
}

Result<Page, PageBuildRefusal> build_page(const PageData& r, const TextLayouter& text,
                                          const PageBuildLimits& limits) {
  // Without a budget the bound, which walks every stroke's samples, cannot refuse anything.
  if (limits.max_vertices != kNoLimit && page_ink_vertex_bound(r) > limits.max_vertices) {
    return make_error(PageBuildRefusal::TooManyVertices);
  }
  Page p;
  if (!r.size) {
    p.size = kA4PageSize;
  } else if (*r.size == kEndlessPageSize) {
    p.size = kEndlessPageSize;
  } else {
    const float w = (*r.size)[0];
    const float h = (*r.size)[1];
    if (std::isfinite(w) && std::isfinite(h) && w >= kMinPageSide && h >= kMinPageSide) {
      p.size = {std::fmin(w, kMaxPageSide), std::fmin(h, kMaxPageSide)};
    } else {
      p.size = kA4PageSize;
    }
  }
  p.id = r.id;
  p.background = r.background;
  p.bookmarked = r.bookmarked;
  p.outline_level = r.outline_level;
  p.pdf_background = r.pdf_background;
  p.title = r.title;
  p.comments = r.comments;
  p.strokes.reserve(r.strokes.size());
  const bool counting = !limits.defer_ink_vertices && limits.count_ink_from != kNoLimit &&
                        page_ink_vertex_bound(r) > limits.count_ink_from;
  std::vector<uint32_t> counted;  // per stroke: its exact count when counted, else unused
  if (counting) counted.resize(r.strokes.size(), 0);
  uint64_t built = 0;
  for (size_t i = 0; i < r.strokes.size(); ++i) {
    const StrokeData& d = r.strokes[i];
    if (limits.stop && limits.stop->load(std::memory_order_relaxed)) return make_error(PageBuildRefusal::Stopped);
    const std::optional<uint64_t> count = counting ? exact_ink_vertex_count(d) : std::nullopt;
    if (count && *count <= UINT32_MAX) {
      p.strokes.push_back(build_stroke_with(d, text, false));
      counted[i] = static_cast<uint32_t>(*count);
      built = saturating_add(built, *count);
    } else {
      p.strokes.push_back(build_stroke_with(d, text, !limits.defer_ink_vertices));
      built = saturating_add(built, p.strokes.back().vertices.size());
    }
    if (built > limits.max_vertices) return make_error(PageBuildRefusal::TooManyVertices);
  }
  p.revision = 0;
  p.read_only = false;
  p.loaded = true;
  if (limits.defer_ink_vertices) {
    // The built text boxes and pictures keep their vertices; the rebuild makes the rest.
    p.geometry_released = true;
    return p;
  }
  p.geometry_dirty = true;
  if (counting) {
    const Stroke* first = p.strokes.data();
    rebuild_geometry_cache(p, [&](const Stroke& s) -> std::optional<uint32_t> { return counted[&s - first]; });
  } else {
    rebuild_geometry_cache(p);
  }
  return p;
}

Page page_from_record(const PageData& r, const TextLayouter& text) {
  return std::move(build_page(r, text, PageBuildLimits{kNoLimit, nullptr})).value();
}

}  // namespace tavrin
