// A save that failed on suspend, then an exit that skips the orderly shutdown: the pages still
// waiting are written as recovery copies instead of vanishing with the process.
#include "shell/exit_rescue.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "autosave/fakes.h"
#include "support/temp_dir.h"

namespace tavrin {
namespace {

using namespace test;
namespace fs = std::filesystem;

struct ExitRescue : AutosaveFixture {
  TempDir tmp;
  std::optional<std::string> old_data;
  void SetUp() override {
    if (const char* v = std::getenv("XDG_DATA_HOME")) old_data = v;
    ::setenv("XDG_DATA_HOME", (tmp / "data").c_str(), 1);
  }
  void TearDown() override {
    if (old_data) {
      ::setenv("XDG_DATA_HOME", old_data->c_str(), 1);
    } else {
      ::unsetenv("XDG_DATA_HOME");
    }
  }
  std::vector<fs::path> copies() const {
    std::vector<fs::path> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(tmp / "data" / "tavrin" / "recovery", ec)) out.push_back(e.path());
    return out;
  }
};

TEST_F(ExitRescue, PagesLeftByAFailedFlushBecomeRecoveryCopies) {
  store->fail_page(4);
  queue_page_save(a(), page_titled(4, "Skizze"), manifest);
  ASSERT_FALSE(flush_autosave(a()).ok());
  ASSERT_EQ(a().pending_pages.count(4), 1u);

  EXPECT_TRUE(rescue_pending_pages(a()));
  const std::vector<fs::path> written = copies();
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(written[0].filename().string().rfind("recovery_4_", 0), 0u);
  EXPECT_NE(read_file(written[0]).find("Skizze"), std::string::npos);
  EXPECT_TRUE(a().pending_pages.empty());
}

TEST_F(ExitRescue, NothingPendingWritesNothing) {
  EXPECT_TRUE(rescue_pending_pages(a()));
  EXPECT_TRUE(copies().empty());
}

}  // namespace
}  // namespace tavrin
