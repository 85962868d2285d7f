#include "render/turn_pages.h"

#include <gtest/gtest.h>

#include <vector>

#include "model/page.h"
#include "support/plain_view.h"

namespace tavrin {
namespace {

std::vector<Vec2> a4_pages(size_t n) { return std::vector<Vec2>(n, kA4Extent); }

CanvasView plain_view(uint32_t w, uint32_t h, float zoom, Vec2 origin = {}) {
  return test::plain_view(w, h, zoom, origin, kA4Extent);
}

// What a turn by one page either way brings into the window that it does not show already.
TEST(PagesShownAfterTurn, ThePageTurnedToAndItsNeighboursNotShownNow) {
  const PageSizeRuns runs = page_size_runs_of(a4_pages(6));
  // The band of VisibleNeighbourPages: from y −3200 to 3200 of the current page, the page above
  // whole, the bottom of the one before it and the top of the one below.
  const CanvasView tall = plain_view(1000, 800, 0.125f, {0, 400});
  // 800 units of the current page from 10 below its top: the current page alone (the page
  // above ends where it begins).
  const CanvasView near = plain_view(1000, 800, 1.0f, {0, -10});
  struct Case {
    const CanvasView* view;
    size_t current;
    std::vector<size_t> expected;
  };
  const Case cases[] = {
      {&tall, 2, {4}},     // turned back, pages 0 to 2 stay in the band
      {&tall, 0, {2}},     // nothing before the first page
      {&tall, 5, {2}},     // nothing after the last
      {&near, 2, {3, 1}},  // the turn forward first
      {&near, 0, {1}},
      {&near, 5, {4}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pages_shown_after_turn(*c.view, runs, c.current), c.expected) << c.current;
  }
  // A single page has nothing to turn to.
  EXPECT_TRUE(pages_shown_after_turn(near, page_size_runs_of(a4_pages(1)), 0).empty());
}

}  // namespace
}  // namespace tavrin
