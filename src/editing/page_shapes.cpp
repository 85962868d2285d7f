/*
 * Turns recognised figures into strokes and display names, and joins two crossing lines into an
 * axis cross. merge_crossing_lines gets a line from the page's last stroke and hands it with the
 * new one to axis_cross_of, which judges direction, length and crossing place. The caller receives
 * the old stroke's id with the cross, since the page itself is left unchanged here.
 * stroke_from_shape then gives a figure its drawable form.
 */
#include "editing/page_shapes.h"

#include <cmath>

#include "geometry/shape_geometry.h"
#include "i18n/i18n.h"
#include "shapes/recognise.h"

namespace tavrin {

namespace {

// tan 25 degrees: a line within 25 degrees of an axis counts as lying along it.
constexpr float kTan25 = 0.46630767f;
constexpr float kMinAxisSpan = 30.0f;  // 3 mm
constexpr float kMinCrossFraction = 0.2f;

// A line from (0, 0) to (100, 40) passes, as 40 <= 46.6, while one to (100, 50) does not.
// Multiplying instead of dividing copes with a run of zero. A line of no length passes both
// direction tests and is stopped by the span check in axis_cross_of.
bool horizontal_ish(const LineShape& l) {
  return std::fabs(l.end.y - l.start.y) <= kTan25 * std::fabs(l.end.x - l.start.x);
}
bool vertical_ish(const LineShape& l) {
  return std::fabs(l.end.x - l.start.x) <= kTan25 * std::fabs(l.end.y - l.start.y);
}

}  // namespace

std::optional<RecognizedShape> axis_cross_of(const LineShape& previous, const LineShape& next) {
  const LineShape* h = nullptr;
  const LineShape* v = nullptr;
  if (horizontal_ish(previous) && vertical_ish(next)) {
    h = &previous;
    v = &next;
  } else if (vertical_ish(previous) && horizontal_ish(next)) {
    h = &next;
    v = &previous;
  } else {
    return std::nullopt;
  }
  const float vmin = std::fmin(v->start.y, v->end.y);
  const float vmax = std::fmax(v->start.y, v->end.y);
  const float hmin = std::fmin(h->start.x, h->end.x);
  const float hmax = std::fmax(h->start.x, h->end.x);
  // The negated comparisons refuse a NaN span too, which a plain less-than test would let through.
  if (!(vmax - vmin >= kMinAxisSpan) || !(hmax - hmin >= kMinAxisSpan)) return std::nullopt;
  // The axes are straightened through the lines' midpoints, not through their exact intersection:
  // a vertical line running from x = 98 to x = 102 gives an axis at x = 100.
  const float x = (v->start.x + v->end.x) / 2.0f;
  const float y = (h->start.y + h->end.y) / 2.0f;
  // For a horizontal line from x = 0 to x = 100 the margin is 20, so the crossing must lie between
  // 20 and 80. An L or a T is refused this way.
  const float hmargin = kMinCrossFraction * (hmax - hmin);
  const float vmargin = kMinCrossFraction * (vmax - vmin);
  if (!(x - hmin >= hmargin && hmax - x >= hmargin && y - vmin >= vmargin && vmax - y >= vmargin)) {
    return std::nullopt;
  }
  CoordinateSystemShape axes;
  axes.origin = {x, y};
  axes.x_axis_end = {hmax, y};
  axes.y_axis_end = {x, vmin};  // page y grows downwards: the upper end
  axes.with_arrows = true;
  // The left end comes first, then the lower one. Their presence also makes shape_label_german
  // choose "Achsenkreuz".
  axes.negative_ends = std::array<Vec2, 2>{Vec2{hmin, y}, Vec2{x, vmax}};
  return RecognizedShape{axes};
}

std::optional<std::pair<uint64_t, RecognizedShape>> merge_crossing_lines(const Document& doc,
                                                                          const RecognizedShape& figure) {
  const LineShape* next = figure.get_if<LineShape>();
  if (!next) return std::nullopt;
  const Page& page = doc.current_page();
  if (page.strokes.empty()) return std::nullopt;
  const Stroke& prev = page.strokes.back();
  // Boxes have corner points that could be recognised as a figure, so they are ruled out before
  // recognition.
  if (prev.text || prev.image || prev.tool == StrokeTool::Highlighter) return std::nullopt;
  const std::optional<RecognizedShape> prev_figure = prev.shape ? prev.shape : recognise_shape(prev.points);
  const LineShape* prev_line = prev_figure ? prev_figure->get_if<LineShape>() : nullptr;
  if (!prev_line) return std::nullopt;
  std::optional<RecognizedShape> axes = axis_cross_of(*prev_line, *next);
  if (!axes) return std::nullopt;
  return std::pair<uint64_t, RecognizedShape>{prev.id, std::move(*axes)};
}

std::string_view shape_label_german(const RecognizedShape& figure) {
  switch (figure.kind()) {
    case ShapeKind::Line: return "Gerade";
    case ShapeKind::Circle: return "Kreis";
    case ShapeKind::Ellipse: return "Ellipse";
    case ShapeKind::Arrow: return figure.as<ArrowShape>().double_head ? "Doppelpfeil" : "Pfeil";
    case ShapeKind::Rectangle: return "Rechteck";
    case ShapeKind::CoordinateSystem:
      return figure.as<CoordinateSystemShape>().negative_ends ? "Achsenkreuz" : "Koordinatensystem";
    case ShapeKind::Triangle: return "Dreieck";
    case ShapeKind::Rhombus: return "Raute (Rhombus)";
    case ShapeKind::Polygon:
      switch (figure.as<PolygonShape>().vertices.size()) {
        case 5: return "Fünfeck (Pentagon)";
        case 6: return "Sechseck (Hexagon)";
        case 8: return "Achteck (Oktagon)";
        default: return "Polygon";
      }
    case ShapeKind::Octahedron: return "Oktaeder (3D-Kantenmodell)";
  }
  return "Polygon";
}

std::string_view shape_label(const RecognizedShape& figure) { return tr(shape_label_german(figure)); }

Stroke stroke_from_shape(const RecognizedShape& shape, uint64_t id, const Rgba& color, float width) {
  ShapeGeometry geo = shape_geometry(shape, color, width);
  Stroke s = Stroke::create(id, std::move(geo.points), std::move(geo.vertices), color);
  // Keeping the figure lets merge_crossing_lines read it back later without recognising the points
  // again.
  s.shape = shape;
  s.width = width;
  s.finalized = true;
  s.tool = StrokeTool::Shape;
  return s;
}

}  // namespace tavrin
