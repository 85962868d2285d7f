// The record budget of pages left behind: which pages give their content back to their files,
// and that a page read again is the page it was, history included.
#include "render/page_records.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "format/content_registry.h"
#include "model/history.h"
#include "model/snapshot.h"
#include "storage/notebook_dir.h"
#include "storage/notebook_fixtures.h"
#include "storage/page_save.h"
#include "support/model_fakes.h"
#include "support/temp_dir.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;
using test::manifest_with;
using test::meta;
using test::page_record;
using test::write_manifest;
using test::write_page;

// Six pages of three strokes each on disk, all read; the view on page 0.
class PageRecordsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<PageMeta> metas;
    for (uint64_t id = 1; id <= 6; ++id) {
      write_page(dir, page_record(id, "Seite " + std::to_string(id), 3, 10 * id));
      metas.push_back(meta(id));
    }
    NotebookManifest m = manifest_with(dir, metas);
    m.next_stroke_id = 100;
    m.next_page_id = 7;
    write_manifest(dir, m);
    auto opened = open_notebook(dir, text);
    ASSERT_TRUE(opened) << opened.error().display();
    doc = std::move(opened->doc);
    for (size_t i = 0; i < doc.pages.size(); ++i) ASSERT_TRUE(ensure_page_loaded(dir, doc, i, text));
  }

  // Shows the pages in turn, one per frame, keeping only what the budget holds.
  std::vector<uint64_t> show_in_turn(std::initializer_list<size_t> indices, uint64_t budget) {
    std::vector<uint64_t> released;
    for (const size_t i : indices) {
      const size_t drawn[] = {i};
      for (uint64_t id : keep_page_records_in_budget(keeping, dir, doc, drawn, held, budget)) released.push_back(id);
    }
    return released;
  }

  bool registry_has_bytes(uint64_t id) {
    return own_writes_get(page_content_registry(), normalize_path(dir / ("page_" + std::to_string(id) + ".json")))
        .has_value();
  }

  test::TempDir tmp;
  fs::path dir = tmp / "nb";
  test::FakeTextLayouter text;
  Document doc;
  PageRecordKeeping keeping;
  std::set<uint64_t> held_ids;
  PageHeld held = [this](uint64_t id) { return held_ids.count(id) != 0; };
};

// A page shown and left gives its content back once it falls out of the budget; read again it
// is the same page, with its undo history, and the registry holds its bytes again.
TEST_F(PageRecordsTest, ReleasedPageComesBackAsItWas) {
  doc.pages[0].history.push(HistoryEntry::StrokeAdded{doc.pages[0].strokes[2]});
  const PageData before = snapshot_page(doc.pages[0]);
  const uint64_t revision = doc.pages[0].revision;

  EXPECT_EQ(show_in_turn({0, 1}, 0), (std::vector<uint64_t>{1}));
  const Page& gone = doc.pages[0];
  EXPECT_FALSE(gone.loaded);
  EXPECT_TRUE(gone.record_released);
  EXPECT_TRUE(gone.strokes.empty());
  EXPECT_EQ(gone.history.undo.size(), 1u);
  EXPECT_EQ(gone.title, "Seite 1");
  EXPECT_FALSE(registry_has_bytes(1));  // only the digest is kept
  EXPECT_TRUE(doc.pages[1].loaded);     // drawn

  ASSERT_TRUE(ensure_page_loaded(dir, doc, 0, text));
  const Page& back = doc.pages[0];
  EXPECT_TRUE(back.loaded);
  EXPECT_FALSE(back.record_released);
  EXPECT_EQ(snapshot_page(back), before);
  ASSERT_EQ(back.history.undo.size(), 1u);
  EXPECT_EQ(back.history.undo[0].get_if<HistoryEntry::StrokeAdded>()->stroke.id, 12u);
  EXPECT_GT(back.revision, revision);  // never taken for what the canvas held before
  EXPECT_TRUE(registry_has_bytes(1));
}

// What must stay in memory stays: a page the caller holds (unsaved, queued, edited), a
// read-only page, a page holding a change across pages and the pages that change touched.
TEST_F(PageRecordsTest, PagesThatMustStayAreNeverReleased) {
  held_ids.insert(2);
  doc.pages[2].read_only = true;
  PageSpaceChange change;
  change.moves.push_back(StrokeMove{doc.pages[4].strokes[0], doc.pages[4].strokes[0], 5, 6});
  doc.pages[3].history.push(HistoryEntry::PagesChanged{std::move(change)});

  // Each left behind at once by the budget of nothing, and none of them goes: 2 is held, 3
  // read-only, 4 holds the change, 5 and 6 were touched by it.
  EXPECT_TRUE(show_in_turn({1, 2, 3, 4, 5, 0}, 0).empty());
  for (size_t i = 1; i < doc.pages.size(); ++i) EXPECT_TRUE(doc.pages[i].loaded) << i;

  // Once nothing holds page 2 and the change is gone, they go like any other.
  held_ids.clear();
  doc.pages[3].history.clear();
  EXPECT_EQ(show_in_turn({0}, 0), (std::vector<uint64_t>{6, 5, 4, 2}));  // most recent first
}

// The most recently shown pages keep their content while it fits the budget; the oldest go
// first.
TEST_F(PageRecordsTest, BudgetKeepsTheMostRecentlyShown) {
  const uint64_t one_page = page_record_bytes(doc.pages[0]);
  ASSERT_GT(one_page, 0u);
  // The drawn page and the one shown before it fit.
  EXPECT_EQ(show_in_turn({0, 1, 2, 3}, 2 * one_page), (std::vector<uint64_t>{1, 2}));
  EXPECT_FALSE(doc.pages[0].loaded);
  EXPECT_FALSE(doc.pages[1].loaded);
  EXPECT_TRUE(doc.pages[2].loaded);
  EXPECT_TRUE(doc.pages[3].loaded);
  // Another notebook's keeping starts afresh: nothing of this one is released for it.
  EXPECT_TRUE(keep_page_records_in_budget(keeping, tmp / "other", doc, std::vector<size_t>{3}, held, 0).empty());
}

// Changed on disk while its content was away: read again, the page shows the new file and its
// history is gone (it belonged to the old content); a file gone meanwhile is a page that failed
// to load, never an empty page that would be saved over it.
TEST_F(PageRecordsTest, FileChangedOrGoneWhileReleased) {
  for (Page& p : doc.pages) p.history.push(HistoryEntry::StrokesAdded{});
  ASSERT_EQ(show_in_turn({0, 1, 2}, 0), (std::vector<uint64_t>{1, 2}));
  write_page(dir, page_record(1, "Seite 1", 1, 500));
  fs::remove(dir / "page_2.json");

  ASSERT_TRUE(ensure_page_loaded(dir, doc, 0, text));
  ASSERT_EQ(doc.pages[0].strokes.size(), 1u);
  EXPECT_EQ(doc.pages[0].strokes[0].id, 500u);
  EXPECT_TRUE(doc.pages[0].history.undo.empty());

  EXPECT_FALSE(ensure_page_loaded(dir, doc, 1, text));
  EXPECT_TRUE(doc.pages[1].loaded);
  EXPECT_TRUE(doc.pages[1].read_only);
  EXPECT_TRUE(doc.pages[1].history.undo.empty());
  EXPECT_EQ(doc.page_map.count(2), 1u);
}

}  // namespace
}  // namespace tavrin
