/*
 * Keeps the mapping between page and screen: screen = (page + scroll) * s + origin, where s is
 * zoom times user_zoom. fit_page_to_window sets zoom, origin and the stored sizes, while panning
 * and zooming change only scroll and user_zoom; the conversions and the camera read them all. A
 * fit must therefore follow a change of window, insets or page size. The page stack uses the same
 * page units, measured from the top left of its anchor page.
 */
#include "render/viewport.h"

#include <algorithm>
#include <cmath>

#include "base/floats.h"

namespace tavrin {
namespace {

// Below this scale the mapping has no inverse worth computing.
constexpr float kDegenerateScale = 1e-6f;

// The page y under the middle of the window; 0 when the scale is degenerate.
float centre_page_y(const CanvasView& view) {
  const Viewport& v = view.viewport;
  const float s = screen_scale(v);
  if (s < kDegenerateScale) return 0.0f;
  return (static_cast<float>(view.surface_height) * 0.5f - v.origin.y) / s - v.scroll.y;
}

}  // namespace

CanvasView new_canvas_view(uint32_t width, uint32_t height) {
  CanvasView view;
  // At least one pixel each way, so that camera_uniforms does not divide by zero.
  view.surface_width = std::max(width, 1u);
  view.surface_height = std::max(height, 1u);
  fit_page_to_window(view);
  return view;
}

float screen_scale(const Viewport& v) { return v.zoom * v.user_zoom; }

PageStack layout_pages(const PageSizeRuns& runs, size_t anchor) {
  PageStack stack;
  if (runs.count == 0) return stack;
  stack.runs = runs;
  // An anchor past the end becomes the last page. The early return above ensures that count - 1
  // does not wrap.
  stack.anchor = std::min(anchor, runs.count - 1);
  stack.anchor_top = top_of_page(runs, stack.anchor);
  stack.anchor_width = size_of_page(runs, stack.anchor).x;
  return stack;
}

PageStack layout_pages(std::span<const Vec2> sizes, size_t anchor) {
  return layout_pages(page_size_runs_of(sizes), anchor);
}

Vec2 stack_size(const PageStack& stack, size_t i) { return size_of_page(stack.runs, i); }

Vec2 stack_offset(const PageStack& stack, size_t i) {
  const Vec2 size = stack_size(stack, i);
  // The anchor itself lies at (0, 0). A page 1000 wide beside an anchor 2100 wide starts at x =
  // 550. The tops are subtracted before narrowing to float, which keeps nearby offsets precise far
  // down a long notebook.
  return {(stack.anchor_width - size.x) * 0.5f, static_cast<float>(top_of_page(stack.runs, i) - stack.anchor_top)};
}

size_t stack_pages_above(const PageStack& stack, float y) {
  if (std::isnan(y)) return 0;
  // The result is a count, so the last page starting at or above y has index count - 1, and 0
  // means y lies above the first page. y is relative to the anchor, hence the added anchor_top.
  return pages_with_top_at_most(stack.runs, static_cast<double>(y) + stack.anchor_top);
}

std::array<Vec2, 2> stack_bounds(const PageStack& stack) {
  const size_t n = stack_count(stack);
  if (n == 0) return {Vec2{}, Vec2{}};
  // Every page is centred on the anchor, so the widest page reaches furthest to both sides.
  float widest = stack.runs.runs.front().size.x;
  for (const PageSizeRun& run : stack.runs.runs) widest = fmax_nan(widest, run.size.x);
  return {Vec2{(stack.anchor_width - widest) * 0.5f, stack_offset(stack, 0).y},
          Vec2{(stack.anchor_width + widest) * 0.5f, stack_offset(stack, n - 1).y + stack_size(stack, n - 1).y}};
}

PageAtCentre page_at_screen_centre(const CanvasView& view, const PageStack& stack) {
  const float c = centre_page_y(view);
  const size_t k = stack_pages_above(stack, c);
  if (k == 0) return {false, 0};
  const size_t index = k - 1;
  const float bottom = stack_offset(stack, index).y + stack_size(stack, index).y;
  // Below the bottom edge of the page the index still names that page, but it is reported as not
  // inside.
  return {c <= bottom, index};
}

Vec2 screen_to_page(const CanvasView& view, float x, float y) {
  const Viewport& v = view.viewport;
  const float s = screen_scale(v);
  if (s < kDegenerateScale) return {0.0f, 0.0f};
  // Points off the page are pulled to its nearest edge, unlike in screen_to_page_inside, which
  // returns none for them. fmax_nan also turns a NaN coordinate into 0.
  Vec2 p{fmax_nan((x - v.origin.x) / s - v.scroll.x, 0.0f),
         fmax_nan((y - v.origin.y) / s - v.scroll.y, 0.0f)};
  // fmin ignores a NaN page size, which leaves that component unclamped.
  p.x = fmin_nan(p.x, v.page_size.x);
  p.y = fmin_nan(p.y, v.page_size.y);
  return p;
}

std::optional<Vec2> screen_to_page_inside(const CanvasView& view, float x, float y) {
  const Viewport& v = view.viewport;
  const float s = screen_scale(v);
  Vec2 p{0.0f, 0.0f};
  if (s >= kDegenerateScale) {
    p = {(x - v.origin.x) / s - v.scroll.x, (y - v.origin.y) / s - v.scroll.y};
  }
  // Written as positive comparisons so that a NaN coordinate or page size counts as outside.
  const bool inside = p.x >= 0.0f && p.x <= v.page_size.x && p.y >= 0.0f && p.y <= v.page_size.y;
  if (!inside) return std::nullopt;
  return p;
}

Vec2 view_centre_on_page(const CanvasView& view) {
  return screen_to_page(view, static_cast<float>(view.surface_width) * 0.5f,
                        static_cast<float>(view.surface_height) * 0.5f);
}

void pan_view(CanvasView& view, float dx, float dy) {
  Viewport& v = view.viewport;
  const float s = screen_scale(v);
  if (s > kDegenerateScale) {
    // Scroll is in page units: a drag of 30 pixels at scale 1.5 adds 20.
    v.scroll.x += dx / s;
    v.scroll.y += dy / s;
  }
}

void zoom_at(CanvasView& view, float x, float y, float factor) {
  Viewport& v = view.viewport;
  const float old_zoom = v.user_zoom;
  const float new_zoom = fmin_nan(kMaxUserZoom, fmax_nan(kMinUserZoom, old_zoom * factor));
  // At a zoom limit nothing changes, so further zooming there does not shift the scroll.
  if (std::fabs(new_zoom - old_zoom) < 1e-6f) return;
  const float r = new_zoom / old_zoom;
  // The screen position of the page's own corner, worked out from the old zoom and scroll before
  // either is overwritten.
  const float p0x = old_zoom * v.zoom * v.scroll.x + v.origin.x;
  const float p0y = old_zoom * v.zoom * v.scroll.y + v.origin.y;
  v.user_zoom = new_zoom;
  const float s = new_zoom * v.zoom;
  // A degenerate fit (zoom 0) has no scroll that keeps the point; dividing would leave NaN in
  // the scroll for good, so the scroll stays.
  if (s < kDegenerateScale) return;
  // Moves that corner away from (x, y) by the zoom ratio, so the page point under it stays put.
  // With zoom 1 and no origin or scroll, doubling at x = 100 puts the corner at -100 and the
  // scroll at -50; page x 100 is still under the point, since (100 - 50) * 2 = 100.
  v.scroll.x = (x - r * (x - p0x) - v.origin.x) / s;
  v.scroll.y = (y - r * (y - p0y) - v.origin.y) / s;
}

void scroll_to_y(CanvasView& view, float y) {
  const float c = centre_page_y(view);
  // The page y at the centre falls as scroll grows, so adding c - y brings y to the middle.
  view.viewport.scroll.y += c - y;
}

void fit_page_to_window(CanvasView& view) {
  Viewport& v = view.viewport;
  const float w = static_cast<float>(view.surface_width);
  const float h = static_cast<float>(view.surface_height);
  // Each inset is held between 0 and half the window, so the free width cannot turn negative.
  const float left = fmin_nan(w / 2.0f, fmax_nan(0.0f, v.inset_left));
  const float right = fmin_nan(w / 2.0f, fmax_nan(0.0f, v.inset_right));
  const float free_width = w - left - right;
  // Leaves 24 pixels on each side, but at least 10 to fit into, which keeps the zoom positive in a
  // tiny window.
  const float avail_w = fmax_nan(free_width - 48.0f, 10.0f);
  const float avail_h = fmax_nan(h - 48.0f, 10.0f);
  const Vec2 current = view.current_page_size;

  if (current.x == kEndlessExtent.x && current.y == kEndlessExtent.y) {
    // Fit the A4 area around the page centre: (48950, 48515) ... (51050, 51485).
    v.zoom = fmin_nan(avail_w / kA4Extent.x, avail_h / kA4Extent.y);
    // Centres the sheet, then steps back by its corner's distance from the page origin, since
    // origin is where page point (0, 0) lands.
    v.origin.x = left + (free_width - kA4Extent.x * v.zoom) / 2.0f - kEndlessSheetCorner.x * v.zoom;
    v.origin.y = (h - kA4Extent.y * v.zoom) / 2.0f - kEndlessSheetCorner.y * v.zoom;
    v.page_screen_size = {kEndlessExtent.x * v.zoom, kEndlessExtent.y * v.zoom};
  } else {
    // Fitting to the largest page keeps the zoom when moving between pages of different sizes.
    // fmax takes the largest size's component where the current one is NaN.
    const Vec2 size{fmax_nan(fmax_nan(view.largest_page_size.x, current.x), 1.0f),
                    fmax_nan(fmax_nan(view.largest_page_size.y, current.y), 1.0f)};
    v.zoom = fmin_nan(avail_w / size.x, avail_h / size.y);
    v.origin.x = left + (free_width - current.x * v.zoom) / 2.0f;
    // Uses the largest height, not the current one, so pages of different heights start at the
    // same screen y. Horizontally the current page is centred by its own width.
    v.origin.y = (h - size.y * v.zoom) / 2.0f;
    v.page_screen_size = {current.x * v.zoom, current.y * v.zoom};
  }
  v.page_size = current;
  v.viewport_size = {w, h};
}

CameraUniforms camera_uniforms(const CanvasView& view) {
  const Viewport& v = view.viewport;
  const float lift = (view.paper_colour >= 3 && view.adapt_ink_colors) ? 1.0f : 0.0f;
  const float s = screen_scale(v);
  const float w = v.viewport_size.x;
  const float h = v.viewport_size.y;
  CameraUniforms c;
  // Screen pixels become clip space by 2 * x / w - 1. The y scale is negative because page y grows
  // downwards and clip y upwards.
  c.transform_scale[0] = 2.0f * s / w;
  c.transform_scale[1] = -2.0f * s / h;
  c.transform_offset[0] = 2.0f * (v.scroll.x * s + v.origin.x) / w - 1.0f;
  c.transform_offset[1] = 1.0f - 2.0f * (v.scroll.y * s + v.origin.y) / h;
  c.ink_params[0] = lift;
  c.ink_params[2] = w / 2.0f;
  c.ink_params[3] = h / 2.0f;
  return c;
}

CameraUniforms neighbour_camera(const CameraUniforms& current, Vec2 offset) {
  CameraUniforms c = current;
  // Shifting a page by offset adds scale * offset to the translation, so a neighbour shares the
  // current page's scale and needs only its stack_offset.
  c.transform_offset[0] = current.transform_scale[0] * offset.x + current.transform_offset[0];
  c.transform_offset[1] = current.transform_scale[1] * offset.y + current.transform_offset[1];
  return c;
}

}  // namespace tavrin
