/*
 * Tests the edits that change a page's strokes and its history together: adding, updating and
 * replacing strokes changes the list and records an undo entry, while an edit that matches nothing
 * leaves strokes, history and the dirty flag alone. Strokes are matched by id alone, from the end
 * of the list when an id repeats, and update, replace and remove follow the same rule.
 */
#include "model/page_strokes.h"

#include <gtest/gtest.h>

#include "support/model_fakes.h"

namespace tavrin {
namespace {

using test::ids_of;
using test::ink;

Page page_of(std::vector<Stroke> strokes) {
  Page p;
  p.id = 1;
  p.loaded = true;
  p.strokes = std::move(strokes);
  return p;
}

TEST(PageStrokes, AddStrokeRecordsAndAppends) {
  Page page = page_of({ink(1, {{0, 0}})});
  page.history.redo.push_back(HistoryEntry::StrokeAdded{ink(9, {{0, 0}})});
  add_stroke(page, ink(2, {{1, 1}}));
  EXPECT_EQ(ids_of(page.strokes), (std::vector<uint64_t>{1, 2}));
  EXPECT_TRUE(page.geometry_dirty);
  EXPECT_TRUE(page.history.redo.empty());
  ASSERT_EQ(page.history.undo.size(), 1u);
  EXPECT_EQ(page.history.undo[0].get_if<HistoryEntry::StrokeAdded>()->stroke, page.strokes[1]);
}

TEST(PageStrokes, EmptyOrUnmatchedEditsRecordNothing) {
  Page page = page_of({ink(1, {{0, 0}})});
  // A redo entry put in by hand shows whether an edit reached the history, since a push would
  // empty redo.
  page.history.redo.push_back(HistoryEntry::StrokeAdded{ink(9, {{0, 0}})});
  add_strokes(page, {});
  update_stroke(page, 77, ink(77, {{5, 5}}));
  // One side is empty in this call and the next, so no strokes pair up, although id 1 is on the
  // page.
  replace_strokes(page, {}, {ink(1, {{5, 5}})});
  replace_strokes(page, {ink(1, {{0, 0}})}, {});
  EXPECT_TRUE(page.history.undo.empty());
  EXPECT_EQ(page.history.redo.size(), 1u);
  EXPECT_FALSE(page.geometry_dirty);
  EXPECT_EQ(page.strokes[0], ink(1, {{0, 0}}));
}

TEST(PageStrokes, UpdateAndReplaceKeepThePlace) {
  Page page = page_of({ink(1, {{0, 0}}), ink(2, {{1, 1}}), ink(3, {{2, 2}})});
  update_stroke(page, 2, ink(2, {{8, 8}}));
  EXPECT_EQ(ids_of(page.strokes), (std::vector<uint64_t>{1, 2, 3}));
  EXPECT_EQ(page.strokes[1].points[0].x, 8.0f);
  const auto* changed = page.history.undo.back().get_if<HistoryEntry::StrokeChanged>();
  ASSERT_NE(changed, nullptr);
  EXPECT_EQ(changed->before.points[0].x, 1.0f);
  EXPECT_EQ(changed->after.points[0].x, 8.0f);

  // Old and new strokes pair up by position in the two lists, so the new stroke 99 is skipped with
  // its unmatched partner and stroke 1 still gets its own.
  replace_strokes(page, {page.strokes[0], ink(99, {{0, 0}})}, {ink(1, {{4, 4}}), ink(99, {{6, 6}})});
  EXPECT_EQ(ids_of(page.strokes), (std::vector<uint64_t>{1, 2, 3}));  // 99 has no match: skipped
  EXPECT_EQ(page.strokes[0].points[0].x, 4.0f);
  EXPECT_TRUE(page.history.undo.back().is<HistoryEntry::StrokesReplaced>());
}

// Strokes read from a file may repeat an id. One rule decides which stroke an entry means: the
// strokes of a list sharing an id match the last as many strokes of that id on the page.
TEST(StrokeMatching, DuplicateIdsMatchTheLastStrokes) {
  // The listed strokes below have no points, so the id alone decides. The fives sit at 0, 2 and 3:
  // two listed fives take 2 and 3, three take all.
  const std::vector<Stroke> page = {ink(5, {{0, 0}}), ink(1, {{1, 1}}), ink(5, {{2, 2}}), ink(5, {{3, 3}})};
  struct Case {
    const char* name;
    std::vector<Stroke> list;
    std::vector<std::optional<size_t>> want;
  };
  const Case cases[] = {
      {"one stroke: the last with its id", {ink(5, {})}, {3}},
      {"two of an id: the last two, in order", {ink(5, {}), ink(5, {})}, {2, 3}},
      {"more than the page holds: the surplus finds nothing", {ink(1, {}), ink(1, {})}, {1, std::nullopt}},
      {"mixed ids", {ink(5, {}), ink(1, {}), ink(5, {}), ink(5, {})}, {0, 1, 2, 3}},
      {"unknown id", {ink(6, {})}, {std::nullopt}},
  };
  for (const Case& c : cases) EXPECT_EQ(match_strokes(page, c.list), c.want) << c.name;
  EXPECT_EQ(find_stroke(page, 5), 3u);
  EXPECT_EQ(find_stroke(page, 6), std::nullopt);
}

TEST(StrokeMatching, UpdateAndReplaceActOnTheSameStrokeWithDuplicateIds) {
  Page page = page_of({ink(5, {{0, 0}}), ink(5, {{2, 2}})});
  // The last stroke with id 5 is at index 1, so the one at index 0 keeps its point.
  update_stroke(page, 5, ink(5, {{9, 9}}));
  EXPECT_EQ(page.strokes[0].points[0].x, 0.0f);
  EXPECT_EQ(page.strokes[1].points[0].x, 9.0f);

  // Moving both strokes of the id replaces each by its own moved copy, in order.
  replace_strokes(page, page.strokes, {ink(5, {{10, 0}}), ink(5, {{19, 9}})});
  EXPECT_EQ(page.strokes[0].points[0].x, 10.0f);
  EXPECT_EQ(page.strokes[1].points[0].x, 19.0f);
}

TEST(StrokeMatching, RemoveTakesOneStrokePerListedStroke) {
  std::vector<Stroke> strokes = {ink(5, {{0, 0}}), ink(2, {{1, 1}}), ink(5, {{2, 2}})};
  // One listed 5 takes one stroke, the last at index 2; the 5 at the origin stays.
  remove_matching_strokes(strokes, std::vector<Stroke>{ink(5, {})});
  EXPECT_EQ(ids_of(strokes), (std::vector<uint64_t>{5, 2}));
  EXPECT_EQ(strokes[0].points[0].x, 0.0f);
}

}  // namespace
}  // namespace tavrin
