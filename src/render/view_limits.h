// The frame's arithmetic on the view: the largest page size the fit uses, the limits that keep
// the view on the notebook's content (the endless page and the continuous page stack), the
// rule that lets the current page follow the scroll position, the neighbour pages a continuous
// frame draws Plain functions on `CanvasView`; the frame applies
// the results and writes the camera.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "model/stroke.h"
#include "render/viewport.h"

namespace tavrin {

// Component-wise maximum of the page sizes, each component at least 1 (NaN never wins); worked
// out over the runs of sizes.
Vec2 largest_page_size(const PageSizeRuns& runs);
// Exact comparison; a NaN component counts as different.
bool page_size_differs(Vec2 a, Vec2 b);

// The endless page: the top-left corner the view may not pass, 100 units above and left of the
// content, the content's corner capped at that of the A4 sheet around the page centre, never
// below 0. (48850, 48415) without strokes.
Vec2 endless_view_limit(std::span<const Stroke> strokes);

// The scroll change that keeps the view in bounds, or none when it is within 0.001 units.
// Endless page: the visible top-left corner beside a left side panel stays below and right of
// `limit`. Continuous layout: the middle of the window, on the current page's horizontal centre,
// stays inside the box of the page stack. A degenerate scale takes the page point (0, 0).
std::optional<Vec2> endless_scroll_correction(const CanvasView& view, Vec2 limit);
std::optional<Vec2> continuous_scroll_correction(const CanvasView& view, const PageStack& stack);

// The view at which the page follow last ran.
struct FollowView {
  bool valid = false;
  float user_zoom = 0.0f;
  float scroll_x = 0.0f;
  // Vertical scroll measured from the top of the first page; in double precision, since that top
  // lies far above in a long notebook.
  double stack_scroll_y = 0.0;
  friend bool operator==(const FollowView&, const FollowView&) = default;
};

// The page follow of the continuous layout. While the user is busy nothing happens and `last`
// stays, so the rule runs on the first idle frame after. When the view moved by more than 0.001
// since `last` (or `last` is not valid), `last` takes the view and the result is the page under
// the window's middle line when that lies on a page other than `current`.
std::optional<size_t> follow_page(FollowView& last, const CanvasView& view, const PageStack& stack, size_t current,
                                  bool busy);

// At most this many neighbour pages are drawn around the current one.
inline constexpr size_t kMaxNeighbourPages = 12;

// The pages besides the stack's anchor that reach into the visible band, ascending; with more
// than 12 the 12 nearest to the anchor (ties: the lower index first), again ascending. None when
// the band is not finite or upside down.
std::vector<size_t> visible_neighbour_pages(const CanvasView& view, const PageStack& stack);



}  // namespace tavrin
