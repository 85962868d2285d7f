// Letting go of a notebook that is about to go to the trash: nothing is written to its old
// path afterwards, and what could not be saved is kept as a recovery copy.
#include "autosave/notebook_removal.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "autosave/fakes.h"
#include "storage/notebook_fixtures.h"
#include "support/temp_dir.h"

namespace tavrin::test {
namespace {

struct NotebookRemoval : AutosaveFixture {
  TempDir tmp;
  std::optional<std::string> old_data = getenv("XDG_DATA_HOME") ? std::optional<std::string>(getenv("XDG_DATA_HOME"))
                                                                 : std::nullopt;
  FixedWallClock wall;
  void SetUp() override { setenv("XDG_DATA_HOME", (tmp / "data").c_str(), 1); }
  void TearDown() override {
    if (old_data) {
      setenv("XDG_DATA_HOME", old_data->c_str(), 1);
    } else {
      unsetenv("XDG_DATA_HOME");
    }
  }
};

TEST_F(NotebookRemoval, SavesWhatItCanKeepsTheRestAndWritesNothingAfterwards) {
  store->fail_page(4);
  queue_page_save(a(), page_titled(3, "drei"), manifest);
  queue_page_save(a(), page_titled(4, "vier"), manifest);
  testing::internal::CaptureStderr();
  const std::optional<std::string> failed = release_autosave_for_removal(a(), wall);
  testing::internal::GetCapturedStderr();
  ASSERT_TRUE(failed);
  EXPECT_NE(failed->find("Seite 4"), std::string::npos) << *failed;
  EXPECT_TRUE(std::filesystem::exists(tmp / "data" / "tavrin" / "recovery" / "recovery_4_1700000000.json"));
  ASSERT_EQ(store->pages().size(), 1u);
  EXPECT_EQ(store->pages()[0].title, "drei");
  EXPECT_TRUE(a().disabled);
  EXPECT_TRUE(a().pending_pages.empty());

  // Edits, time and idle steps after the move: not one more call reaches the store.
  const size_t calls = store->calls().size();
  queue_page_save(a(), page_titled(3, "drei, später"), manifest);
  request_manifest_save(a(), manifest);
  clock->advance(std::chrono::seconds(60));
  poll_autosave(a());
  settle(a());
  poll_autosave(a());
  // The flush reports the dropped edit, and writes nothing either.
  EXPECT_FALSE(flush_autosave(a()).ok());
  EXPECT_EQ(store->calls().size(), calls);
}

TEST_F(NotebookRemoval, ACleanQueueReportsNothing) {
  save_through(page_titled(3, "drei"));
  EXPECT_FALSE(release_autosave_for_removal(a(), wall));
  EXPECT_TRUE(a().disabled);
  EXPECT_FALSE(std::filesystem::exists(tmp / "data" / "tavrin" / "recovery"));
}

}  // namespace
}  // namespace tavrin::test
