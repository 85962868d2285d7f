// The runs of page sizes: their form, the look-ups by page and by height, and when the
// document's cached runs are made again.
#include "model/page_sizes.h"

#include <gtest/gtest.h>

#include <vector>

#include "model/document.h"

namespace tavrin {
namespace {

const Vec2 kA4{2100, 2970};
const Vec2 kWide{3000, 1000};

TEST(PageSizeRuns, ConsecutiveEqualSizesShareARun) {
  const std::vector<Vec2> sizes = {kA4, kA4, kWide, kA4, kA4, kA4};
  const PageSizeRuns r = page_size_runs_of(sizes);
  EXPECT_EQ(r.count, 6u);
  ASSERT_EQ(r.runs.size(), 3u);
  EXPECT_EQ(r.runs[0], (PageSizeRun{kA4, 0, 2, 0.0}));
  EXPECT_EQ(r.runs[1], (PageSizeRun{kWide, 2, 1, 5940.0}));
  EXPECT_EQ(r.runs[2], (PageSizeRun{kA4, 3, 3, 6940.0}));
  EXPECT_TRUE(page_size_runs_of(std::vector<Vec2>{}).runs.empty());
}

TEST(PageSizeRuns, LookUpsByPageAndByHeight) {
  const std::vector<Vec2> sizes = {kA4, kA4, kWide, kA4, kA4, kA4};
  const PageSizeRuns r = page_size_runs_of(sizes);
  const double tops[] = {0, 2970, 5940, 6940, 9910, 12880};
  for (size_t i = 0; i < sizes.size(); ++i) {
    EXPECT_EQ(size_of_page(r, i), sizes[i]) << i;
    EXPECT_EQ(top_of_page(r, i), tops[i]) << i;
  }
  EXPECT_EQ(top_of_page(r, 6), 15850.0);
  EXPECT_EQ(total_height(r), 15850.0);
  struct Case {
    double y;
    size_t pages;
  } cases[] = {
      {-1.0, 0}, {0.0, 1},     {2969.0, 1},  {2970.0, 2}, {5940.0, 3},
      {6939.9, 3}, {6940.0, 4}, {12880.0, 6}, {1e12, 6},
  };
  for (const Case& c : cases) EXPECT_EQ(pages_with_top_at_most(r, c.y), c.pages) << c.y;
}

// Ten million pages of one size are one run, and a page far down keeps its exact top.
TEST(PageSizeRuns, MillionsOfPagesOfOneSize) {
  std::vector<Vec2> sizes(10'000'000, kA4);
  const PageSizeRuns r = page_size_runs_of(sizes);
  ASSERT_EQ(r.runs.size(), 1u);
  EXPECT_EQ(top_of_page(r, 9'999'999), 9'999'999.0 * 2970.0);
  EXPECT_EQ(pages_with_top_at_most(r, 9'999'999.0 * 2970.0), 10'000'000u);
  EXPECT_EQ(pages_with_top_at_most(r, 5'000'000.0 * 2970.0 - 0.5), 5'000'000u);
}

// The document's runs are made again when the page list or a size changes: by the count, by a
// new list, by the layout revision, or when the current page or an end no longer agrees.
TEST(PageSizeRuns, DocumentCacheFollowsChanges) {
  std::vector<Page> pages(4);
  for (size_t i = 0; i < pages.size(); ++i) pages[i].id = i + 1;
  Document doc = Document::from_pages(std::move(pages), 0, 1, 5);
  EXPECT_EQ(page_size_runs(doc).runs.size(), 1u);

  doc.pages[2].size = {1000, 1000};  // a page in the middle: only the revision tells
  EXPECT_EQ(page_size_runs(doc).runs.size(), 1u);
  ++doc.layout_revision;
  EXPECT_EQ(page_size_runs(doc).runs.size(), 3u);

  doc.pages[0].size = {1000, 1000};  // the current page is always compared
  EXPECT_EQ(page_size_runs(doc).runs.size(), 4u);
  EXPECT_EQ(size_of_page(page_size_runs(doc), 0), (Vec2{1000, 1000}));

  doc.append_page(Background::Blank);
  EXPECT_EQ(page_size_runs(doc).count, 5u);
  EXPECT_TRUE(doc.move_page(4, 1));
  EXPECT_EQ(page_size_runs(doc), page_size_runs_of(doc.pages));
}

}  // namespace
}  // namespace tavrin
