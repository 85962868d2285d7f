/*
 * Maps between page units and screen points for the page lines and the scrollbar. page_scrollbar
 * works out a ScrollbarGeometry, which the badge and drag functions then take as their shared
 * input. During a drag, the value from scrollbar_grab goes into scrollbar_target, whose result can
 * be tested by scrollbar_moves_view and labelled by scrollbar_page_label. No state is kept here,
 * so the caller has to hold the grab for the length of the drag.
 */
#include "interface/page_scrollbar.h"

#include <algorithm>
#include <cmath>

#include "base/floats.h"

namespace tavrin {
namespace {

float page_top(const PageStack& s, size_t i) { return stack_offset(s, i).y; }
float page_bottom(const PageStack& s, size_t i) { return stack_offset(s, i).y + stack_size(s, i).y; }

}  // namespace

std::vector<PageSeparator> page_separators(const PageStack& stack, const ViewTransform& view, const UiRect& screen) {
  std::vector<PageSeparator> out;
  // Only the tops that can reach the screen are looked at: those within its band of page units.
  const float scale = view.scale;
  // Written as a negation so that a NaN scale is turned away together with zero and negative ones,
  // before the divisions below.
  if (!(scale > 0.0f)) return out;
  const float from_y = (screen.min_y - 1.0f - view.offset_y) / scale;
  const float to_y = (screen.max_y + 1.0f - view.offset_y) / scale;
  const size_t n = stack_count(stack);
  // Starts one page early, but never below index 1, since each line needs the page before it. The
  // end below reaches one page further for the same margin, and the test in the loop drops what
  // lies off the screen.
  const size_t first = std::max<size_t>(stack_pages_above(stack, from_y), 2) - 1;
  const size_t end = std::min(n, stack_pages_above(stack, to_y) + 1);
  for (size_t i = first; i < end; ++i) {
    const float y = page_top(stack, i) * view.scale + view.offset_y;
    if (y < screen.min_y - 1.0f || y > screen.max_y + 1.0f) continue;
    const Vec2 above = stack_offset(stack, i - 1);
    const Vec2 here = stack_offset(stack, i);
    const float left = std::min(above.x, here.x);
    const float right = std::max(above.x + stack_size(stack, i - 1).x, here.x + stack_size(stack, i).x);
    out.push_back(PageSeparator{y, left * view.scale + view.offset_x, right * view.scale + view.offset_x});
  }
  return out;
}

ScrollbarGeometry page_scrollbar(const PageStack& stack, const UiRect& screen, const ViewTransform& view,
                                 bool sidebar_right) {
  ScrollbarGeometry g;
  if (stack_count(stack) > 0) {
    const auto [lo, hi] = stack_bounds(stack);
    g.top = lo.y;
    g.bottom = hi.y;
  }
  // At least 1, so an empty stack, whose top and bottom both stay 0, does not divide by zero.
  const float doc = fmax_nan(g.bottom - g.top, 1.0f);
  const float scale = fmax_nan(view.scale, 0.000001f);
  const float visible = screen.height() / scale;
  g.track_x = sidebar_right ? fmax_nan(screen.max_x - kScrollbarTrackWidth, screen.min_x) : screen.min_x;
  g.track_top = screen.min_y + 12.0f;
  g.length = fmax_nan(screen.height() - 24.0f, 1.0f);
  // With 1000 units visible, a stack of 3000 and a track of 600, the thumb is 1000 / 4000 * 600 =
  // 150. The lower limit shrinks with a track shorter than the minimum thumb, which keeps the
  // clamp's bounds in order.
  g.thumb = clamp_f(visible / (doc + visible) * g.length, std::min(kScrollbarMinThumb, g.length), g.length);
  g.view_middle = ((screen.min_y + screen.max_y) / 2.0f - view.offset_y) / scale;
  // The view's middle, not its top edge, sets the thumb: at the stack's top f is 0, at its bottom
  // 1.
  const float f = clamp_f((g.view_middle - g.top) / doc, 0.0f, 1.0f);
  g.thumb_top = g.track_top + (g.length - g.thumb) * f;
  return g;
}

std::vector<ScrollbarBadge> scrollbar_presence_badges(const ScrollbarGeometry& g, const PageStack& stack,
                                                      const std::vector<Presence>& presences,
                                                      const std::vector<uint64_t>& page_ids) {
  std::vector<ScrollbarBadge> badges;
  const float doc = fmax_nan(g.bottom - g.top, 1.0f);
  // Searching only the part both lists cover keeps the found index valid for the stack.
  const size_t n = std::min(stack_count(stack), page_ids.size());
  for (const Presence& p : presences) {
    const auto at = std::find(page_ids.begin(), page_ids.begin() + static_cast<std::ptrdiff_t>(n), p.page);
    if (at == page_ids.begin() + static_cast<std::ptrdiff_t>(n)) continue;
    const size_t i = static_cast<size_t>(at - page_ids.begin());
    const float middle = page_top(stack, i) + stack_size(stack, i).y / 2.0f;
    const float f = clamp_f((middle - g.top) / doc, 0.0f, 1.0f);
    // The same travel as the thumb's: with length 600, thumb 150 and f = 0.5 the badge stands 225
    // + 75 = 300 below the track's top.
    badges.push_back({p.name, g.track_top + f * (g.length - g.thumb) + g.thumb / 2.0f});
  }
  return badges;
}

float scrollbar_grab(const ScrollbarGeometry& g, float pointer_y) {
  if (pointer_y >= g.thumb_top && pointer_y <= g.thumb_top + g.thumb) return pointer_y - g.thumb_top;
  return g.thumb / 2.0f;
}

float scrollbar_target(const ScrollbarGeometry& g, float pointer_y, float grab) {
  // Reverses the thumb placement. With track top 12, length 600, thumb 150 and grab 75, a pointer
  // at 312 gives 225 / 450 = 0.5, the middle of the stack. The divisor's minimum of 1 covers a
  // thumb that fills the track.
  const float f = clamp_f((pointer_y - grab - g.track_top) / fmax_nan(g.length - g.thumb, 1.0f), 0.0f, 1.0f);
  return g.top + (g.bottom - g.top) * f;
}

bool scrollbar_moves_view(const ScrollbarGeometry& g, float target) { return std::fabs(target - g.view_middle) > 0.5f; }

std::optional<std::string> scrollbar_page_label(const PageStack& stack, float target) {
  const size_t count = stack_count(stack);
  const size_t n = stack_pages_above(stack, target);
  // The second test also gives no label in a gap between two pages.
  if (n == 0 || target > page_bottom(stack, n - 1)) return std::nullopt;
  return std::to_string(n) + " / " + std::to_string(count);
}

}  // namespace tavrin
