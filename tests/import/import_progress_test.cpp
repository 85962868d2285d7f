// An import's progress and its cancel: the unpacking counts what it unpacks and stops at a
// cancel within a few MiB; a cancelled import on its thread comes back cancelled, soon, and
// leaves no notebook folder behind.
#include "import/import_progress.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "import/import_thread.h"
#include "import/inflate.h"
#include "support/gzip_bytes.h"
#include "support/temp_dir.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A gzip file of many members that unpacks to `mib` MiB of blanks after an opening tag.
std::string blank_bomb(size_t mib) {
  std::string out = test::gzip_of("<?xml version=\"1.0\"?><xournal><page><layer><text>");
  const std::string member = test::gzip_of(std::string(1u << 20, ' '));
  for (size_t i = 0; i < mib; ++i) out += member;
  return out;
}

TEST(ImportProgress, UnpackingCountsWhatItUnpacksAndStopsAtACancel) {
  const std::string bomb = blank_bomb(64);
  {
    ImportProgress progress;
    const ImportProgressScope scope(progress);
    auto out = gunzip_capped(bomb, 1ull << 30);
    ASSERT_TRUE(out);
    EXPECT_EQ(progress.bytes.load(), out->size());
  }
  ImportProgress cancelled;
  cancelled.cancelled = true;
  const ImportProgressScope scope(cancelled);
  EXPECT_FALSE(gunzip_capped(bomb, 1ull << 30));
  EXPECT_LE(cancelled.bytes.load(), 8u << 20) << "stopped within a step or two";
}

TEST(ImportProgress, ACancelledImportComesBackCancelledAndMakesNothing) {
  test::TempDir dir;
  const fs::path file = dir / "bombe.xopp";
  test::write_file(file, blank_bomb(500));
  ImportJobs jobs;
  start_import(jobs, ImportRequest{dir / "root", "bombe", file, ""}, {});
  ASSERT_EQ(jobs.in_flight.size(), 1u);
  EXPECT_EQ(jobs.in_flight[0].title, "bombe");
  cancel_imports(jobs);
  std::vector<ImportOutcome> back;
  const auto until = std::chrono::steady_clock::now() + 30s;
  while (back.empty() && std::chrono::steady_clock::now() < until) {
    back = take_finished_imports(jobs);
    if (back.empty()) std::this_thread::sleep_for(5ms);
  }
  ASSERT_EQ(back.size(), 1u);
  EXPECT_TRUE(back[0].cancelled);
  EXPECT_FALSE(back[0].result);
  EXPECT_TRUE(jobs.in_flight.empty());
  EXPECT_LE(back[0].progress->bytes.load(), 64u << 20) << "stopped soon after the cancel";
  std::error_code ec;
  EXPECT_TRUE(!fs::exists(dir / "root", ec) || fs::is_empty(dir / "root", ec)) << "no notebook folder is left";
}

}  // namespace
}  // namespace tavrin
