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

Vec2 largest_page_size(const PageSizeRuns& runs) {
  Vec2 largest{1.0f, 1.0f};
  for (const PageSizeRun& r : runs.runs) {
    largest.x = fmax_nan(largest.x, r.size.x);
    largest.y = fmax_nan(largest.y, r.size.y);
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
  if (stack_count(stack) == 0) return std::nullopt;
  const Viewport& v = view.viewport;
  const Vec2 p = page_point(v, v.origin.x + v.page_screen_size.x * 0.5f, static_cast<float>(view.surface_height) * 0.5f);
  const auto [lo, hi] = stack_bounds(stack);
  const Vec2 q{fmin_nan(fmax_nan(p.x, lo.x), hi.x), fmin_nan(fmax_nan(p.y, lo.y), hi.y)};
  return correction(p, q);
}

std::optional<size_t> follow_page(FollowView& last, const CanvasView& view, const PageStack& stack, size_t current,
                                  bool busy) {
  if (stack_count(stack) == 0) return std::nullopt;
  const Viewport& v = view.viewport;
  const double y = static_cast<double>(v.scroll.y) - stack.anchor_top;
  const auto moved = [](double a, double b) { return std::fabs(a - b) > kViewTolerance; };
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
  // The band is found by binary search: from the page before the one holding the band's top
  // (its bottom may touch the band) to the last whose top is at or above the band's bottom.
  // Only the pages of the band are visited, however long the notebook.
  const size_t from = stack_pages_above(stack, top);
  const size_t to = stack_pages_above(stack, bottom);
  for (size_t i = from > 1 ? from - 2 : 0; i < to; ++i) {
    const float y = stack_offset(stack, i).y;
    if (!(y + stack_size(stack, i).y >= top)) continue;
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
