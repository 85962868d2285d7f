// The arithmetic of the mouse and the wheel, apart from the window: what a press hits, the
// stroke a recognised shape becomes, the shape tool's conversion of an existing stroke, the
// make-space drag following the pointer, and the wheel's zoom factor and scroll distance.
// Pure functions of their arguments; the pointer handler (app/pointer) applies the results.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "geometry/points.h"
#include "editing/make_space.h"
#include "model/page_records.h"
#include "editing/page_shapes.h"  // stroke_from_shape
#include "model/stroke.h"
#include "render/viewport.h"

namespace tavrin {

// A press hits a stroke within this many page units of its line.
inline constexpr float kPointerHitReach = 25.0f;

// True when the screen point (pixels) hits the selection's box or handles while a selection
// exists, or when its page point lies inside the page and within 25 units of one of the
// strokes. Only strokes whose box, grown by 25 on each side, holds the point are measured.
// `ui_scale` is pixels per interface point.
bool hit_test_at_pointer(const CanvasView& view, std::span<const Stroke> strokes,
                         std::span<const uint64_t> selection_ids, float x, float y, float ui_scale);


// What the shape tool's click at a page point turns into a figure: the stroke stroke_at_point
// picks, replaced by the figure its points are recognised as, keeping its id and colour, in
// the pen width (millimetres). None when no stroke is near or it is recognised as nothing. A
// text box or a picture is never converted: its points are only its box's corners, and a
// figure in its place would drop the text or the picture.
struct ShapeConversion {
  uint64_t id = 0;
  Stroke stroke;
};
std::optional<ShapeConversion> shape_conversion_at(std::span<const Stroke> strokes, Vec2 page_point,
                                                   float pen_width_mm);

// The make-space drag under the pointer's y (pixels): its offset becomes the page units from the
// drag's line to the pointer, measured with the view's scale over 1000 units. No drag, or a view
// that shows no length, changes nothing.
void update_make_space_drag(const Viewport& view, MakeSpaceDrag& drag, float y_px);

// One wheel event: a turn by lines, or a distance in pixels (touchpads). Positive y scrolls up,
// positive x to the right.
struct WheelDelta {
  enum class Unit : uint8_t { Lines, Pixels };
  Unit unit = Unit::Lines;
  double x = 0.0;
  double y = 0.0;

  static WheelDelta lines(float x, float y) { return {Unit::Lines, x, y}; }
  static WheelDelta pixels(double x, double y) { return {Unit::Pixels, x, y}; }
};

// The zoom factor of a wheel event from its vertical part: 1.12 per line up, 1 / 1.12 per line
// down; a pixel distance d gives 1 + min(d x 0.005, 0.5) upwards and the inverse of that
// downwards. No vertical movement gives 1.
float wheel_zoom_factor(const WheelDelta& delta);

// The screen distance (pixels) a wheel event scrolls: lines count 120 pixels times the window's
// scale factor, pixels as given. With Shift a purely vertical movement scrolls sideways.
Vec2 wheel_scroll_delta(const WheelDelta& delta, float scale_factor, bool shift);

}  // namespace tavrin
