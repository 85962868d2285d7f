/*
 * Checks that undo and redo move a page's changes back and forth. Each call takes the latest entry
 * of the current page's history, applies it to the strokes, passes it to the opposite list and
 * returns the ids of the pages it touched, or nothing when there was no step to take. Some tests
 * make entries through the editing functions; others push them by hand, and then the page must
 * already look as it does after the change. Entries that change several pages go to a separate
 * handler.
 */
#include "model/undo.h"

#include <gtest/gtest.h>

#include "model/page_strokes.h"
#include "support/model_fakes.h"

namespace tavrin {
namespace {

using test::ids_of;
using test::ink;

// Builds a document whose single page is current and has id 4, which is why the tests expect undo
// and redo to return Ids{4}.
Document doc_with(std::vector<Stroke> strokes) {
  Page p;
  p.id = 4;
  p.loaded = true;
  p.strokes = std::move(strokes);
  return Document::from_pages({std::move(p)}, 0, 100, 5);
}

using Ids = std::vector<uint64_t>;

TEST(Undo, EmptyListsGiveNone) {
  Document doc = doc_with({ink(1, {{0, 0}})});
  EXPECT_FALSE(undo(doc).has_value());
  EXPECT_FALSE(redo(doc).has_value());
  // Another page's history is not the current page's.
  doc.append_page(Background::Blank);
  add_stroke(doc.pages[1], ink(2, {{0, 0}}));
  EXPECT_FALSE(undo(doc).has_value());
  EXPECT_EQ(doc.pages[1].strokes.size(), 1u);
}

TEST(Undo, StrokeAddedRoundTrip) {
  Document doc = doc_with({ink(1, {{0, 0}})});
  add_stroke(doc.current_page(), ink(2, {{1, 1}}));
  // Cleared after the stroke is added, so that the check below proves undo sets the flag itself.
  doc.current_page().geometry_dirty = false;
  EXPECT_EQ(undo(doc), Ids{4});
  EXPECT_EQ(ids_of(doc.current_page().strokes), Ids{1});
  EXPECT_TRUE(doc.current_page().geometry_dirty);
  EXPECT_EQ(redo(doc), Ids{4});
  EXPECT_EQ(ids_of(doc.current_page().strokes), (Ids{1, 2}));
  // The entry has moved back rather than been copied: one on the undo list, none left to redo.
  EXPECT_EQ(doc.current_page().history.undo.size(), 1u);
  EXPECT_TRUE(doc.current_page().history.redo.empty());
}

TEST(Undo, NewChangeAfterTwoUndosEndsRedo) {
  Document doc = doc_with({});
  add_stroke(doc.current_page(), ink(1, {{0, 0}}));
  add_stroke(doc.current_page(), ink(2, {{0, 0}}));
  // Both strokes are now waiting on the redo list. Adding stroke 3 must drop the two entries
  // together; if one stayed, redo would bring back a stroke from a history that no longer fits the
  // page.
  ASSERT_TRUE(undo(doc));
  ASSERT_TRUE(undo(doc));
  add_stroke(doc.current_page(), ink(3, {{0, 0}}));
  EXPECT_FALSE(redo(doc).has_value());
  EXPECT_EQ(ids_of(doc.current_page().strokes), Ids{3});
}

TEST(Undo, StrokesAddedRemovesOnlyThoseAndRedoAppends) {
  Document doc = doc_with({ink(1, {{0, 0}})});
  add_strokes(doc.current_page(), {ink(2, {{0, 0}}), ink(3, {{0, 0}})});
  add_stroke(doc.current_page(), ink(4, {{0, 0}}));
  // The undo list holds the entry for 2 and 3, then the one for 4. Erasing the second leaves
  // stroke 4 on the page without an entry, so undo has to take 2 and 3 out of the middle of 1, 2,
  // 3, 4.
  doc.current_page().history.undo.erase(doc.current_page().history.undo.begin() + 1);  // keep StrokesAdded on top
  ASSERT_TRUE(undo(doc));
  EXPECT_EQ(ids_of(doc.current_page().strokes), (Ids{1, 4}));
  ASSERT_TRUE(redo(doc));
  // Redo does not restore the old places: 2 and 3 now come after 4.
  EXPECT_EQ(ids_of(doc.current_page().strokes), (Ids{1, 4, 2, 3}));
}

TEST(Undo, RemovedStrokesComeBackAtTheEnd) {
  Document doc = doc_with({ink(1, {{0, 0}}), ink(4, {{0, 0}})});
  Page& page = doc.current_page();
  // The order 3, 2 is deliberate: undo must append them as the entry lists them, not sorted by id.
  // The page starts without them, as it would after the removal.
  const std::vector<Stroke> removed = {ink(3, {{3, 3}}), ink(2, {{2, 2}})};
  page.history.push(HistoryEntry::StrokesRemoved{removed});
  ASSERT_TRUE(undo(doc));
  EXPECT_EQ(ids_of(page.strokes), (Ids{1, 4, 3, 2}));
  ASSERT_TRUE(redo(doc));
  EXPECT_EQ(ids_of(page.strokes), (Ids{1, 4}));
}

TEST(Undo, StrokeChangedInPlaceAndMissingStrokeStillMoves) {
  Document doc = doc_with({ink(1, {{0, 0}}), ink(2, {{1, 1}}), ink(3, {{2, 2}})});
  Page& page = doc.current_page();
  update_stroke(page, 2, ink(2, {{7, 7}}));
  ASSERT_TRUE(undo(doc));
  EXPECT_EQ(ids_of(page.strokes), (Ids{1, 2, 3}));
  EXPECT_EQ(page.strokes[1].points[0].x, 1.0f);
  ASSERT_TRUE(redo(doc));
  EXPECT_EQ(page.strokes[1].points[0].x, 7.0f);

  // The changed stroke is gone: undo changes nothing on the page but still moves the entry.
  page.strokes.erase(page.strokes.begin() + 1);
  // The whole strokes are compared, not just their ids, so a change inside a stroke would show as
  // well. Because the entry still moves, it cannot block the older ones beneath it.
  const std::vector<Stroke> before = page.strokes;
  EXPECT_EQ(undo(doc), Ids{4});
  EXPECT_EQ(page.strokes, before);
  EXPECT_EQ(page.history.redo.size(), 1u);
}

TEST(Undo, StrokesReplacedRoundTrip) {
  Document doc = doc_with({ink(1, {{0, 0}}), ink(2, {{1, 1}})});
  Page& page = doc.current_page();
  replace_strokes(page, page.strokes, {ink(1, {{10, 0}}), ink(2, {{11, 1}})});
  ASSERT_TRUE(undo(doc));
  EXPECT_EQ(page.strokes[0].points[0].x, 0.0f);
  EXPECT_EQ(page.strokes[1].points[0].x, 1.0f);
  ASSERT_TRUE(redo(doc));
  EXPECT_EQ(page.strokes[0].points[0].x, 10.0f);
  // A second round trip shows that the entry still holds both the old and the new strokes after
  // moving between the lists.
  ASSERT_TRUE(undo(doc));
  ASSERT_TRUE(redo(doc));
  EXPECT_EQ(page.strokes[1].points[0].x, 11.0f);
}

TEST(Undo, StrokesErasedSwapsPiecesAndOriginals) {
  Document doc = doc_with({ink(1, {{0, 0}}), ink(20, {{0, 0}}), ink(21, {{1, 1}})});
  Page& page = doc.current_page();
  // The second list holds the original stroke and the third the pieces left of it, which are
  // already on the page. Undo takes 20 and 21 away and appends 2; redo does the reverse.
  page.history.push(HistoryEntry::StrokesErased{{}, {ink(2, {{0, 0}, {9, 9}})}, {ink(20, {{0, 0}}), ink(21, {{1, 1}})}});
  ASSERT_TRUE(undo(doc));
  EXPECT_EQ(ids_of(page.strokes), (Ids{1, 2}));
  const std::vector<Stroke> before_redo = page.strokes;
  ASSERT_TRUE(redo(doc));
  EXPECT_EQ(ids_of(page.strokes), (Ids{1, 20, 21}));
  const std::vector<Stroke> after_redo = page.strokes;
  ASSERT_TRUE(undo(doc));
  EXPECT_EQ(page.strokes, before_redo);  // redo then undo gives back the same strokes
  ASSERT_TRUE(redo(doc));
  EXPECT_EQ(page.strokes, after_redo);
}

// With two strokes of the same id (from an outside file), undo and redo act on the stroke the
// entry holds, not on its namesake.
TEST(Undo, DuplicateIdsUndoAndRedoTheRightStroke) {
  const Stroke a = ink(5, {{0, 0}});
  const Stroke b = ink(5, {{50, 50}});
  Document doc = doc_with({a, ink(1, {{1, 1}}), b});
  Page& page = doc.current_page();

  // b is erased whole.
  page.strokes.pop_back();
  page.history.push(HistoryEntry::StrokesRemoved{{b}});
  ASSERT_TRUE(undo(doc));
  EXPECT_EQ(page.strokes.back(), b);
  ASSERT_TRUE(redo(doc));
  ASSERT_EQ(page.strokes.size(), 2u);
  // A search by id alone would have found a first, since it stands ahead of b with the same id 5.
  EXPECT_EQ(page.strokes[0], a);  // a stays; b is the one removed again

  // The last stroke with the id is changed (as the axis-cross merge does); undo restores it.
  ASSERT_TRUE(undo(doc));  // b back at the end
  // The update lands on the last stroke with id 5, at index 2, and leaves the one at index 0
  // alone. Undo must pick the same one, or a would take on b's points.
  update_stroke(page, 5, ink(5, {{60, 60}}));
  EXPECT_EQ(page.strokes[0], a);
  ASSERT_TRUE(undo(doc));
  EXPECT_EQ(page.strokes[0], a);
  EXPECT_EQ(page.strokes[2], b);
}

// Stands in for the handler of changes that span pages. The handler receives the entry itself and
// must put it on the opposite list; without that, the redo that follows an undo would find
// nothing. The ids it returns reach the caller of undo or redo unchanged.
struct RecordingSpaceSteps : PageSpaceSteps {
  int undos = 0, redos = 0;
  std::vector<uint64_t> undo_space_change(Document& doc, HistoryEntry::PagesChanged entry) override {
    ++undos;
    doc.current_page().history.redo.push_back(std::move(entry));
    return {4, 9};
  }
  std::vector<uint64_t> redo_space_change(Document& doc, HistoryEntry::PagesChanged entry) override {
    ++redos;
    doc.current_page().history.undo.push_back(std::move(entry));
    return {4, 9};
  }
};

TEST(Undo, SpaceChangesGoToTheirHandler) {
  Document doc = doc_with({});
  doc.current_page().history.push(HistoryEntry::PagesChanged{});
  // Without a handler the entry stays on the undo list, so the next call, which passes one, can
  // still take it.
  EXPECT_FALSE(undo(doc).has_value());  // no handler: left where it is
  EXPECT_EQ(doc.current_page().history.undo.size(), 1u);
  RecordingSpaceSteps steps;
  EXPECT_EQ(undo(doc, &steps), (Ids{4, 9}));
  EXPECT_EQ(redo(doc, &steps), (Ids{4, 9}));
  EXPECT_EQ(steps.undos, 1);
  EXPECT_EQ(steps.redos, 1);
}

}  // namespace
}  // namespace tavrin
