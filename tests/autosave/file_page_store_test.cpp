// The program's page store reaches the page and manifest writers of a notebook directory.

#include "autosave/file_page_store.h"

#include <gtest/gtest.h>

#include "format/manifest_file.h"
#include "format/page_file.h"
#include "support/temp_dir.h"

namespace tavrin {
namespace {

TEST(FilePageStore, WritesPageAndManifest) {
  test::TempDir dir;
  FilePageStore store;
  PageData page;
  page.format_version = 9;
  page.id = 3;
  NotebookManifest manifest;
  manifest.format_version = 9;
  manifest.id = "nb";
  ASSERT_TRUE(store.save_page(dir.path(), page).ok());
  ASSERT_TRUE(store.save_manifest(dir.path(), manifest).ok());
  EXPECT_EQ(test::read_file(dir / "page_3.json"), serialize_page(page));
  EXPECT_EQ(test::read_file(dir / "manifest.json"), serialize_manifest(manifest));
}

}  // namespace
}  // namespace tavrin
