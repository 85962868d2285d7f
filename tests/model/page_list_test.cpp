/*
 * Tests a page list in which a page is either a slot with the listed fields or a whole Page body
 * made from that slot. Readers such as id, title and loaded answer from the slot as long as there
 * is no body and from the body afterwards, while indexing with [] makes the body if needed.
 * body_count says how many bodies exist, and the tests use it to tell calls that make a page from
 * calls that don't.
 */
#include "model/page_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/document.h"
#include "model/page_sizes.h"
#include "model/snapshot.h"

namespace tavrin {
namespace {

// Three listed pages not in memory: plain, titled and bookmarked at level 2, and a Lined sheet of
// another size.
PageList listed_pages() {
  PageList pages;
  pages.push_placeholder(7, kA4PageSize, Background::Grid5mm, std::nullopt, false, 0);
  pages.push_placeholder(9, kA4PageSize, Background::DotGrid, std::string("Kapitel"), true, 2);
  pages.push_placeholder(12, PageSize{1000.0f, 1400.0f}, Background::Lined, std::nullopt, false, 1);
  return pages;
}

Page loaded_page(uint64_t id) {
  Page p;
  p.id = id;
  p.loaded = true;
  p.strokes.emplace_back().id = 5;
  return p;
}

TEST(PageList, SlotReadersGiveTheListedFieldsWithoutMakingAPage) {
  const PageList pages = listed_pages();
  EXPECT_EQ(pages.size(), 3u);
  EXPECT_EQ(pages.id(1), 9u);
  EXPECT_EQ(pages.background(1), Background::DotGrid);
  ASSERT_NE(pages.title(1), nullptr);
  EXPECT_EQ(*pages.title(1), "Kapitel");
  EXPECT_EQ(pages.title(0), nullptr);
  EXPECT_TRUE(pages.bookmarked(1));
  EXPECT_EQ(pages.outline_level(2), 1);
  EXPECT_EQ(pages.page_size(2), (PageSize{1000.0f, 1400.0f}));
  EXPECT_FALSE(pages.loaded(0));
  EXPECT_FALSE(pages.read_only(0));
  const PageSizeRuns runs = page_size_runs_of(pages);
  EXPECT_EQ(runs.count, 3u);
  // The two A4 pages share a run and the 1000 by 1400 page starts another: three pages, two runs.
  EXPECT_EQ(runs.runs.size(), 2u);
  EXPECT_EQ(pages.body_count(), 0u);
}

TEST(PageList, AskingForAWholePageMakesItFromItsSlotAndThenItsBodyHoldsTheFields) {
  PageList pages = listed_pages();
  // The cast picks the const operator[], which must make the body too.
  const Page& whole = static_cast<const PageList&>(pages)[1];
  EXPECT_EQ(pages.body_count(), 1u);
  EXPECT_EQ(whole.id, 9u);
  EXPECT_EQ(whole.title, std::optional<std::string>("Kapitel"));
  EXPECT_EQ(whole.background, Background::DotGrid);
  EXPECT_TRUE(whole.bookmarked);
  EXPECT_EQ(whole.outline_level, 2);
  EXPECT_FALSE(whole.loaded);

  // Changed on the page, read back through the slot readers.
  Page& page = pages[1];
  EXPECT_EQ(&page, &whole);
  page.title.reset();
  page.size = PageSize{500.0f, 600.0f};
  page.bookmarked = false;
  page.loaded = true;
  page.read_only = true;
  EXPECT_EQ(pages.title(1), nullptr);
  EXPECT_EQ(pages.page_size(1), (PageSize{500.0f, 600.0f}));
  EXPECT_FALSE(pages.bookmarked(1));
  EXPECT_TRUE(pages.loaded(1));
  EXPECT_TRUE(pages.read_only(1));
  EXPECT_EQ(pages.body_count(), 1u);
}

TEST(PageList, APageStaysWhereItIsInMemoryWhilePagesAroundItComeAndGo) {
  PageList pages = listed_pages();
  Page& middle = pages[1];
  middle.loaded = true;
  pages.insert(pages.begin(), loaded_page(1));
  // A hundred more entries could move pages held by value in growing storage, and middle would
  // then dangle.
  for (int i = 0; i < 100; ++i) pages.push_placeholder(100 + i, kA4PageSize, Background::Blank, std::nullopt, false, 0);
  pages.erase(pages.begin() + 3);  // id 12
  // The target index counts after the page is taken out: 1 7 9 100 becomes 7 9 1 100, with page 1
  // at index 2.
  pages.move(0, 2);
  // 7 9 1 100 ...
  EXPECT_EQ(&pages[1], &middle);
  EXPECT_EQ(pages.id(0), 7u);
  EXPECT_EQ(pages.id(1), 9u);
  EXPECT_EQ(pages.id(2), 1u);
  EXPECT_EQ(pages.id(3), 100u);
  pages.move(2, 0);
  EXPECT_EQ(pages.id(0), 1u);
  EXPECT_EQ(pages.id(1), 7u);
  EXPECT_EQ(pages[0].strokes.size(), 1u);
  EXPECT_EQ(pages.size(), 103u);
}

TEST(PageList, ACopyIsDeepAndKeepsThePagesWithoutABodyAsSlots) {
  PageList pages = listed_pages();
  pages[0].loaded = true;
  pages[0].strokes.emplace_back().id = 3;
  PageList copy = pages;
  EXPECT_EQ(copy.body_count(), 1u);
  copy[0].strokes.clear();
  EXPECT_EQ(pages[0].strokes.size(), 1u);
  EXPECT_EQ(*copy.title(1), "Kapitel");
  // copy[0] had a body already, and title(1) reads the slot, so the count stays at one.
  EXPECT_EQ(copy.body_count(), 1u);
}

TEST(PageList, MarkingAllReadOnlyReachesPagesWithAndWithoutABody) {
  PageList pages = listed_pages();
  pages[2].loaded = true;
  pages.mark_all_read_only();
  EXPECT_EQ(pages.body_count(), 1u);
  for (size_t i = 0; i < pages.size(); ++i) EXPECT_TRUE(pages.read_only(i)) << i;
  // Indexing makes this body now, so the flag must have been kept in the slot and carried over.
  EXPECT_TRUE(pages[0].read_only);
}

// The document's own walks over every page (the next free id, a look-up by id, the manifest's
// list, the size runs) read slots: a long notebook's pages stay out of memory.
TEST(PageList, TheDocumentsWalksOverAllPagesMakeNoPage) {
  PageList pages;
  for (uint64_t id = 1; id <= 1000; ++id) {
    pages.push_placeholder(id, kA4PageSize, Background::Lined, id % 10 == 0 ? std::optional<std::string>("T" + std::to_string(id)) : std::nullopt,
                           id % 3 == 0, 0);
  }
  Document doc = Document::from_page_list(std::move(pages), 0, 1, 0);
  EXPECT_EQ(doc.next_page_id, 1001u);
  // The look-up hands out a page pointer and so makes the body of page 999, the single one counted
  // here and at the end.
  EXPECT_EQ(find_page(doc, 999), &doc.pages[998]);
  EXPECT_EQ(doc.pages.body_count(), 1u);
  EXPECT_EQ(find_page(doc, 5000), nullptr);
  EXPECT_EQ(page_size_runs(doc).count, 1000u);
  EXPECT_TRUE(doc.move_page(10, 500));
  NotebookManifest m;
  sync_manifest_pages(m, doc);
  ASSERT_EQ(m.pages.size(), 1000u);
  // Page 11 goes from index 10 to 500 and the pages between slide down by one, so index 10 holds
  // page 12 and index 9 is untouched.
  EXPECT_EQ(m.pages[500].id, 11u);
  EXPECT_EQ(m.pages[10].id, 12u);
  EXPECT_EQ(m.pages[10].background, Background::Lined);
  EXPECT_EQ(m.pages[9].title, std::optional<std::string>("T10"));
  EXPECT_FALSE(m.pages[1].bookmarked);
  EXPECT_TRUE(m.pages[2].bookmarked);
  EXPECT_EQ(doc.pages.body_count(), 1u);
}

}  // namespace
}  // namespace tavrin
