// The manifest a save writes is the notebook's manifest of that moment, whatever the snapshot it
// was written into held before: each step below is saved and answered before the next, so every
// snapshot after the first is written into the storage of an older one.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "autosave/autosave.h"
#include "autosave/fakes.h"
#include "format/manifest_file.h"
#include "model/document.h"
#include "model/page_strokes.h"
#include "model/snapshot.h"

namespace tavrin::test {
namespace {

// Puts a document through edits and checks that the manifest reaching the store matches the one
// handed to the autosave. An edit passes from the document into the manifest by
// sync_manifest_pages, then into the autosave's snapshot, and a poll or a flush sends that to the
// store. Once the answer is collected, the snapshot's storage stays in the record as a spare for
// the next save, so leftovers of an older page list could show up there. The last test checks the
// copying alone, on pairs of manifests.
struct Step {
  const char* name;
  std::function<void(Document&)> change;
};

Stroke short_stroke(uint64_t id) {
  return Stroke::create(id, {StrokePoint{1, 1, 0.0, 0.5f}, StrokePoint{5, 9, 0.01, 0.5f}}, {}, Rgba{});
}

Document five_pages() {
  std::vector<Page> pages;
  for (uint64_t id = 1; id <= 5; ++id) {
    Page p;
    p.id = id;
    p.loaded = true;
    pages.push_back(std::move(p));
  }
  return Document::from_pages(std::move(pages), 0, 1, 6);
}

TEST(ManifestSnapshotReuse, EverySaveWritesTheManifestOfItsMoment) {
  // The steps build on one another, so their order matters. The page count goes 5, 6 after "add",
  // 5 after "delete", 7 after "add two", and a title appears, grows and goes away: the reused
  // storage has to grow, shrink and drop optional values.
  const std::vector<Step> steps = {
      {"turn", [](Document& d) { d.current = 3; }},
      {"stroke", [](Document& d) { add_stroke(d.current_page(), short_stroke(d.next_stroke_id++)); }},
      {"retitle", [](Document& d) { d.pages[2].title = "Kapitel"; }},
      {"longer title", [](Document& d) { d.pages[2].title = "Kapitel zwei, mit mehr Worten"; }},
      {"add", [](Document& d) { d.append_page(Background::Lined); }},
      {"move", [](Document& d) { d.move_page(0, 4); }},
      {"bookmark", [](Document& d) { d.pages[1].bookmarked = true; }},
      {"resize", [](Document& d) { d.pages[4].size = PageSize{1000.0f, 500.0f}; }},
      {"delete", [](Document& d) { d.delete_current_page(); }},
      {"title gone", [](Document& d) { d.pages[1].title.reset(); }},
      {"turn to the first", [](Document& d) { d.current = 0; }},
      {"add two", [](Document& d) { d.append_page(Background::Blank); d.append_page(Background::DotGrid); }},
  };
  auto store = std::make_shared<FakeStore>();
  auto clock = std::make_shared<FakeClock>();
  Autosave autosave("/notebooks/nb", store, clock);
  Document doc = five_pages();
  NotebookManifest manifest = manifest_titled("Notizen");
  manifest.layout = Layout::Continuous;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.change(doc);
    // Has to come before the save is queued, or the snapshot would hold the pages as they were
    // before this step.
    sync_manifest_pages(manifest, doc);
    queue_page_save(autosave, doc.current_page(), manifest);
    clock->advance(std::chrono::milliseconds(1500));
    poll_autosave(autosave);
    settle(autosave);
    // The first poll sends the jobs; this one takes the answers, which is what makes the
    // snapshot's storage available again.
    poll_autosave(autosave);
    ASSERT_FALSE(store->manifests().empty());
    EXPECT_EQ(serialize_manifest(store->manifests().back()), serialize_manifest(manifest));
    // Both texts above stem from the same manifest and would agree even if the sync had missed a
    // page turn, so the index is checked against the document itself.
    EXPECT_EQ(store->manifests().back().current_page_index, doc.current);
    EXPECT_TRUE(autosave.spare_manifest.has_value());  // the next step writes into it
  }
}

// Several changes between two saves: the one snapshot waiting is brought up to date each time.
TEST(ManifestSnapshotReuse, ChangesBetweenTwoSavesEndInTheLatestManifest) {
  auto store = std::make_shared<FakeStore>();
  auto clock = std::make_shared<FakeClock>();
  Autosave autosave("/notebooks/nb", store, clock);
  Document doc = five_pages();
  NotebookManifest manifest = manifest_titled("Notizen");
  // The page count goes 5, 4, 5: the list ends as long as it began, but with other entries in
  // another order, so an equal length must not pass for an unchanged list.
  for (auto change : std::vector<std::function<void()>>{
           [&] { doc.current = 4; }, [&] { doc.pages[3].title = "x"; }, [&] { doc.current = 1; doc.delete_current_page(); },
           [&] { doc.append_page(Background::Lined); }, [&] { doc.move_page(3, 0); }}) {
    change();
    sync_manifest_pages(manifest, doc);
    // Nothing is polled or dispatched inside the loop, so all five requests meet in one waiting
    // snapshot and the flush writes one manifest.
    request_manifest_save(autosave, manifest);
  }
  ASSERT_TRUE(flush_autosave(autosave).ok());
  ASSERT_EQ(store->manifests().size(), 1u);
  EXPECT_EQ(serialize_manifest(store->manifests().back()), serialize_manifest(manifest));
}

TEST(RefreshManifestCopy, EndsEqualWhateverTheCopyHeld) {
  // Derives the other fields from the ids and the index, so that two listings differ in more than
  // their pages. {1, 2, 3} with index 1 gives title "t3", created_at 6, next_stroke_id 41,
  // next_page_id 53 and, 3 being odd, Layout::Paged.
  auto listing = [](std::vector<uint64_t> ids, uint64_t current) {
    NotebookManifest m = manifest_titled("t" + std::to_string(ids.size()));
    m.format_version = 9;
    m.created_at = 3 + ids.size();
    m.modified_at = 7 + ids.size();
    m.current_page_index = current;
    m.next_stroke_id = 40 + current;
    m.next_page_id = 50 + ids.size();
    m.layout = ids.size() % 2 ? Layout::Paged : Layout::Endless;
    for (uint64_t id : ids) {
      PageMeta meta{.id = id, .background = Background::Grid5mm};
      // Odd ids get a title and multiples of 3 a size: 3 has both, 1 a title, 6 a size, 2 neither.
      // Turning {1, 2, 3, 4} into {4, 3, 2, 1} must therefore clear the title at the first place,
      // and both title and size at the third.
      if (id % 2) meta.title = "Seite " + std::to_string(id);
      if (id % 3 == 0) meta.size = PageSize{100.0f, 200.0f + static_cast<float>(id)};
      m.pages.push_back(meta);
      m.page_ids.push_back(id);
    }
    return m;
  };
  const struct {
    const char* name;
    NotebookManifest copy;
    NotebookManifest manifest;
  } cases[] = {
      {"empty copy", NotebookManifest{}, listing({1, 2, 3}, 1)},
      {"longer copy", listing({1, 2, 3, 4, 5, 6}, 2), listing({2, 3}, 0)},
      {"same length, other entries", listing({1, 2, 3, 4}, 0), listing({4, 3, 2, 1}, 3)},
      {"shorter copy", listing({9}, 0), listing({9, 10, 11, 12}, 2)},
      {"to nothing", listing({1, 2}, 1), NotebookManifest{}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The table is const and the refresh writes into its first argument, so it works on a copy.
    NotebookManifest copy = c.copy;
    refresh_manifest_copy(copy, c.manifest);
    EXPECT_EQ(copy, c.manifest);
  }
}

}  // namespace
}  // namespace tavrin::test
