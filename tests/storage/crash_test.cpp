// Killing the program in the middle of saving: a child process saves pages and the manifest of
// a notebook in a loop, with new content each round, and is killed with SIGKILL after a random
// delay. Every page file and the manifest must still parse and hold one complete version the
// child wrote, and the notebook must open.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>

#include "format/manifest_file.h"
#include "format/page_file.h"
#include "storage/page_save.h"
#include "storage/notebook_dir.h"
#include "storage/notebook_fixtures.h"
#include "support/model_fakes.h"
#include "support/temp_dir.h"

namespace tavrin::test {
namespace {

namespace fs = std::filesystem;

constexpr uint64_t kPages = 3;

// Version k of page `id`: its title names the version, its strokes change with it.
PageData page_version(uint64_t id, uint64_t k) {
  return page_record(id, "v" + std::to_string(k), static_cast<int>(k % 7) + 1, 100 * id + k);
}

NotebookManifest manifest_version(const fs::path& dir, uint64_t k) {
  std::vector<PageMeta> pages;
  for (uint64_t id = 1; id <= kPages; ++id) {
    PageMeta m = meta(id);
    m.title = "Seite " + std::to_string(id) + " v" + std::to_string(k);
    pages.push_back(m);
  }
  NotebookManifest m = manifest_with(dir, pages, k % kPages, "v" + std::to_string(k));
  m.modified_at = 1000 + k;
  return m;
}

// The version named by a title "v{k}", or none.
std::optional<uint64_t> version_of(const std::optional<std::string>& title) {
  if (!title || title->size() < 2 || (*title)[0] != 'v') return std::nullopt;
  return std::stoull(title->substr(1));
}

[[noreturn]] void save_forever(const fs::path& dir) {
  for (uint64_t k = 1;; ++k) {
    for (uint64_t id = 1; id <= kPages; ++id) {
      if (!save_page(dir, page_version(id, k)).ok()) ::_exit(2);
    }
    if (!save_manifest(dir, manifest_version(dir, k)).ok()) ::_exit(3);
  }
}

TEST(CrashDuringSaves, EveryFileHoldsAWholeVersionAfterSigkill) {
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> delay_ms(3, 120);
  uint64_t newest_seen = 0;

  for (int round = 0; round < 8; ++round) {
    TempDir tmp;
    const fs::path dir = tmp / "nb";
    for (uint64_t id = 1; id <= kPages; ++id) ASSERT_TRUE(save_page(dir, page_version(id, 0)).ok());
    ASSERT_TRUE(save_manifest(dir, manifest_version(dir, 0)).ok());

    const int delay = delay_ms(rng);
    SCOPED_TRACE("round " + std::to_string(round) + ", kill after " + std::to_string(delay) + " ms");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) save_forever(dir);
    std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child stopped by itself: " << status;

    for (uint64_t id = 1; id <= kPages; ++id) {
      const std::string bytes = read_file(dir / ("page_" + std::to_string(id) + ".json"));
      Result<PageData, JsonError> page = page_data_from_json_str(bytes);
      ASSERT_TRUE(page.ok()) << "page " << id << ": " << bytes;
      const std::optional<uint64_t> k = version_of(page->title);
      ASSERT_TRUE(k.has_value()) << bytes;
      EXPECT_EQ(*page, page_version(id, *k)) << "page " << id << " is no version the child wrote";
      newest_seen = std::max(newest_seen, *k);
    }
    const std::string bytes = read_file(dir / "manifest.json");
    Result<NotebookManifest, JsonError> manifest = manifest_from_json_str(bytes);
    ASSERT_TRUE(manifest.ok()) << bytes;
    const std::optional<uint64_t> k = version_of(manifest->title);
    ASSERT_TRUE(k.has_value()) << bytes;
    EXPECT_EQ(*manifest, manifest_version(dir, *k));

    // Only whole files and, at most, the temporary files of the writes that were cut off.
    for (const std::string& name : list_dir(dir)) {
      const bool known = name == "manifest.json" || name == "manifest.json.bak" ||
                         (name.rfind("page_", 0) == 0 && name.size() == 11) || name.find(".tmp.") != std::string::npos;
      EXPECT_TRUE(known) << name;
    }
    FakeTextLayouter text;
    Result<OpenedNotebook, StorageError> opened = open_notebook(dir, text);
    ASSERT_TRUE(opened.ok()) << opened.error().debug();
    EXPECT_EQ(opened->doc.pages.size(), kPages);
    EXPECT_TRUE(opened->doc.page_map.empty());
  }
  EXPECT_GT(newest_seen, 0u) << "the child never finished a save before it was killed";
}

}  // namespace
}  // namespace tavrin::test
