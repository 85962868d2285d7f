#include "render/page_budget.h"

#include <gtest/gtest.h>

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

TEST(PageBudget, ShownPagesMoveToTheFrontAndEmptyOnesDropOut) {
  RecentPages recent{{7, 3, 9, 4, 5}};
  // Drawn now: 4 (current, listed first) and 9; page 5 holds nothing any more; 3 is gone.
  const std::vector<PageGeometryUse> pages = {drawn(4, 8), held(7, 8), drawn(9, 8), held(5, 0), held(6, 8)};
  note_shown_pages(recent, pages);
  EXPECT_EQ(recent.ids, (std::vector<uint64_t>{4, 9, 7}));
}

}  // namespace
}  // namespace tavrin
