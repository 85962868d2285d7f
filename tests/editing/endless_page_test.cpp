/*
 * Checks the switch of a single page between A4 and endless, and the shifted page copy. Going
 * endless adds (48950, 48515) to all content, which puts the middle of the 2100 by 2970 sheet at
 * (50000, 50000); going back subtracts the same amount. A refused switch returns false and leaves
 * the page's size as it was.
 */
#include "editing/endless_page.h"

#include <gtest/gtest.h>

#include <cmath>

#include "support/model_fakes.h"

namespace tavrin {
namespace {

using test::ink;

// The one undo entry is a marker: a count of 1 later shows that the history was left alone, 0 that
// it was cleared.
Page a4_page(std::vector<Stroke> strokes) {
  Page p;
  p.id = 1;
  p.loaded = true;
  p.strokes = std::move(strokes);
  p.history.push(HistoryEntry::StrokeAdded{ink(1, {{0, 0}})});
  return p;
}

TEST(EndlessPage, ToEndlessRefusals) {
  Page with_pdf = a4_page({});
  with_pdf.pdf_background = PdfBackground{"x.pdf", 0, 595, 842};
  Page endless = a4_page({});
  endless.size = kEndlessPageSize;
  Page unloaded = a4_page({});
  unloaded.loaded = false;
  Page fine = a4_page({});
  struct Case {
    const char* name;
    Page page;
    size_t count;
  };
  // Each case departs from an acceptable page in one respect, so a refusal can have only that
  // cause.
  const Case cases[] = {{"two pages", fine, 2}, {"pdf", with_pdf, 1}, {"already endless", endless, 1}, {"not loaded", unloaded, 1}};
  for (const Case& c : cases) {
    Page p = c.page;
    EXPECT_FALSE(page_to_endless(p, c.count)) << c.name;
    EXPECT_EQ(p.size, c.page.size) << c.name;
    EXPECT_EQ(p.history.undo.size(), 1u) << c.name;
  }
}

TEST(EndlessPage, RoundTripMovesStrokesAndShapes) {
  Stroke line = ink(2, {{0, 0}, {100, 50}});
  line.shape = LineShape{{0, 0}, {100, 50}};
  Page p = a4_page({line});
  p.comments.push_back(Comment{1, "a", 0, 10, 10, "c", false});
  ASSERT_TRUE(page_to_endless(p, 1));
  EXPECT_EQ(p.size, kEndlessPageSize);
  // The undo entry holds a stroke in the old coordinates, which would no longer fit the moved
  // content.
  EXPECT_TRUE(p.history.undo.empty());
  EXPECT_TRUE(p.geometry_dirty);
  // Points, vertices, shape and box each store their own coordinates, so each is checked: the end
  // (100, 50) becomes (49050, 48565). Whole numbers of this size are exact in a float, so plain
  // equality works.
  EXPECT_EQ(p.strokes[0].points[0], (StrokePoint{48950, 48515, 0.0, 0.5f}));
  EXPECT_EQ(p.strokes[0].vertices[1].pos, (std::array<float, 2>{49050, 48565}));
  EXPECT_EQ(p.strokes[0].shape->as<LineShape>().end, (Vec2{49050, 48565}));
  EXPECT_EQ(p.strokes[0].bbox, (Bbox{48950, 48515, 49050, 48565}));
  // The comment moves with the content it annotates.
  EXPECT_EQ(p.comments[0].x, 48960.0f);
  EXPECT_EQ(p.comments[0].y, 48525.0f);

  ASSERT_TRUE(endless_page_to_a4(p, 1));
  EXPECT_EQ(p.size, kA4PageSize);
  EXPECT_EQ(p.strokes[0].points[0], (StrokePoint{0, 0, 0.0, 0.5f}));
  EXPECT_EQ(p.strokes[0].shape->as<LineShape>().start, (Vec2{0, 0}));
  EXPECT_EQ(p.comments[0].x, 10.0f);
  EXPECT_EQ(p.comments[0].y, 10.0f);
}

TEST(EndlessPage, CommentsOfAnEmptyPageMoveToo) {
  Page p = a4_page({});
  p.comments.push_back(Comment{1, "a", 0, 1050, 1485, "c", false});
  ASSERT_TRUE(page_to_endless(p, 1));
  // The centre of the A4 sheet lands on the centre of the endless page. With no strokes on the
  // page, this also shows that the move does not depend on there being any.
  EXPECT_EQ(p.comments[0].x, 50000.0f);
  EXPECT_EQ(p.comments[0].y, 50000.0f);
  ASSERT_TRUE(endless_page_to_a4(p, 1));
  EXPECT_EQ(p.comments[0].x, 1050.0f);
  EXPECT_EQ(p.comments[0].y, 1485.0f);
}

TEST(EndlessPage, BackToA4NeedsEverythingOnTheSheet) {
  struct Case {
    const char* name;
    std::vector<Stroke> strokes;
    bool ok;
  };
  const float nan = std::nanf("");
  Stroke nan_box = ink(3, {{49000, 49000}});
  // Every ordered comparison with NaN is false, so a check that only looks for bounds outside the
  // sheet would let this box through.
  nan_box.bbox[2] = nan;
  // On the endless page the sheet covers x 48950 to 51050 and y 48515 to 51485, edges included.
  // The failing cases miss it by one unit: 48949 on the left, 51486 at the bottom.
  const Case cases[] = {
      {"empty", {}, true},
      {"on the sheet's edges", {ink(1, {{48950, 48515}, {51050, 51485}})}, true},
      {"left of the sheet", {ink(1, {{48949, 49000}})}, false},
      {"below the sheet", {ink(1, {{49000, 49000}}), ink(2, {{49000, 51486}})}, false},
      {"nan bound", {nan_box}, false},
  };
  for (const Case& c : cases) {
    Page p = a4_page(c.strokes);
    p.size = kEndlessPageSize;
    EXPECT_EQ(endless_page_to_a4(p, 1), c.ok) << c.name;
    EXPECT_EQ(p.size, c.ok ? kA4PageSize : kEndlessPageSize) << c.name;
  }
  Page two = a4_page({});
  two.size = kEndlessPageSize;
  // The page is empty and would fit, so the page count of 2 alone causes the refusal.
  EXPECT_FALSE(endless_page_to_a4(two, 2));
}

TEST(TranslatedCopy, MovesStrokesAndCommentsLeavesTheSource) {
  Page p = a4_page({ink(2, {{150, 250}})});
  p.comments.push_back(Comment{1, "a", 0, 150, 250, "c", false});
  // The first two arguments are subtracted, so (150, 250) becomes (50, 50); the last two are the
  // size of the copy.
  const Page copy = p.translated_copy(100, 200, 500, 600);
  EXPECT_EQ(copy.comments[0].x, 50.0f);
  EXPECT_EQ(copy.comments[0].y, 50.0f);
  EXPECT_EQ(copy.strokes[0].bbox, (Bbox{50, 50, 50, 50}));
  EXPECT_EQ(copy.size, (PageSize{500, 600}));
  EXPECT_TRUE(copy.geometry_dirty);
  // Unlike the switch to endless, the copy keeps its undo entry.
  EXPECT_EQ(copy.history.undo.size(), 1u);
  // The source must keep its coordinates and size, so the copy may not share its strokes or
  // comments.
  EXPECT_EQ(p.comments[0].x, 150.0f);
  EXPECT_EQ(p.strokes[0].points[0].x, 150.0f);
  EXPECT_EQ(p.size, kA4PageSize);
}

}  // namespace
}  // namespace tavrin
