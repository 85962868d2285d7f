#include "interface/selection_overlay.h"

#include <utility>

#include "base/floats.h"
#include "i18n/i18n.h"

namespace tavrin {
namespace {

constexpr Rgba8 kBandFill = premul8(5, 16, 33, 35);
constexpr Rgba8 kBandOutline = premul8(69, 138, 220, 220);
constexpr Rgba8 kBoxBlue = rgb8(70, 150, 255);
constexpr Rgba8 kHandleRing = rgb8(40, 90, 180);
constexpr Rgba8 kCornerRing = rgb8(30, 80, 170);
constexpr Rgba8 kWhite = rgb8(255, 255, 255);
constexpr Rgba8 kLabel = rgb8(220, 220, 220);

// Interface points.
constexpr float kRotateStem = 24.0f;
constexpr float kRotateRadius = 6.0f;
constexpr float kCornerHalf = 3.5f;  // 7 × 7 squares
constexpr float kLabelBelow = 16.0f;
constexpr float kLabelSize = 11.0f;

// A page point on screen, in points.
Vec2 to_points(const Viewport& v, Vec2 p, float ppp) {
  const float s = screen_scale(v);
  return {((p.x + v.scroll.x) * s + v.origin.x) / ppp, ((p.y + v.scroll.y) * s + v.origin.y) / ppp};
}

std::pair<Vec2, Vec2> sorted(Vec2 a, Vec2 b) {
  return {{fmin_nan(a.x, b.x), fmin_nan(a.y, b.y)}, {fmax_nan(a.x, b.x), fmax_nan(a.y, b.y)}};
}

OverlayShape rect(Vec2 min, Vec2 max, float radius, bool filled, float thickness, Rgba8 colour) {
  OverlayShape s;
  s.kind = OverlayShape::Kind::Rect;
  s.a = min;
  s.b = max;
  s.radius = radius;
  s.filled = filled;
  s.thickness = thickness;
  s.colour = colour;
  return s;
}

OverlayShape circle(Vec2 centre, float radius, bool filled, float thickness, Rgba8 colour) {
  OverlayShape s;
  s.kind = OverlayShape::Kind::Circle;
  s.a = centre;
  s.radius = radius;
  s.filled = filled;
  s.thickness = thickness;
  s.colour = colour;
  return s;
}

}  // namespace

std::string selection_label(size_t count) {
  if (count == 1) return std::string(tr("1 Objekt | [R] Drehen [Entf] Löschen"));
  return format_named(tr("{count} Objekte | [R] Drehen [Entf] Löschen"), {{"count", static_cast<uint64_t>(count)}});
}

std::vector<OverlayShape> selection_overlay(const Selection& selection, std::span<const Stroke> page_strokes,
                                            const Viewport& view, float pixels_per_point) {
  std::vector<OverlayShape> shapes;
  const float ppp = pixels_per_point > 0.0f ? pixels_per_point : 1.0f;

  if (const auto* band = selection.drag.get_if<SelectionDrag::Marquee>()) {
    const auto [min, max] = sorted(to_points(view, band->start, ppp), to_points(view, band->current, ppp));
    shapes.push_back(rect(min, max, 4.0f, true, 0.0f, kBandFill));
    shapes.push_back(rect(min, max, 4.0f, false, 1.5f, kBandOutline));
    return shapes;
  }

  const std::optional<Bbox> box = selection_bounds(selection.ids, page_strokes);
  if (!box) return shapes;
  const auto [min, max] =
      sorted(to_points(view, {(*box)[0], (*box)[1]}, ppp), to_points(view, {(*box)[2], (*box)[3]}, ppp));
  const float cx = (min.x + max.x) / 2.0f;
  const Vec2 knob{cx, min.y - kRotateStem};

  shapes.push_back(rect(min, max, 3.0f, false, 1.5f, kBoxBlue));
  OverlayShape stem;
  stem.kind = OverlayShape::Kind::Line;
  stem.a = {cx, min.y};
  stem.b = knob;
  stem.thickness = 1.2f;
  stem.colour = kBoxBlue;
  shapes.push_back(stem);
  shapes.push_back(circle(knob, kRotateRadius, true, 0.0f, kWhite));
  shapes.push_back(circle(knob, kRotateRadius, false, 1.5f, kHandleRing));

  for (const Vec2 c : {min, Vec2{max.x, min.y}, max, Vec2{min.x, max.y}}) {
    const Vec2 a{c.x - kCornerHalf, c.y - kCornerHalf};
    const Vec2 b{c.x + kCornerHalf, c.y + kCornerHalf};
    shapes.push_back(rect(a, b, 2.0f, true, 0.0f, kWhite));
    shapes.push_back(rect(a, b, 2.0f, false, 1.2f, kCornerRing));
  }

  OverlayShape label;
  label.kind = OverlayShape::Kind::Text;
  label.a = {cx, max.y + kLabelBelow};
  label.colour = kLabel;
  label.text = selection_label(selection.ids.size());
  label.text_size = kLabelSize;
  shapes.push_back(std::move(label));
  return shapes;
}

AspectLock aspect_lock_of(const Selection& selection, std::span<const Stroke> page_strokes) {
  const std::optional<bool> on_page = selection_on_page(selection.ids, page_strokes);
  if (!on_page || !*on_page) return AspectLock::NothingSelected;
  return selection.intersects(page_strokes) ? AspectLock::Locked : AspectLock::Free;
}

}  // namespace tavrin
