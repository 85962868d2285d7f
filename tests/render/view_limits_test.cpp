#include "render/view_limits.h"

#include <gtest/gtest.h>

#include <cmath>

#include "support/plain_view.h"
#include <limits>

namespace tavrin {
namespace {

CanvasView plain_view(uint32_t w, uint32_t h, float zoom, Vec2 origin = {}, Vec2 page = {2100.0f, 2970.0f}) {
  return test::plain_view(w, h, zoom, origin, page);
}

Vec2 page_under(const CanvasView& v, float x, float y) {
  const float s = screen_scale(v.viewport);
  return {(x - v.viewport.origin.x) / s - v.viewport.scroll.x, (y - v.viewport.origin.y) / s - v.viewport.scroll.y};
}

void apply(CanvasView& v, std::optional<Vec2> d) {
  ASSERT_TRUE(d);
  v.viewport.scroll.x += d->x;
  v.viewport.scroll.y += d->y;
}

Stroke stroke_at(float x, float y) {
  Stroke s;
  s.bbox = {x, y, x + 50.0f, y + 50.0f};
  return s;
}

std::vector<Vec2> a4_pages(size_t n) { return std::vector<Vec2>(n, kA4Extent); }

TEST(LargestPageSize, ComponentWiseMaximumAtLeastOne) {
  const std::vector<Vec2> sizes = {{2100, 2970}, {3000, 1000}, {std::nanf(""), 4000}};
  EXPECT_EQ(largest_page_size(page_size_runs_of(sizes)), (Vec2{3000, 4000}));
  EXPECT_EQ(largest_page_size(PageSizeRuns{}), (Vec2{1, 1}));
  const std::vector<Vec2> tiny = {{0.5f, -3.0f}};
  EXPECT_EQ(largest_page_size(page_size_runs_of(tiny)), (Vec2{1, 1}));
  EXPECT_FALSE(page_size_differs({1, 2}, {1, 2}));
  EXPECT_TRUE(page_size_differs({1, 2}, {1, 3}));
  EXPECT_TRUE(page_size_differs({std::nanf(""), 2}, {std::nanf(""), 2}));
}

TEST(EndlessViewLimit, HundredUnitsBeyondTheContentCappedAtTheSheet) {
  struct Case {
    std::vector<Vec2> stroke_corners;
    Vec2 limit;
  };
  const Case cases[] = {
      {{}, {48850, 48415}},                                  // no strokes
      {{{49500, 49600}}, {48850, 48415}},                    // content inside the sheet: the sheet's corner
      {{{30000, 30000}}, {29900, 29900}},                    // content above and left of it
      {{{60000, 40000}, {45000, 70000}}, {44900, 39900}},   // the minimum over all strokes
      {{{50, 20000}}, {0, 19900}},                           // never below 0
      {{{-500, -300}}, {0, 0}},
  };
  for (const Case& c : cases) {
    std::vector<Stroke> strokes;
    for (const Vec2& p : c.stroke_corners) strokes.push_back(stroke_at(p.x, p.y));
    EXPECT_EQ(endless_view_limit(strokes), c.limit) << c.stroke_corners.size();
  }
}

TEST(EndlessScrollCorrection, KeepsTheTopLeftBesideThePanelInsideTheLimit) {
  CanvasView v = plain_view(1000, 800, 0.5f, {0, 0}, kEndlessExtent);
  v.viewport.inset_left = 100.0f;
  const Vec2 limit{48850, 48415};
  // Showing (48000, 47000) at the top left beside the panel: pulled back to the limit.
  v.viewport.scroll = {200.0f - 48000.0f, -47000.0f};
  ASSERT_FLOAT_EQ(page_under(v, 100, 0).x, 48000.0f);
  apply(v, endless_scroll_correction(v, limit));
  EXPECT_NEAR(page_under(v, 100, 0).x, 48850.0f, 0.01f);
  EXPECT_NEAR(page_under(v, 100, 0).y, 48415.0f, 0.01f);
  // Inside the limit nothing moves.
  v.viewport.scroll.y -= 2000.0f;
  v.viewport.scroll.x -= 3000.0f;
  EXPECT_FALSE(endless_scroll_correction(v, limit));
}

TEST(ContinuousScrollCorrection, KeepsTheWindowMiddleInTheStack) {
  // Three A4 pages around the current page 1: the stack runs from y −2970 to 5940.
  const std::vector<Vec2> sizes = a4_pages(3);
  const PageStack stack = layout_pages(sizes, 1);
  CanvasView v = plain_view(1000, 800, 0.25f, {100, 0});
  const float mid_x = v.viewport.origin.x + v.viewport.page_screen_size.x * 0.5f;

  v.viewport.scroll.y = -20000.0f;  // far below the last page
  apply(v, continuous_scroll_correction(v, stack));
  EXPECT_NEAR(page_under(v, mid_x, 400).y, 5940.0f, 0.01f);

  v.viewport.scroll.y = 20000.0f;  // far above the first page
  apply(v, continuous_scroll_correction(v, stack));
  EXPECT_NEAR(page_under(v, mid_x, 400).y, -2970.0f, 0.01f);

  v.viewport.scroll = {5000.0f, 0.0f};  // sideways off the pages
  apply(v, continuous_scroll_correction(v, stack));
  EXPECT_NEAR(page_under(v, mid_x, 400).x, 0.0f, 0.01f);

  v.viewport.scroll = {0.0f, -1000.0f};
  EXPECT_FALSE(continuous_scroll_correction(v, stack));
}

TEST(FollowPage, WaitsWhileBusyAndRunsOnTheFirstIdleFrame) {
  const std::vector<Vec2> sizes = a4_pages(8);
  const PageStack stack = layout_pages(sizes, 0);
  CanvasView v = plain_view(1000, 800, 0.25f);
  // The window's middle (page y 1600 at no scroll) moves into page 5.
  v.viewport.scroll.y = -(5.0f * 2970.0f + 100.0f - 1600.0f);
  FollowView last;

  // A stroke is being drawn: the page stays, the record is left alone.
  EXPECT_FALSE(follow_page(last, v, stack, 0, true));
  EXPECT_FALSE(last.valid);
  // The first idle frame switches and records the view.
  EXPECT_EQ(follow_page(last, v, stack, 0, false), 5u);
  EXPECT_TRUE(last.valid);
  EXPECT_FLOAT_EQ(last.stack_scroll_y, v.viewport.scroll.y);
  // The same view asks nothing again, even if the page did not change.
  EXPECT_FALSE(follow_page(last, v, stack, 0, false));
  // A zoom step re-runs the rule without vertical scrolling.
  v.viewport.user_zoom = 1.01f;
  EXPECT_TRUE(follow_page(last, v, stack, 0, false).has_value());
  EXPECT_FLOAT_EQ(last.user_zoom, 1.01f);
}

TEST(FollowPage, StackScrollIsMeasuredFromTheFirstPage) {
  // After switching to page 5 with the view kept, the scroll grows by the page's offset and the
  // stack's first offset shrinks by it: the record sees no change.
  const std::vector<Vec2> sizes = a4_pages(8);
  CanvasView v = plain_view(1000, 800, 0.25f);
  v.viewport.scroll.y = -(5.0f * 2970.0f + 100.0f - 1600.0f);
  FollowView last;
  ASSERT_EQ(follow_page(last, v, layout_pages(sizes, 0), 0, false), 5u);
  v.viewport.scroll.y += 5.0f * 2970.0f;
  EXPECT_FALSE(follow_page(last, v, layout_pages(sizes, 5), 5, false));
}

TEST(FollowPage, NoSwitchBetweenOrBeyondPages) {
  const std::vector<Vec2> sizes = a4_pages(2);
  const PageStack stack = layout_pages(sizes, 0);
  CanvasView v = plain_view(1000, 800, 0.25f);
  v.viewport.scroll.y = -10000.0f;  // the middle below the last page
  FollowView last;
  EXPECT_FALSE(follow_page(last, v, stack, 0, false));
  EXPECT_TRUE(last.valid);
}

TEST(VisibleNeighbourPages, PagesInTheBandAroundTheCurrentOne) {
  const std::vector<Vec2> sizes = a4_pages(5);
  // 800 px at 0.125 px per unit: the band runs from y −3200 to 3200 of the current page, so
  // around page 2 it reaches the bottom of page 0 and the top of page 3.
  CanvasView v = plain_view(1000, 800, 0.125f, {0, 400});
  EXPECT_EQ(visible_neighbour_pages(v, layout_pages(sizes, 2)), (std::vector<size_t>{0, 1, 3}));
  // Page 0 current: nothing above, page 1 below.
  EXPECT_EQ(visible_neighbour_pages(v, layout_pages(sizes, 0)), (std::vector<size_t>{1}));
  // A band that is not finite has none.
  v.viewport.origin.y = std::numeric_limits<float>::infinity();
  EXPECT_TRUE(visible_neighbour_pages(v, layout_pages(sizes, 2)).empty());
}

TEST(VisibleNeighbourPages, MoreThanTwelveKeepsTheNearestInAscendingOrder) {
  const std::vector<Vec2> sizes = a4_pages(21);
  CanvasView v = plain_view(1000, 800, 0.0001f, {0, 400});  // every page visible
  struct Case {
    size_t current;
    std::vector<size_t> expected;
  };
  const Case cases[] = {
      {10, {4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16}},
      {2, {0, 1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
      {20, {8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(visible_neighbour_pages(v, layout_pages(sizes, c.current)), c.expected) << c.current;
  }
}

}  // namespace
}  // namespace tavrin
