// The content registries' keys and the tracked page load that fills the page registry.

#include "format/content_registry.h"

#include <gtest/gtest.h>

#include <thread>

#include "format/page_file.h"
#include "support/temp_dir.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::write_file;

TEST(NormalizePath, OneKeyForEveryWayToNameAFile) {
  TempDir dir;
  fs::create_directory(dir / "nb");
  fs::create_directory_symlink(dir / "nb", dir / "link");
  const fs::path canonical = fs::canonical(dir / "nb") / "page_1.json";
  for (const fs::path& p : {dir / "nb" / "page_1.json", dir / "link" / "page_1.json",
                            dir / "nb" / "." / "page_1.json", dir / "nb" / ".." / "nb" / "page_1.json"}) {
    SCOPED_TRACE(p.string());
    EXPECT_EQ(normalize_path(p), canonical);  // the file need not exist
  }
}

TEST(NormalizePath, UnchangedWhenTheParentCannotBeResolved) {
  TempDir dir;
  for (const fs::path& p : {dir / "missing" / "page_1.json", fs::path("page_1.json"), fs::path("/"), dir / "nb" / ".."}) {
    SCOPED_TRACE(p.string());
    EXPECT_EQ(normalize_path(p), p);
  }
}

TEST(OwnWritesRegistry, KeysIgnoreRepeatedSeparatorsAndDotComponents) {
  OwnWritesRegistry registry;
  EXPECT_EQ(own_writes_get(registry, "/tmp/nb/page_1.json"), std::nullopt);
  record_own_write(registry, "/tmp/nb/page_1.json", "a");
  EXPECT_EQ(own_writes_get(registry, "/tmp//nb/./page_1.json"), "a");
  EXPECT_EQ(own_writes_get(registry, "/tmp/nb/page_2.json"), std::nullopt);
  EXPECT_EQ(own_writes_get(registry, "tmp/nb/page_1.json"), std::nullopt);
  record_own_write(registry, "/tmp/./nb/page_1.json", "b");
  EXPECT_EQ(own_writes_get(registry, "/tmp/nb/page_1.json"), "b");
}

TEST(OwnWritesRegistry, ProcessWideInstancesAreSeparateAndShared) {
  TempDir dir;
  const fs::path key = normalize_path(dir / "manifest.json");
  std::thread writer([&] { record_own_write(manifest_content_registry(), key, "{}"); });
  writer.join();
  EXPECT_EQ(own_writes_get(manifest_content_registry(), key), "{}");
  EXPECT_EQ(own_writes_get(page_content_registry(), key), std::nullopt);
  EXPECT_EQ(&manifest_content_registry(), &manifest_content_registry());
}

// Entries are held deflated: what comes back is byte for byte what went in, empty and binary
// bytes included, and a page file costs the registry a fraction of its size.
TEST(OwnWritesRegistry, GivesBackExactlyWhatWasRecordedWhileHoldingItSmall) {
  std::string page = "{\"id\":1,\"strokes\":[";
  for (int i = 0; i < 20000; ++i) page += "{\"x\":" + std::to_string(i % 977) + ".5,\"y\":12.25,\"p\":0.5},";
  page += "]}";
  const std::string binary("\0\xff\x01zz\0", 6);
  OwnWritesRegistry registry;
  for (const std::string& bytes : {std::string(), binary, page}) {
    record_own_write(registry, "/nb/page_1.json", bytes);
    EXPECT_EQ(own_writes_get(registry, "/nb/page_1.json"), bytes);
  }
  EXPECT_LT(registry.entries.begin()->second.deflated.size(), page.size() / 4);
}

}  // namespace
}  // namespace tavrin
