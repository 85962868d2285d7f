/*
 * Checks that a document keeps its page list, the index of the current page and its two id
 * counters consistent while pages are added, moved, copied and removed. Tests usually build a
 * document from bare pages with from_pages, change it and compare the order of ids, the current
 * index and the counters. from_pages takes the current index, the next stroke id and the next page
 * id, in that order. New ids come from the counters until these reach the end of 64 bits; from
 * then on the largest ids still free in the document are used.
 */
#include "model/document.h"
#include "model/new_ids.h"

#include <gtest/gtest.h>

#include "support/model_fakes.h"

namespace tavrin {
namespace {

using test::ids_of;
using test::ink;

Page page_with_id(uint64_t id, PageSize size = kA4PageSize, Background bg = Background::Grid5mm) {
  Page p;
  p.id = id;
  p.size = size;
  p.background = bg;
  p.loaded = true;
  return p;
}

std::vector<uint64_t> page_ids(const Document& doc) {
  std::vector<uint64_t> ids;
  for (const Page& p : doc.pages) ids.push_back(p.id);
  return ids;
}

TEST(Document, CreateHasOneFreshA4Page) {
  const Document doc = Document::create();
  ASSERT_EQ(doc.pages.size(), 1u);
  const Page& p = doc.pages[0];
  EXPECT_EQ(p.id, 1u);
  EXPECT_EQ(p.size, kA4PageSize);
  EXPECT_EQ(p.background, Background::Grid5mm);
  EXPECT_TRUE(p.loaded);
  EXPECT_FALSE(p.read_only || p.geometry_dirty || p.bookmarked);
  EXPECT_EQ(doc.next_page_id, 2u);
  EXPECT_EQ(doc.next_stroke_id, 1u);
  EXPECT_EQ(doc.current, 0u);
}

TEST(Document, FromPagesWithoutPagesAddsOneAndClampsTheIndex) {
  // The page that is added takes its id from the counter passed in, 7, and moves the counter to 8.
  // Index 3 does not exist and becomes 0.
  const Document empty = Document::from_pages({}, 3, 1, 7);
  ASSERT_EQ(empty.pages.size(), 1u);
  EXPECT_EQ(empty.pages[0].id, 7u);
  EXPECT_EQ(empty.pages[0].background, Background::Grid5mm);
  EXPECT_EQ(empty.pages[0].size, kA4PageSize);
  EXPECT_EQ(empty.next_page_id, 8u);
  EXPECT_EQ(empty.current, 0u);

  const Document three = Document::from_pages({page_with_id(1), page_with_id(2), page_with_id(3)}, 5, 1, 4);
  // An index past the end falls back to the first page, not to the last one.
  EXPECT_EQ(three.current, 0u);
  const Document second = Document::from_pages({page_with_id(1), page_with_id(2), page_with_id(3)}, 1, 1, 4);
  EXPECT_EQ(second.current, 1u);
}

// A manifest written by another program or an older version may carry counters behind the ids
// its pages use; new pages and strokes must still get ids of their own.
TEST(Document, FromPagesRaisesCountersBehindTheIdsPresent) {
  Page a = page_with_id(4);
  a.strokes = {ink(10, {{0, 0}}), ink(31, {{1, 1}})};
  Page b = page_with_id(9);
  b.strokes = {ink(2, {{0, 0}})};
  // The highest ids over all pages decide: stroke 31 raises the counter from 5 to 32, and page 9
  // raises the other from 2 to 10.
  Document doc = Document::from_pages({a, b}, 0, 5, 2);
  EXPECT_EQ(doc.next_stroke_id, 32u);
  EXPECT_EQ(doc.next_page_id, 10u);
  EXPECT_EQ(doc.pages[doc.append_page(Background::Blank)].id, 10u);

  // Counters ahead of the ids stay as they are.
  const Document ahead = Document::from_pages({a, b}, 0, 100, 50);
  EXPECT_EQ(ahead.next_stroke_id, 100u);
  EXPECT_EQ(ahead.next_page_id, 50u);
}

TEST(Document, FreshPagesTakeTheCurrentPageSize) {
  Document doc = Document::from_pages({page_with_id(1, {1000, 1500})}, 0, 1, 2);
  const size_t at = doc.append_page(Background::Blank);
  EXPECT_EQ(doc.pages[at].size, (PageSize{1000, 1500}));
  // Appending leaves the current page where it is, whereas next_page below moves on to the new
  // page.
  EXPECT_EQ(doc.current, 0u);

  Document lined = Document::from_pages({page_with_id(1, {1000, 1500}, Background::Lined)}, 0, 1, 2);
  // On the last page this creates a page with the current one's size and background.
  lined.next_page();
  ASSERT_EQ(lined.pages.size(), 2u);
  EXPECT_EQ(lined.current, 1u);
  EXPECT_EQ(lined.pages[1].background, Background::Lined);
  EXPECT_EQ(lined.pages[1].size, (PageSize{1000, 1500}));
  lined.current = 0;
  lined.next_page();  // a next page exists: no new one
  EXPECT_EQ(lined.pages.size(), 2u);
  EXPECT_EQ(lined.current, 1u);
}

TEST(Document, InsertPageAfterCurrentKeepsCurrent) {
  Document doc = Document::from_pages({page_with_id(1), page_with_id(2)}, 0, 1, 3);
  EXPECT_EQ(doc.insert_page_after_current(Background::Blank), 1u);
  EXPECT_EQ(page_ids(doc), (std::vector<uint64_t>{1, 3, 2}));
  EXPECT_EQ(doc.current, 0u);
}

TEST(Document, InsertPageRaisesThePageCounter) {
  Document doc = Document::from_pages({page_with_id(1), page_with_id(2)}, 0, 1, 12);
  // A position past the end becomes the end, here index 2, and the inserted page becomes current.
  // Its id 40 lies above the counter of 12, which therefore moves to 41.
  EXPECT_EQ(doc.insert_page(9, page_with_id(40)), 2u);
  EXPECT_EQ(doc.current, 2u);
  EXPECT_EQ(doc.next_page_id, 41u);

  Document ahead = Document::from_pages({page_with_id(1)}, 0, 1, 50);
  ahead.insert_page(0, page_with_id(40));
  EXPECT_EQ(ahead.next_page_id, 50u);
  EXPECT_EQ(page_ids(ahead), (std::vector<uint64_t>{40, 1}));
}

TEST(Document, DeleteCurrentPage) {
  Document one = Document::create();
  // The only page cannot be deleted, so a document always keeps one here.
  EXPECT_FALSE(one.delete_current_page().has_value());
  EXPECT_EQ(one.pages.size(), 1u);

  Document doc = Document::from_pages({page_with_id(1), page_with_id(2), page_with_id(3)}, 2, 1, 4);
  // The load error is keyed by the page's id, 3, and has to go together with the page.
  doc.page_map[3] = PageLoadError{"kaputt", std::nullopt, 3};
  doc.pages[2].history.push(HistoryEntry::StrokeAdded{ink(1, {{0, 0}})});
  const std::optional<Page> removed = doc.delete_current_page();
  ASSERT_TRUE(removed.has_value());
  EXPECT_EQ(removed->id, 3u);
  // The removed page is handed back whole, with its undo list.
  EXPECT_EQ(removed->history.undo.size(), 1u);
  // The last page was current, so the index moves to the new last page.
  EXPECT_EQ(doc.current, 1u);
  EXPECT_TRUE(doc.page_map.empty());
}

TEST(Document, MovePageKeepsTheSamePageCurrent) {
  struct Case {
    size_t current, from, to;
    bool ok;
    std::vector<uint64_t> order;
    size_t want_current;
  };
  // The index follows the page and not the position: in the second case page 2 is current at index
  // 1, and moving page 1 to the end leaves it at index 0. A move onto itself or with an index out
  // of range returns false and changes nothing.
  const Case cases[] = {
      {2, 2, 0, true, {3, 1, 2}, 0},
      {1, 0, 2, true, {2, 3, 1}, 0},
      {1, 1, 1, false, {1, 2, 3}, 1},
      {0, 0, 9, false, {1, 2, 3}, 0},
      {0, 9, 0, false, {1, 2, 3}, 0},
  };
  for (const Case& c : cases) {
    Document doc = Document::from_pages({page_with_id(1), page_with_id(2), page_with_id(3)}, c.current, 1, 4);
    EXPECT_EQ(doc.move_page(c.from, c.to), c.ok) << c.from << "->" << c.to;
    EXPECT_EQ(page_ids(doc), c.order) << c.from << "->" << c.to;
    EXPECT_EQ(doc.current, c.want_current) << c.from << "->" << c.to;
  }
}

TEST(Document, DuplicatePageRenumbersStrokes) {
  Page src = page_with_id(1);
  src.strokes = {ink(5, {{0, 0}, {1, 1}}), ink(9, {{2, 2}}), ink(12, {{3, 3}, {4, 4}, {5, 5}})};
  src.comments.push_back(Comment{1, "anna", 0, 10, 10, "gut", false});
  src.title = "Skizze";
  src.bookmarked = true;
  src.outline_level = 2;
  src.history.push(HistoryEntry::StrokeAdded{src.strokes[0]});
  // The counters start at 30 for strokes and 3 for pages, so the copy's three strokes become 30,
  // 31 and 32 and the copy itself page 3.
  Document doc = Document::from_pages({src, page_with_id(2)}, 0, 30, 3);
  const size_t at = duplicate_page(doc);
  EXPECT_EQ(at, 1u);
  EXPECT_EQ(doc.current, 1u);
  // Taken only after duplicate_page, because inserting into the vector can move the pages and
  // invalidate earlier references.
  const Page& copy = doc.pages[1];
  EXPECT_EQ(copy.id, 3u);
  EXPECT_EQ(doc.next_page_id, 4u);
  EXPECT_EQ(ids_of(copy.strokes), (std::vector<uint64_t>{30, 31, 32}));
  EXPECT_EQ(doc.next_stroke_id, 33u);
  // Comments and undo history stay with the source, while title, bookmark and outline level are
  // copied.
  EXPECT_TRUE(copy.comments.empty());
  EXPECT_EQ(copy.title, "Skizze");
  EXPECT_TRUE(copy.bookmarked);
  EXPECT_EQ(copy.outline_level, 2);
  EXPECT_TRUE(copy.history.undo.empty());
  EXPECT_TRUE(copy.loaded);
  EXPECT_FALSE(copy.geometry_dirty);
  EXPECT_EQ(copy.vertex_count, 6u);
  // Each range is the first vertex and the one past the last. Strokes of 2, 1 and 3 points give
  // 0-2, 2-3 and 3-6, six vertices in all.
  EXPECT_EQ(copy.ranges, (std::vector<std::array<uint32_t, 2>>{{0, 2}, {2, 3}, {3, 6}}));
  EXPECT_EQ(ids_of(doc.pages[0].strokes), (std::vector<uint64_t>{5, 9, 12}));  // source untouched
  EXPECT_EQ(doc.pages[2].id, 2u);
}

// New ids are never ids in use, also from counters a faulty or hostile writer left at their
// end: the counter's own value while it is free, then the largest free id.
TEST(Document, NewPageIdsAreNeverInUse) {
  struct Case {
    const char* what;
    std::vector<uint64_t> pages;
    uint64_t next_page_id;
    std::vector<uint64_t> new_ids;  // three new pages, in order
  };
  // In the fourth case the counter gives 2^64-2 and then 2^64-1. It cannot go further, so the
  // third page gets the largest free id, 2^64-3. In the last case 2^64-3 is the first gap below
  // the end, and 2^64-4 is skipped because a page has it.
  const Case cases[] = {
      {"counter below its end", {1, 2}, 3, {3, 4, 5}},
      {"counter at its end, its value listed", {1, UINT64_MAX}, UINT64_MAX, {UINT64_MAX - 1, UINT64_MAX - 2, UINT64_MAX - 3}},
      {"counter at its end, its value free", {1, 7}, UINT64_MAX, {UINT64_MAX, UINT64_MAX - 1, UINT64_MAX - 2}},
      {"counter runs into its end", {1}, UINT64_MAX - 1, {UINT64_MAX - 1, UINT64_MAX, UINT64_MAX - 2}},
      {"the ids below the end taken too", {UINT64_MAX, UINT64_MAX - 1, UINT64_MAX - 3}, UINT64_MAX,
       {UINT64_MAX - 2, UINT64_MAX - 4, UINT64_MAX - 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Page> pages;
    for (uint64_t id : c.pages) pages.push_back(page_with_id(id));
    Document doc = Document::from_pages(pages, 0, 1, c.next_page_id);
    // Each way a page is made: appended, inserted after the current one, a duplicate.
    std::vector<uint64_t> made;
    // append_page returns an index, and it has finished before the vector is indexed, so growth of
    // the vector does no harm.
    made.push_back(doc.pages[doc.append_page(Background::Blank)].id);
    made.push_back(doc.pages[doc.insert_page_after_current(Background::Blank)].id);
    made.push_back(doc.pages[duplicate_page(doc)].id);
    EXPECT_EQ(made, c.new_ids);
    EXPECT_EQ(page_ids(doc).size(), c.pages.size() + 3);
    // Free ids remained in each case, so no notice that they ran out may be pending.
    EXPECT_FALSE(take_ids_exhausted_notice());
  }
}

TEST(Document, NewStrokeIdsAreNeverInUse) {
  // A stroke of 2^64-1 on the page, one in the undo list and one in the redo list.
  Page page = page_with_id(1);
  page.strokes = {ink(3, {{0, 0}}), ink(UINT64_MAX, {{1, 1}})};
  // Strokes in the undo and redo lists can return to the page with their old ids, so those ids
  // count as in use.
  page.history.undo.push_back(HistoryEntry::StrokesRemoved{{ink(UINT64_MAX - 1, {{2, 2}})}});
  page.history.redo.push_back(HistoryEntry::StrokeAdded{ink(UINT64_MAX - 3, {{3, 3}})});
  Document doc = Document::from_pages({page}, 0, 1, 2);
  // The counter was passed in as 1. An id at the very end cannot be followed by a larger one, so
  // the counter stops at the maximum and does not wrap to 0.
  ASSERT_EQ(doc.next_stroke_id, UINT64_MAX);
  // The page holds 2^64-1, the undo list 2^64-2 and the redo list 2^64-4, so 2^64-3 is the largest
  // id left.
  EXPECT_EQ(take_stroke_id(doc), UINT64_MAX - 2);
  doc.pages[0].strokes.push_back(ink(UINT64_MAX - 2, {{4, 4}}));
  // This id is not put on a page, so it still counts as free and the next call gives it out again.
  // Callers needing several ids before adding the strokes must ask for them in one call.
  EXPECT_EQ(take_stroke_id(doc), UINT64_MAX - 4);
  // Several at once are all different, though none is on a page yet.
  EXPECT_EQ(take_stroke_ids(doc, 3), (std::vector<uint64_t>{UINT64_MAX - 4, UINT64_MAX - 5, UINT64_MAX - 6}));
  // A duplicate's strokes likewise.
  const Page& copy = doc.pages[duplicate_page(doc)];
  EXPECT_EQ(ids_of(copy.strokes), (std::vector<uint64_t>{UINT64_MAX - 4, UINT64_MAX - 5, UINT64_MAX - 6}));
  EXPECT_EQ(doc.next_stroke_id, UINT64_MAX);
  EXPECT_FALSE(take_ids_exhausted_notice());
}

TEST(Document, TheLargestFreeIdsPassOverRepeatedIds) {
  // The list is unsorted and holds 2^64-2 twice. The repeat must not be counted as a second step
  // down, or the free 2^64-3 would be missed.
  EXPECT_EQ(largest_free_ids({UINT64_MAX - 1, 5, UINT64_MAX - 1, UINT64_MAX}, 3),
            (std::vector<uint64_t>{UINT64_MAX - 2, UINT64_MAX - 3, UINT64_MAX - 4}));
}

TEST(Document, PageIdList) {
  NotebookManifest old;
  old.page_ids = {3, 1, 2};
  EXPECT_EQ(page_id_list(old), (std::vector<uint64_t>{3, 1, 2}));
  // The copy keeps its page_ids, so both lists are filled below and the ids from `pages` take
  // precedence.
  NotebookManifest current = old;
  current.pages.resize(2);
  current.pages[0].id = 7;
  current.pages[1].id = 8;
  EXPECT_EQ(page_id_list(current), (std::vector<uint64_t>{7, 8}));
}

}  // namespace
}  // namespace tavrin
