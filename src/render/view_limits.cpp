#include "render/view_limits.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/floats.h"

namespace tavrin {
namespace {

constexpr float kDegenerateScale = 1e-6f;
// Clamps and the follow record ignore changes below this (page units).
constexpr float kViewTolerance = 0.001f;
// The margin the view may show beyond the content of the endless page.
constexpr float kEndlessMargin = 100.0f;

// The page point under a screen point, (0, 0) for a degenerate scale.
Vec2 page_point(const Viewport& v, float x, float y) {
  const float s = screen_scale(v);
  if (s < kDegenerateScale) return {0.0f, 0.0f};
  return {(x - v.origin.x) / s - v.scroll.x, (y - v.origin.y) / s - v.scroll.y};
}

std::optional<Vec2> correction(Vec2 p, Vec2 q) {
  const Vec2 d{p.x - q.x, p.y - q.y};
  if (!(std::hypot(d.x, d.y) >= kViewTolerance)) return std::nullopt;
  return d;
}

}  // namespace

Vec2 largest_page_size(std::span<const Vec2> sizes) {
  Vec2 largest{1.0f, 1.0f};
  for (const Vec2& s : sizes) {
    largest.x = fmax_nan(largest.x, s.x);
    largest.y = fmax_nan(largest.y, s.y);
  }
  return largest;
}

bool page_size_differs(Vec2 a, Vec2 b) { return !(a.x == b.x) || !(a.y == b.y); }

Vec2 endless_view_limit(std::span<const Stroke> strokes) {
  if (strokes.empty()) return {kEndlessSheetCorner.x - kEndlessMargin, kEndlessSheetCorner.y - kEndlessMargin};
  Vec2 m{std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity()};
  for (const Stroke& s : strokes) {
    m.x = fmin_nan(m.x, s.bbox[0]);
    m.y = fmin_nan(m.y, s.bbox[1]);
  }
  return {fmax_nan(fmin_nan(m.x, kEndlessSheetCorner.x) - kEndlessMargin, 0.0f),
          fmax_nan(fmin_nan(m.y, kEndlessSheetCorner.y) - kEndlessMargin, 0.0f)};
}

std::optional<Vec2> endless_scroll_correction(const CanvasView& view, Vec2 limit) {
  const Viewport& v = view.viewport;
  const Vec2 p = page_point(v, v.inset_left, 0.0f);
  const Vec2 q{fmax_nan(p.x, limit.x), fmax_nan(p.y, limit.y)};
  return correction(p, q);
}

std::optional<Vec2> continuous_scroll_correction(const CanvasView& view, const PageStack& stack) {
  if (stack.offsets.empty()) return std::nullopt;
  const Viewport& v = view.viewport;
  const Vec2 p = page_point(v, v.origin.x + v.page_screen_size.x * 0.5f, static_cast<float>(view.surface_height) * 0.5f);
  Vec2 lo = stack.offsets[0];
  Vec2 hi{stack.offsets[0].x + stack.sizes[0].x, stack.offsets[0].y + stack.sizes[0].y};
  for (size_t i = 1; i < stack.offsets.size(); ++i) {
    const Vec2 o = stack.offsets[i];
    lo = {fmin_nan(lo.x, o.x), fmin_nan(lo.y, o.y)};
    hi = {fmax_nan(hi.x, o.x + stack.sizes[i].x), fmax_nan(hi.y, o.y + stack.sizes[i].y)};
  }
  const Vec2 q{fmin_nan(fmax_nan(p.x, lo.x), hi.x), fmin_nan(fmax_nan(p.y, lo.y), hi.y)};
  return correction(p, q);
}

std::optional<size_t> follow_page(FollowView& last, const CanvasView& view, const PageStack& stack, size_t current,
                                  bool busy) {
  if (stack.offsets.empty()) return std::nullopt;
  const Viewport& v = view.viewport;
  const float y = v.scroll.y + stack.offsets[0].y;
  const auto moved = [](float a, float b) { return std::fabs(a - b) > kViewTolerance; };
  const bool changed =
      !last.valid || moved(last.user_zoom, v.user_zoom) || moved(last.scroll_x, v.scroll.x) || moved(last.stack_scroll_y, y);
  if (!changed || busy) return std::nullopt;
  last = FollowView{true, v.user_zoom, v.scroll.x, y};
  const PageAtCentre centre = page_at_screen_centre(view, stack);
  if (!centre.inside || centre.index == current) return std::nullopt;
  return centre.index;
}

std::vector<size_t> visible_neighbour_pages(const CanvasView& view, const PageStack& stack) {
  const Viewport& v = view.viewport;
  const float s = screen_scale(v);
  float top = 0.0f;
  float bottom = 0.0f;
  if (s >= kDegenerateScale) {
    top = (0.0f - v.origin.y) / s - v.scroll.y;
    bottom = (static_cast<float>(view.surface_height) - v.origin.y) / s - v.scroll.y;
  }
  std::vector<size_t> pages;
  if (top > bottom || !std::isfinite(top) || !std::isfinite(bottom)) return pages;
  for (size_t i = 0; i < stack.offsets.size(); ++i) {
    const float y = stack.offsets[i].y;
    if (!(y + stack.sizes[i].y >= top)) continue;
    if (!(y <= bottom)) break;
    if (i != stack.anchor) pages.push_back(i);
  }
  if (pages.size() > kMaxNeighbourPages) {
    const auto distance = [&](size_t i) { return i > stack.anchor ? i - stack.anchor : stack.anchor - i; };
    std::stable_sort(pages.begin(), pages.end(), [&](size_t a, size_t b) { return distance(a) < distance(b); });
    pages.resize(kMaxNeighbourPages);
    std::sort(pages.begin(), pages.end());
  }
  return pages;
}





}  // namespace tavrin
