/*
 * Compares the layout around the current page with those around its two turn targets and collects
 * the pages only the latter show.
 */
#include "render/turn_pages.h"

#include <algorithm>

#include "render/view_limits.h"

namespace tavrin {

std::vector<size_t> pages_shown_after_turn(const CanvasView& view, const PageSizeRuns& runs, size_t current) {
  std::vector<size_t> now = visible_neighbour_pages(view, layout_pages(runs, current));
  // The neighbour list omits its anchor; without this line the current page would be reported as
  // new.
  now.push_back(current);
  std::vector<size_t> after;
  const auto add = [&](size_t i) {
    if (std::find(now.begin(), now.end(), i) == now.end() && std::find(after.begin(), after.end(), i) == after.end()) {
      after.push_back(i);
    }
  };
  for (const size_t target : {current + 1, current - 1}) {
    if (target >= runs.count) continue;  // also the page before the first
    add(target);
    for (const size_t i : visible_neighbour_pages(view, layout_pages(runs, target))) add(i);
  }
  return after;
}

}  // namespace tavrin
