// The program's page store reaches the page and manifest writers of a notebook directory.

#include "autosave/file_page_store.h"

#include <gtest/gtest.h>

#include "format/manifest_file.h"
#include "format/page_file.h"
#include "support/temp_dir.h"

namespace tavrin {
namespace {

// An empty page 3, written to "page_3.json".
PageData page_three() {
  PageData page;
  page.format_version = 9;
  page.id = 3;
  return page;
}

TEST(FilePageStore, WritesPageAndManifest) {
  test::TempDir dir;
  FilePageStore store;
  const PageData page = page_three();
  NotebookManifest manifest;
  manifest.format_version = 9;
  manifest.id = "nb";
  ASSERT_TRUE(store.save_page(dir.path(), page).ok());
  ASSERT_TRUE(store.save_manifest(dir.path(), manifest).ok());
  EXPECT_EQ(test::read_file(dir / "page_3.json"), serialize_page(page));
  EXPECT_EQ(test::read_file(dir / "manifest.json"), serialize_manifest(manifest));
}

// A page saved again with a new stroke is written from what was kept of the first save, with
// the same bytes; another notebook's save lets the first notebook's pages go.
TEST(FilePageStore, KeepsTheLastSavesPiecesOfOneNotebook) {
  test::TempDir a, b;
  FilePageStore store;
  PageData page = page_three();
  StrokeData s;
  s.id = 1;
  s.samples = {SampleData{1.5f, 2, 0.5f, 3}, SampleData{-0.0f, 4, 1, 5}};
  page.strokes.push_back(s);
  ASSERT_TRUE(store.save_page(a.path(), page).ok());
  const uint64_t one_stroke = store.kept_bytes();
  EXPECT_GT(one_stroke, 0u);
  s.id = 2;
  s.samples[0].x = 8;
  page.strokes.push_back(s);
  ASSERT_TRUE(store.save_page(a.path(), page).ok());
  EXPECT_EQ(test::read_file(a / "page_3.json"), serialize_page(page));
  EXPECT_GT(store.kept_bytes(), one_stroke);

  page.strokes.pop_back();
  ASSERT_TRUE(store.save_page(b.path(), page).ok());
  EXPECT_EQ(test::read_file(b / "page_3.json"), serialize_page(page));
  EXPECT_EQ(store.kept_bytes(), one_stroke);
}

}  // namespace
}  // namespace tavrin
