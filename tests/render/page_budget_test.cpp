#include "render/page_budget.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace tavrin {
namespace {

PageGeometryUse drawn(uint64_t id, uint64_t bytes) { return {id, bytes, true, true}; }
PageGeometryUse held(uint64_t id, uint64_t bytes) { return {id, bytes, false, true}; }

TEST(PageBudget, DrawnAndUnreleasablePagesAlwaysKeepTheirGeometry) {
  const std::vector<PageGeometryUse> pages = {drawn(1, 500), {2, 300, false, false}, held(3, 10), drawn(4, 0)};
  RecentPages recent{{3, 1, 2}};
  // Even a budget they alone exceed leaves them; the rest goes.
  EXPECT_EQ(choose_released_pages(pages, recent, 0), (std::vector<size_t>{2}));
  EXPECT_EQ(choose_released_pages(pages, recent, 100), (std::vector<size_t>{2}));
}

TEST(PageBudget, RecentPagesStayWhileTheyFitInRecencyOrder) {
  struct Case {
    const char* name;
    uint64_t budget;
    std::vector<size_t> released;
  };
  // Page 1 drawn (5 bytes); shown before it, newest first: 2, 3, 4 (10 bytes each); page 5 held
  // geometry but was never shown.
  const std::vector<PageGeometryUse> pages = {drawn(1, 5), held(2, 10), held(3, 10), held(4, 10), held(5, 1)};
  const RecentPages recent{{1, 2, 3, 4}};
  const Case cases[] = {
      {"room for all", 1000, {4}},
      {"exactly two more", 25, {3, 4}},
      {"one byte short of two", 24, {2, 3, 4}},
      {"only the drawn page", 5, {1, 2, 3, 4}},
      {"drawn page beyond the budget", 0, {1, 2, 3, 4}},
  };
  for (const Case& c : cases) EXPECT_EQ(choose_released_pages(pages, recent, c.budget), c.released) << c.name;
}

TEST(PageBudget, AnOlderSmallPageDoesNotJumpAheadOfABigNewerOne) {
  const std::vector<PageGeometryUse> pages = {drawn(1, 0), held(2, 50), held(3, 1)};
  EXPECT_EQ(choose_released_pages(pages, RecentPages{{2, 3}}, 20), (std::vector<size_t>{1, 2}));
}

PageGeometryUse beside(uint64_t id, uint64_t bytes) { return {id, bytes, false, true, true}; }

// The pages before and after the current one are where a turn goes (drawn ahead in the paged
// layout): they keep their vertices beyond the budget, as the drawn page does, and the recently
// shown pages share what is left of it.
TEST(PageBudget, ThePagesATurnGoesToKeepTheirGeometryBeyondTheBudget) {
  struct Case {
    const char* name;
    uint64_t budget;
    std::vector<size_t> released;
  };
  // Page 5 current (10 bytes); 4 and 6 beside it, never shown (10 each); shown before, newest
  // first: 3, 2 (10 each).
  const std::vector<PageGeometryUse> pages = {drawn(5, 10), beside(6, 10), beside(4, 10), held(3, 10), held(2, 10)};
  const RecentPages recent{{5, 3, 2}};
  const Case cases[] = {
      {"room for all", 50, {}},
      {"room for one shown page", 40, {4}},
      {"room for the current page only", 10, {3, 4}},
      {"no room at all", 0, {3, 4}},
  };
  for (const Case& c : cases) EXPECT_EQ(choose_released_pages(pages, recent, c.budget), c.released) << c.name;
  // Not being drawn, they do not count as shown.
  RecentPages shown{{3}};
  note_shown_pages(shown, pages);
  EXPECT_EQ(shown.ids, (std::vector<uint64_t>{5, 3}));
}

// Full pages of 200 strokes of 100 samples hold 12-15 MiB of vertices: the default budget keeps
// the current page and the one turned from, so that paging back and forth builds nothing, and
// lets the page turned from before that go.
TEST(PageBudget, TheDefaultBudgetKeepsThePageTurnedFromOfFullPages) {
  for (const uint64_t mib : {12u, 15u}) {
    const uint64_t page = mib << 20;
    const std::vector<PageGeometryUse> pages = {drawn(3, page), held(2, page), held(1, page)};
    EXPECT_EQ(choose_released_pages(pages, RecentPages{{3, 2, 1}}, kPageGeometryBudgetBytes), (std::vector<size_t>{2}))
        << mib << " MiB pages";
  }
}

TEST(PageBudget, ShownPagesMoveToTheFrontAndEmptyOnesDropOut) {
  RecentPages recent{{7, 3, 9, 4, 5}};
  // Drawn now: 4 (current, listed first) and 9; page 5 holds nothing any more; 3 is gone.
  const std::vector<PageGeometryUse> pages = {drawn(4, 8), held(7, 8), drawn(9, 8), held(5, 0), held(6, 8)};
  note_shown_pages(recent, pages);
  EXPECT_EQ(recent.ids, (std::vector<uint64_t>{4, 9, 7}));
}

TEST(PageBudget, TheSweepGoesRoundEveryPage) {
  struct Case {
    const char* name;
    size_t next;
    size_t count;
    size_t per_frame;
    std::vector<size_t> swept;
    size_t next_after;
  };
  const Case cases[] = {
      {"from the start", 0, 10, 3, {0, 1, 2}, 3},
      {"round the end", 8, 10, 3, {8, 9, 0}, 1},
      {"fewer pages than a frame's share", 1, 3, 32, {1, 2, 0}, 1},
      {"pages taken out behind it", 7, 5, 2, {0, 1}, 2},
      {"no pages", 4, 0, 3, {}, 4},
  };
  for (const Case& c : cases) {
    PageSweep sweep{c.next};
    EXPECT_EQ(sweep_pages(sweep, c.count, c.per_frame), c.swept) << c.name;
    EXPECT_EQ(sweep.next, c.next_after) << c.name;
  }
}

// However long the notebook, every page is weighed within page_count / kPagesSweptPerFrame
// frames (rounded up), and no frame weighs more than the pages it touches and the sweep's share.
TEST(PageBudget, EveryPageIsWeighedWithinItsShareOfFrames) {
  for (const size_t n : {size_t{1}, size_t{31}, size_t{32}, size_t{1000}, size_t{4097}}) {
    PageList pages{std::vector<Page>(n)};
    for (size_t i = 0; i < n; ++i) pages[i].id = i + 1;
    const size_t current = n / 2;
    std::vector<bool> weighed(n, false);
    PageSweep sweep;
    const size_t frames = (n + kPagesSweptPerFrame - 1) / kPagesSweptPerFrame;
    for (size_t f = 0; f < frames; ++f) {
      const std::vector<size_t> at = pages_to_weigh(pages, current, {}, {}, sweep);
      EXPECT_LE(at.size(), kPagesSweptPerFrame + 3) << n;
      for (const size_t i : at) weighed[i] = true;
    }
    EXPECT_EQ(std::count(weighed.begin(), weighed.end(), false), 0) << n << " pages";
  }
}

TEST(PageBudget, TheWeighedPagesAreTheTouchedOnesEachOnce) {
  PageList pages{std::vector<Page>(200)};
  for (size_t i = 0; i < pages.size(); ++i) pages[i].id = 1000 + i;
  // Page 1010 was seen at 10 and is still there; 1150 moved from 40 to 150 (pages put in
  // before it); 1100 is new to the budget (a neighbour drawn now); 77 is gone.
  const PagePlaces places = {{1010, 10}, {1150, 40}, {77, 5}};
  const std::vector<uint64_t> ids = {1010, 1150, 1100, 77, 1010};
  PageSweep sweep{9};
  const std::vector<size_t> at = pages_to_weigh(pages, 100, ids, places, sweep);
  const std::vector<size_t> expected = {100, 10, 150, 101, 99, 9, 11, 12};  // 9 ... 40 swept, 10 once
  ASSERT_GE(at.size(), expected.size());
  EXPECT_EQ(std::vector<size_t>(at.begin(), at.begin() + 7), std::vector<size_t>(expected.begin(), expected.begin() + 7));
  EXPECT_EQ(at.size(), 5 + kPagesSweptPerFrame - 1);
  EXPECT_EQ(sweep.next, 9 + kPagesSweptPerFrame);
  std::vector<size_t> sorted = at;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
}

TEST(PageBudget, APageIsFoundWhereverItWentAndNotWhenGone) {
  PageList pages{std::vector<Page>(300)};
  for (size_t i = 0; i < pages.size(); ++i) pages[i].id = i + 1;
  struct Case {
    const char* name;
    uint64_t id;
    std::optional<size_t> hint;
    std::optional<size_t> found;
  };
  const Case cases[] = {
      {"at its place", 5, 4, 4},
      {"near it", 50, 30, 49},
      {"far away", 290, 3, 289},
      {"without a hint", 7, std::nullopt, 6},
      {"a hint past the end", 300, 900, 299},
      {"gone", 301, 10, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(locate_page(pages, c.id, c.hint), c.found) << c.name;
}

}  // namespace
}  // namespace tavrin
