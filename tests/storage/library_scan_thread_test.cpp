#include "storage/library_scan_thread.h"

#include <gtest/gtest.h>

#include <future>

#include "storage/notebook_dir.h"
#include "support/temp_dir.h"

namespace tavrin {
namespace {

// Starts a scan and waits until the thread reports that its result was sent.
bool scan_and_wait(LibraryScans& scans, const std::filesystem::path& root) {
  auto sent = std::make_shared<std::promise<void>>();
  std::future<void> done = sent->get_future();
  if (!start_library_scan(scans, root, [sent] { sent->set_value(); })) return false;
  done.wait();
  return true;
}

TEST(LibraryScanThread, DeliversTheListAndLibraryOnlyWhileCurrent) {
  test::TempDir root;
  ASSERT_TRUE(create_notebook_dir(root.path(), "Physik"));
  test::write_file(root / "library.json", R"({"folders":["Uni"]})");
  LibraryScans scans;
  EXPECT_FALSE(take_library_scan(scans, root.path()));

  ASSERT_TRUE(scan_and_wait(scans, root.path()));
  auto got = take_library_scan(scans, root.path());
  ASSERT_TRUE(got);
  ASSERT_EQ(got->entries.size(), 1u);
  EXPECT_EQ(got->entries[0].title, "Physik");
  EXPECT_EQ(got->library.folders, (std::set<std::string>{"Uni"}));
  EXPECT_FALSE(take_library_scan(scans, root.path()));  // taken once

  // A refresh on the UI thread after the scan started makes its result stale.
  ASSERT_TRUE(scan_and_wait(scans, root.path()));
  note_library_refreshed(scans);
  EXPECT_FALSE(take_library_scan(scans, root.path()));

  // Of two scans only the newer counts; a result for another root never does.
  ASSERT_TRUE(scan_and_wait(scans, root.path()));
  ASSERT_TRUE(scan_and_wait(scans, root.path()));
  EXPECT_TRUE(take_library_scan(scans, root.path()));
  ASSERT_TRUE(scan_and_wait(scans, root.path()));
  EXPECT_FALSE(take_library_scan(scans, root.path() / "elsewhere"));
  EXPECT_EQ(scans.running, 0u);
}

}  // namespace
}  // namespace tavrin
