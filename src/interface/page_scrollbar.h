// The page lines and the page scrollbar of a continuous notebook, worked out without a toolkit:
// where each line between two pages runs on screen, the track and thumb for the view, the grab
// of a drag, the height a drag scrolls to and the page label shown meanwhile. Screen geometry
// in points, page geometry in page units relative to the current page.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "interface/ui_state.h"
#include "render/viewport.h"

namespace tavrin {

inline constexpr float kScrollbarTrackWidth = 28.0f;
inline constexpr float kScrollbarMinThumb = 48.0f;

// The line above page i (i ≥ 1), from the outer of the two pages' left edges to the outer of
// their right edges; lines more than 1 point off the screen are left out.
struct PageSeparator {
  float y = 0.0f;
  float x0 = 0.0f;
  float x1 = 0.0f;
};
std::vector<PageSeparator> page_separators(const PageStack& stack, const ViewTransform& view, const UiRect& screen);

struct ScrollbarGeometry {
  float track_x = 0.0f;    // left edge
  float track_top = 0.0f;
  float length = 1.0f;     // L
  float thumb = 0.0f;      // T
  float thumb_top = 0.0f;
  float top = 0.0f;        // the stack, page units
  float bottom = 0.0f;
  float view_middle = 0.0f;  // page-unit y of the view's middle
};
// Track and thumb for the stack shown through the view: the track along the column's screen
// edge from 12 points below the top to 12 above the bottom.
ScrollbarGeometry page_scrollbar(const PageStack& stack, const UiRect& screen, const ViewTransform& view,
                                 bool sidebar_right);

// Where a drag that starts at the pointer's y holds the thumb: the distance from its top when
// the pointer is on it (edges included), else half its length, so the thumb centres on the
// pointer.
float scrollbar_grab(const ScrollbarGeometry& g, float pointer_y);

// The page-unit height a drag with the pointer at y (and the grab) brings to the middle of the
// view; none when it lies within 0.5 units of where the view already is.
float scrollbar_target(const ScrollbarGeometry& g, float pointer_y, float grab);
bool scrollbar_moves_view(const ScrollbarGeometry& g, float target);

// Where another person's badge stands on the track: where the thumb's centre would be with
// their page in the middle of the view. People on a page the notebook does not have are left out.
struct ScrollbarBadge {
  std::string name;
  float y = 0.0f;
};
std::vector<ScrollbarBadge> scrollbar_presence_badges(const ScrollbarGeometry& g, const PageStack& stack,
                                                      const std::vector<Presence>& presences,
                                                      const std::vector<uint64_t>& page_ids);

// "{n} / {count}" for the page holding the target height; none above the first page or past
// the last.
std::optional<std::string> scrollbar_page_label(const PageStack& stack, float target);

}  // namespace tavrin
