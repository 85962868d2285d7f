/*
 * Checks a library refresh end to end on a temporary directory: two notebook directories and a
 * library.json go in, and the refresh fills the view state from them and prunes the caller's tab
 * list in place.
 */
#include "interface/library_refresh.h"

#include <gtest/gtest.h>

#include "storage/notebook_dir.h"
#include "support/temp_dir.h"

namespace tavrin {
namespace {

TEST(RefreshLibrary, ReadsFoldersAndOrganisationAndCleansTabs) {
  test::TempDir root;
  auto physik = create_notebook_dir(root.path(), "Physik");
  auto mathe = create_notebook_dir(root.path(), "Mathe");
  ASSERT_TRUE(physik.ok() && mathe.ok());
  // Notebooks are keyed by directory name in library.json, the tabs and active_notebook alike; the
  // results are dereferenced only after the assertion above.
  const std::string physik_dir = physik->dir.filename().string();
  const std::string mathe_dir = mathe->dir.filename().string();
  test::write_file(root / "library.json",
                   R"({"folders":["Uni/Mathe"],"notebooks":{")" + mathe_dir + R"(":"Uni/Mathe"}})");

  LibraryViewState view;
  std::vector<std::string> open_tabs = {"gone", mathe_dir, mathe_dir, ""};
  view.active_notebook = physik_dir;
  refresh_library(root.path(), view, open_tabs);

  ASSERT_EQ(view.library_entries.size(), 2u);
  EXPECT_EQ(view.library.folders, (std::set<std::string>{"Uni", "Uni/Mathe"}));  // ancestor added
  EXPECT_EQ(view.library.notebooks.at(mathe_dir), "Uni/Mathe");
  // The vanished notebook, the repeat and the empty name go; the active notebook gets a tab.
  EXPECT_EQ(open_tabs, (std::vector<std::string>{mathe_dir, physik_dir}));
}

}  // namespace
}  // namespace tavrin
