/*
 * Works out what mouse and wheel events mean in page terms, leaving it to the caller to act on
 * most results. Hit tests and shape conversion look up strokes at a point, the make-space drag
 * turns a pixel position into page units, and the wheel functions yield a zoom factor or a scroll
 * distance. Only the make-space function writes to an argument, the drag's offset.
 */
#include "editing/pointer_ops.h"

#include <cmath>

#include "base/floats.h"
#include "geometry/shape_geometry.h"
#include "editing/selection.h"
#include "shapes/recognise.h"

namespace tavrin {
namespace {

// The smallest pixel distance that counts as wheel movement (a float's subnormal range lies below).
constexpr double kWheelPixelEpsilon = 0x1p-150;

bool inside_grown_box(const Bbox& box, float x, float y, float grow) {
  return x >= box[0] - grow && x <= box[2] + grow && y >= box[1] - grow && y <= box[3] + grow;
}

}  // namespace

bool hit_test_at_pointer(const CanvasView& view, std::span<const Stroke> strokes,
                         std::span<const uint64_t> selection_ids, float x, float y, float ui_scale) {
  // The selection is tested in screen pixels before the page test, because its handles can stick
  // out past the page's edge.
  if (!selection_ids.empty() &&
      !hit_test_selection(selection_ids, strokes, view.viewport, x, y, ui_scale).is<SelectionHit::None>()) {
    return true;
  }
  const std::optional<Vec2> p = screen_to_page_inside(view, x, y);
  if (!p) return false;
  for (const Stroke& s : strokes) {
    if (!inside_grown_box(s.bbox, p->x, p->y, kPointerHitReach)) continue;
    if (stroke_distance(s, p->x, p->y) <= kPointerHitReach) return true;
  }
  return false;
}

std::optional<ShapeConversion> shape_conversion_at(std::span<const Stroke> strokes, Vec2 page_point,
                                                   float pen_width_mm) {
  const Stroke* picked = stroke_at_point(strokes, page_point.x, page_point.y);
  if (picked == nullptr || picked->has_box()) return std::nullopt;
  std::optional<RecognizedShape> shape = recognise_shape(std::span<const StrokePoint>(picked->points));
  if (!shape) return std::nullopt;
  // Ten page units make a millimetre, so a 0.5 mm pen gives a width of 5.
  return ShapeConversion{picked->id, stroke_from_shape(*shape, picked->id, picked->color, pen_width_mm * 10.0f)};
}

void update_make_space_drag(const Viewport& view, MakeSpaceDrag& drag, float y_px) {
  if (!drag.active) return;
  const float scale = screen_scale(view);
  const float start = view.origin.y + scale * (drag.line_y + view.scroll.y);
  const float later = view.origin.y + scale * (drag.line_y + 1000.0f + view.scroll.y);
  // With origin and scroll at 0, a scale of 0.5 and the line at 200, start is 100 and later is
  // 600, so per_unit is 0.5. A pointer at pixel 150 then gives an offset of 100 units.
  const float per_unit = (later - start) / 1000.0f;
  if (per_unit > 0.0f) drag.delta = (y_px - start) / per_unit;
}

float wheel_zoom_factor(const WheelDelta& delta) {
  if (delta.unit == WheelDelta::Unit::Pixels) {
    const double dy = delta.y;
    // A distance of 40 gives 1.2, and 200 is capped at 1.5. The same distance downwards gives the
    // inverse, so equal turns up and down cancel out.
    if (dy > kWheelPixelEpsilon) return static_cast<float>(1.0 + fmin_nan(dy * 0.005, 0.5));
    if (dy < -kWheelPixelEpsilon) return static_cast<float>(1.0 / (1.0 + fmin_nan(-dy * 0.005, 0.5)));
    return 1.0f;
  }
  const float lines = static_cast<float>(delta.y);
  if (lines > 0.0f) return std::pow(1.12f, lines);
  if (lines < 0.0f) return std::pow(0.89285713f, -lines);
  return 1.0f;
}

Vec2 wheel_scroll_delta(const WheelDelta& delta, float scale_factor, bool shift) {
  float dx = static_cast<float>(delta.x);
  float dy = static_cast<float>(delta.y);
  if (delta.unit == WheelDelta::Unit::Lines) {
    dx *= 120.0f * scale_factor;
    dy *= 120.0f * scale_factor;
  }
  // A movement that already has a sideways part is left as it is, even with Shift.
  if (shift && dx == 0.0f) return Vec2{dy, 0.0f};
  return Vec2{dx, dy};
}

}  // namespace tavrin
