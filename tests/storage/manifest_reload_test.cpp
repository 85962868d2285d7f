// Applying a manifest that another device wrote to the open document: order, new and removed
// pages, the page on screen, titles, sizes, counters, and what is not applied.
#include "storage/manifest_reload.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>

#include "format/content_registry.h"
#include "storage/disk_watch_fixture.h"

namespace tavrin::test {
namespace {

namespace fs = std::filesystem;

using ManifestReloadTest = WatchedNotebook;

// Checks how a manifest written by another device reaches an open document. The fixture supplies a
// notebook of pages 1 to 4 with page 3 on screen; a case edits a copy of the manifest, writes it
// to disk and calls apply_disk_manifest. The document, the in-memory manifest, the reported
// placeholders and the content registry are then compared with the expectations. Further tests
// cover reloads that must leave the state as it was, a shown page without a file, and
// manifest_matches_memory by itself.
struct Expect {
  bool applied = true;
  std::vector<uint64_t> order;
  // A page id, not an index: after a reorder page 3 is still current although its index has moved.
  uint64_t current_id = 3;
  std::set<uint64_t> placeholders;
};

TEST_F(ManifestReloadTest, AppliesTheManifestOnDisk) {
  struct Case {
    const char* what;
    std::function<void(NotebookManifest&)> change;
    Expect expect;
    // The do-nothing default lets a row leave out its extra checks. The loop calls more without
    // testing it, and calling an empty std::function would throw.
    std::function<void(WatchedNotebook&)> more = [](WatchedNotebook&) {};
  };
  const Case cases[] = {
      {"page 4 moved before page 2",
       [](NotebookManifest& m) {
         // The two swaps turn 1,2,3,4 into 1,4,3,2 and then into 1,4,2,3.
         std::swap(m.pages[1], m.pages[3]);
         std::swap(m.pages[2], m.pages[3]);
       },
       {true, {1, 4, 2, 3}, 3, {}},
       [](WatchedNotebook& t) {
         // Page 3 went from index 2 to index 3, so the index has to follow the page on screen.
         EXPECT_EQ(t.doc.current, 3u);
         EXPECT_EQ(t.page(3).history.undo.size(), 1u);  // content and history stay
         EXPECT_EQ(t.page(3).strokes.size(), 2u);
       }},
      {"the current page deleted: the first page is shown",
       [](NotebookManifest& m) { m.pages.erase(m.pages.begin() + 2); },
       {true, {1, 2, 4}, 1, {}},
       [](WatchedNotebook& t) { EXPECT_TRUE(fs::exists(t.dir / "page_3.json")); }},
      {"the first page now is a placeholder: it is read at once",
       [](NotebookManifest& m) { m.pages = {m.pages[3], m.pages[0]}; },
       {true, {4, 1}, 4, {}},
       [](WatchedNotebook& t) {
         // Page 3 is no longer listed, so page 4, now first, becomes the shown page and must be
         // loaded. That is why the row expects no new placeholder.
         EXPECT_TRUE(t.page(4).loaded);
         EXPECT_EQ(ids_of(t.page(4).strokes), (std::vector<uint64_t>{7, 8}));
       }},
      {"a page appended",
       [](NotebookManifest& m) {
         m.pages.push_back(PageMeta{5, std::nullopt, "Neu", true, 2, PageSize{30000, 40000}});
       },
       {true, {1, 2, 3, 4, 5}, 3, {5}},
       [](WatchedNotebook& t) {
         const Page& p = t.page(5);
         EXPECT_FALSE(p.loaded);
         EXPECT_EQ(p.title, "Neu");
         EXPECT_EQ(p.background, Background::Grid5mm);
         // 30000 by 40000 is cut to 20000 on both sides; the missing background above falls back
         // to Grid5mm.
         EXPECT_EQ(p.size, (PageSize{20000, 20000}));
         EXPECT_FALSE(p.bookmarked);
         EXPECT_EQ(t.doc.next_page_id, 6u);  // never below an id in the document
       }},
      {"sizes and backgrounds of pages that stay",
       [](NotebookManifest& m) {
         m.pages[0].size = PageSize{50, 3000};
         m.pages[1].size = PageSize{100000, 100000};
         m.pages[2].background.reset();
         m.pages[3].title.reset();
       },
       {true, {1, 2, 3, 4}, 3, {}},
       [](WatchedNotebook& t) {
         // A width of 50 is too small, so the whole size falls back to A4 and the usable height of
         // 3000 goes with it. 100000 by 100000 is far above the 20000 cap but is kept, because it
         // is the endless page size.
         EXPECT_EQ(t.page(1).size, kA4PageSize);
         EXPECT_EQ(t.page(2).size, kEndlessPageSize);
         EXPECT_EQ(t.page(3).background, Background::Grid5mm);
         EXPECT_EQ(t.page(4).title, std::nullopt);
       }},
      {"renamed only",
       [](NotebookManifest& m) { m.title = "Umbenannt"; },
       {true, {1, 2, 3, 4}, 3, {}},
       [](WatchedNotebook& t) { EXPECT_EQ(t.manifest.title, "Umbenannt"); }},
      {"smaller counters do not lower ours",
       [](NotebookManifest& m) {
         m.title = "Anders";
         m.next_page_id = 1;
         m.next_stroke_id = 1;
       },
       {true, {1, 2, 3, 4}, 3, {}},
       [](WatchedNotebook& t) {
         EXPECT_EQ(t.doc.next_page_id, 5u);
         EXPECT_EQ(t.doc.next_stroke_id, 9u);
         EXPECT_EQ(t.manifest.next_page_id, 5u);
       }},
      {"an empty page list leaves one empty page 1",
       [](NotebookManifest& m) { m.pages.clear(); m.page_ids.clear(); },
       {true, {1}, 1, {}},
       [](WatchedNotebook& t) {
         EXPECT_TRUE(t.doc.pages[0].strokes.empty());
         EXPECT_TRUE(t.doc.pages[0].loaded);
       }},
      {"a page listed twice is taken once",
       [](NotebookManifest& m) { m.pages.push_back(m.pages[0]); m.title = "Doppelt"; },
       {true, {1, 2, 3, 4}, 3, {}}},
      {"times, current index and layout do not count",
       [](NotebookManifest& m) {
         m.modified_at = 999;
         m.current_page_index = 0;
         m.layout = Layout::Continuous;
         m.next_page_id = 77;
       },
       {false, {1, 2, 3, 4}, 3, {}},
       [](WatchedNotebook& t) {
         EXPECT_EQ(t.manifest.layout, Layout::Paged);
         // Nothing is shown, but the ids the other device handed out are not handed out again.
         EXPECT_EQ(t.doc.next_page_id, 77u);
         EXPECT_EQ(t.manifest.next_page_id, 77u);
       }},
  };
  for (const Case& c : cases) {
    // GoogleTest runs SetUp once per test, so the loop calls it again to start the next row from
    // the fixture's notebook.
    SetUp();
    page(3).history.push(HistoryEntry::StrokesAdded{});
    NotebookManifest disk = manifest;
    c.change(disk);
    write_manifest(dir, disk);
    // Read before applying, so that the registry entry can be compared with the exact bytes the
    // reload found.
    const std::string text_on_disk = read_file(dir / "manifest.json");

    std::set<std::string> deferred;
    const ManifestReload r = apply_disk_manifest(dir, doc, manifest, deferred, text);
    EXPECT_EQ(r.applied, c.expect.applied) << c.what;
    // This holds for the row with applied false too: having nothing to show is different from a
    // manifest that could not be applied.
    EXPECT_TRUE(deferred.empty()) << c.what;
    EXPECT_EQ(page_ids(), c.expect.order) << c.what;
    EXPECT_EQ(doc.current_page().id, c.expect.current_id) << c.what;
    EXPECT_TRUE(doc.current_page().loaded) << c.what;
    EXPECT_EQ(r.new_placeholders, c.expect.placeholders) << c.what;
    // The in-memory manifest follows the document.
    std::vector<uint64_t> listed;
    for (const PageMeta& e : manifest.pages) listed.push_back(e.id);
    EXPECT_EQ(listed, c.expect.order) << c.what;
    if (r.applied) {
      EXPECT_EQ(own_writes_get(manifest_content_registry(), normalize_path(dir / "manifest.json")), text_on_disk)
          << c.what;
    }
    c.more(*this);
  }
}

TEST_F(ManifestReloadTest, NothingChangesWhenItCannotBeApplied) {
  struct Case {
    const char* what;
    std::function<void(WatchedNotebook&)> change;
  };
  const Case cases[] = {
      {"manifest damaged, no backup", [](WatchedNotebook& t) { write_file(t.dir / "manifest.json", "{\"pages\":"); }},
      {"the page to show is damaged",
       [](WatchedNotebook& t) {
         NotebookManifest m = t.manifest;
         // The current page 3 is not listed, so page 2 would have to be shown and therefore read.
         // Its file holds an array instead of a page, and the whole reload is given up.
         m.pages = {m.pages[1]};  // page 2, a placeholder
         write_manifest(t.dir, m);
         write_file(t.dir / "page_2.json", "[]");
       }},
  };
  for (const Case& c : cases) {
    SetUp();
    c.change(*this);
    const std::string before_manifest = serialize_manifest(manifest);
    std::set<std::string> deferred;
    const ManifestReload r = apply_disk_manifest(dir, doc, manifest, deferred, text);
    EXPECT_FALSE(r.applied) << c.what;
    // The manifest is the file that gets deferred, even in the row where a page file is the
    // obstacle.
    EXPECT_EQ(deferred, std::set<std::string>{"manifest.json"}) << c.what;
    EXPECT_EQ(page_ids(), (std::vector<uint64_t>{1, 2, 3, 4})) << c.what;
    EXPECT_EQ(doc.current, 2u) << c.what;
    EXPECT_EQ(serialize_manifest(manifest), before_manifest) << c.what;
  }
}

TEST_F(ManifestReloadTest, ThePageToShowWithoutAFileIsAnEmptyPage) {
  NotebookManifest m = manifest;
  // No page_8.json is written. Page 8 is the one page that can be shown, so it opens at once as an
  // empty writable page with the listed title and background and is not reported as a placeholder.
  m.pages = {PageMeta{8, Background::Blank, "Acht", false, 0, std::nullopt}};
  write_manifest(dir, m);
  std::set<std::string> deferred;
  const ManifestReload r = apply_disk_manifest(dir, doc, manifest, deferred, text);
  EXPECT_TRUE(r.applied);
  EXPECT_TRUE(r.new_placeholders.empty());
  ASSERT_EQ(page_ids(), std::vector<uint64_t>{8});
  EXPECT_TRUE(doc.pages[0].loaded);
  EXPECT_FALSE(doc.pages[0].read_only);
  EXPECT_EQ(doc.pages[0].title, "Acht");
  EXPECT_EQ(doc.pages[0].background, Background::Blank);
  EXPECT_GE(doc.next_page_id, 9u);
}

TEST(ManifestMatch, ComparesPagesAndTitleOnly) {
  NotebookManifest a;
  a.title = "T";
  a.pages = {PageMeta{1, Background::Lined, std::nullopt, false, 0, PageSize{800, 600}}};
  NotebookManifest b = a;
  b.modified_at = 5;
  b.next_page_id = 9;
  b.layout = Layout::Endless;
  EXPECT_TRUE(manifest_matches_memory(a, b));
  // One differing page field is enough for a mismatch, while the time, counter and layout set
  // above are ignored.
  b.pages[0].outline_level = 1;
  EXPECT_FALSE(manifest_matches_memory(a, b));
  NotebookManifest nan = a;
  nan.pages[0].size = PageSize{NAN, 600};
  EXPECT_FALSE(manifest_matches_memory(nan, nan));  // a NaN size equals nothing
}

}  // namespace
}  // namespace tavrin::test
