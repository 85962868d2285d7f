// The page lines and the page scrollbar of a continuous notebook without a toolkit.
#include "interface/page_scrollbar.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

// Two A4 pages and a narrower one below, the first current; a 1000 × 800 screen.
struct Fixture {
  std::vector<Vec2> sizes{{2100, 2970}, {2100, 2970}, {1000, 1000}};
  PageStack stack = layout_pages(sizes, 0);
  UiRect screen{0, 0, 1000, 800};
  ViewTransform view{100, 0, 0.25f};
};

TEST(PageSeparators, BetweenPagesOnScreenOnly) {
  Fixture f;
  const std::vector<PageSeparator> lines = page_separators(f.stack, f.view, f.screen);
  ASSERT_EQ(lines.size(), 1u);  // the next line, at 1485 points, is off the screen
  EXPECT_FLOAT_EQ(lines[0].y, 742.5f);
  EXPECT_FLOAT_EQ(lines[0].x0, 100);
  EXPECT_FLOAT_EQ(lines[0].x1, 100 + 525);
  // Scrolled down to the second line alone: it runs across the wider of its two pages.
  const std::vector<PageSeparator> lower = page_separators(f.stack, ViewTransform{100, -1000, 0.25f}, f.screen);
  ASSERT_EQ(lower.size(), 1u);
  EXPECT_FLOAT_EQ(lower[0].y, 485);
  EXPECT_FLOAT_EQ(lower[0].x0, 100);
  EXPECT_FLOAT_EQ(lower[0].x1, 625);
}

TEST(PageScrollbar, ThumbFollowsTheView) {
  Fixture f;
  const ScrollbarGeometry g = page_scrollbar(f.stack, f.screen, f.view, false);
  EXPECT_FLOAT_EQ(g.track_x, 0);
  EXPECT_FLOAT_EQ(g.track_top, 12);
  EXPECT_FLOAT_EQ(g.length, 776);
  EXPECT_FLOAT_EQ(g.top, 0);
  EXPECT_FLOAT_EQ(g.bottom, 6940);
  // 3200 of 6940 + 3200 units visible.
  EXPECT_NEAR(g.thumb, 3200.0f / 10140.0f * 776.0f, 1e-3);
  EXPECT_NEAR(g.thumb_top, 12 + (776 - g.thumb) * (1600.0f / 6940.0f), 1e-3);
  EXPECT_FLOAT_EQ(page_scrollbar(f.stack, f.screen, f.view, true).track_x, 972);
}

// A person's badge stands where the thumb's centre would with their page in the middle of the
// view; a page the notebook no longer has shows nobody.
TEST(PageScrollbar, PresenceBadgesStandAtTheirPages) {
  Fixture f;
  const ScrollbarGeometry g = page_scrollbar(f.stack, f.screen, f.view, false);
  const std::vector<Presence> people = {{"Anna", "a", 30, 0}, {"Ben", "b", 99, 0}, {"Cem", "c", 10, 0}};
  const std::vector<ScrollbarBadge> badges = scrollbar_presence_badges(g, f.stack, people, {10, 20, 30});
  ASSERT_EQ(badges.size(), 2u);
  EXPECT_EQ(badges[0].name, "Anna");
  // The third page's middle, 5940 + 500, of 6940 units.
  EXPECT_NEAR(badges[0].y, 12 + 6440.0f / 6940.0f * (776 - g.thumb) + g.thumb / 2, 1e-3);
  EXPECT_EQ(badges[1].name, "Cem");
  EXPECT_NEAR(badges[1].y, 12 + 1485.0f / 6940.0f * (776 - g.thumb) + g.thumb / 2, 1e-3);
}

TEST(PageScrollbar, DragToTheEndsAndTheGrab) {
  Fixture f;
  const ScrollbarGeometry g = page_scrollbar(f.stack, f.screen, f.view, false);
  // On the thumb the grab keeps its place; above or below it the thumb centres on the pointer.
  EXPECT_FLOAT_EQ(scrollbar_grab(g, g.thumb_top + 5), 5);
  EXPECT_FLOAT_EQ(scrollbar_grab(g, g.thumb_top + g.thumb + 10), g.thumb / 2);
  EXPECT_FLOAT_EQ(scrollbar_grab(g, 0), g.thumb / 2);
  EXPECT_FLOAT_EQ(scrollbar_target(g, -500, 0), g.top);
  EXPECT_FLOAT_EQ(scrollbar_target(g, 5000, 0), g.bottom);
  // Holding the thumb still moves nothing.
  const float still = scrollbar_target(g, g.thumb_top + 5, 5);
  EXPECT_NEAR(still, g.view_middle, 0.5f);
  EXPECT_FALSE(scrollbar_moves_view(g, still));
  EXPECT_FALSE(scrollbar_moves_view(g, g.view_middle + 0.5f));
  EXPECT_TRUE(scrollbar_moves_view(g, g.view_middle + 0.6f));
}

TEST(PageScrollbar, PageLabel) {
  Fixture f;
  EXPECT_EQ(scrollbar_page_label(f.stack, 0), "1 / 3");
  EXPECT_EQ(scrollbar_page_label(f.stack, 2970), "2 / 3");  // a page's top is its own
  EXPECT_EQ(scrollbar_page_label(f.stack, 6940), "3 / 3");
  EXPECT_FALSE(scrollbar_page_label(f.stack, -1));
  EXPECT_FALSE(scrollbar_page_label(f.stack, 6941));
}

}  // namespace
}  // namespace tavrin
