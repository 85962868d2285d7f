// The manifest brought up to date step by step lists exactly what one made afresh from the same
// document lists, whichever pages are in memory, placeholders or changed between two steps.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "model/document.h"
#include "model/snapshot.h"

namespace tavrin::test {
namespace {

Document mixed_pages() {
  PageList pages;
  Page first;
  first.id = 1;
  first.loaded = true;
  pages.push_back(std::move(first));
  for (uint64_t id = 2; id <= 6; ++id) {
    std::optional<std::string> title;
    if (id == 3) title = "Drei";
    pages.push_placeholder(id, id == 4 ? PageSize{800.0f, 600.0f} : kA4PageSize, Background::Lined, title, id == 5, 0);
  }
  return Document::from_page_list(std::move(pages), 0, 1, 7);
}

TEST(ManifestSync, StepByStepListsWhatAFreshSyncLists) {
  const struct {
    const char* name;
    std::function<void(Document&)> change;
  } steps[] = {
      {"nothing", [](Document&) {}},
      {"turn", [](Document& d) { d.current = 2; }},
      {"a placeholder read in", [](Document& d) { d.pages[3].loaded = true; }},
      {"its title and size", [](Document& d) { d.pages[3].title = "Vier"; d.pages[3].size = PageSize{1.0f, 2.0f}; }},
      {"read in and changed at once", [](Document& d) { d.pages[4].bookmarked = false; d.pages[4].outline_level = 2; }},
      {"an earlier page changed again", [](Document& d) { d.pages[3].title.reset(); d.pages[3].size = kA4PageSize; }},
      {"background", [](Document& d) { d.pages[0].background = Background::DotGrid; }},
      {"a placeholder added", [](Document& d) { d.pages.push_placeholder(9, kA4PageSize, Background::Blank, "Neun", false, 1); }},
      {"moved", [](Document& d) { d.move_page(6, 1); }},
      {"removed", [](Document& d) { d.current = 2; d.delete_current_page(); }},
      {"the moved page read in and retitled", [](Document& d) { d.pages[1].title = "Neun, gelesen"; }},
      {"appended", [](Document& d) { d.append_page(Background::Grid5mm); }},
      {"turn to the end", [](Document& d) { d.current = d.pages.size() - 1; }},
  };
  Document doc = mixed_pages();
  NotebookManifest live;
  live.id = "nb";
  live.title = "Notizen";
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    step.change(doc);
    sync_manifest_pages(live, doc);
    NotebookManifest fresh;
    fresh.id = "nb";
    fresh.title = "Notizen";
    const Document copy = doc;  // its own record of what was last synced
    sync_manifest_pages(fresh, copy);
    fresh.modified_at = live.modified_at;  // the two clocks' seconds may differ
    EXPECT_EQ(live, fresh);
  }
}

// A manifest copied or put in place by hand is read whole again, never taken as up to date.
TEST(ManifestSync, AManifestReplacedByHandIsSyncedWhole) {
  Document doc = mixed_pages();
  NotebookManifest live;
  sync_manifest_pages(live, doc);
  NotebookManifest edited = live;
  edited.pages[2].title = "von Hand";
  live = edited;
  sync_manifest_pages(live, doc);
  ASSERT_TRUE(live.pages[2].title.has_value());
  EXPECT_EQ(*live.pages[2].title, "Drei");
}

}  // namespace
}  // namespace tavrin::test
