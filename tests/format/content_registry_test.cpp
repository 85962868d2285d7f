// The content registries' keys and the tracked page load that fills the page registry.

#include "format/content_registry.h"

#include <gtest/gtest.h>

#include <thread>

#include "base/sha256.h"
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

std::string page_like_bytes() {
  std::string page = "{\"id\":1,\"strokes\":[";
  for (int i = 0; i < 20000; ++i) page += "{\"x\":" + std::to_string(i % 977) + ".5,\"y\":12.25,\"p\":0.5},";
  return page + "]}";
}

// What comes back is byte for byte what went in, empty and binary bytes included, whether the
// entry still holds its bytes plain or was deflated (another record pushed it over the budget);
// deflated, a page file costs the registry a fraction of its size.
TEST(OwnWritesRegistry, GivesBackExactlyWhatWasRecordedWhileHoldingOldEntriesSmall) {
  const std::string page = page_like_bytes();
  const std::string binary("\0\xff\x01zz\0", 6);
  OwnWritesRegistry registry;
  registry.plain_budget = 0;
  for (const std::string& bytes : {std::string(), binary, page}) {
    SCOPED_TRACE(bytes.size());
    record_own_write(registry, "/nb/page_1.json", bytes);
    EXPECT_EQ(own_writes_get(registry, "/nb/page_1.json"), bytes);  // the newest is never deflated
    EXPECT_TRUE(own_write_matches(registry, "/nb/page_1.json", bytes));
    record_own_write(registry, "/nb/page_2.json", "x");
    const RecordedBytes& old = registry.entries.at("/nb/page_1.json");
    EXPECT_EQ(old.plain, nullptr);
    EXPECT_EQ(own_writes_get(registry, "/nb/page_1.json"), bytes);
    EXPECT_TRUE(own_write_matches(registry, "/nb/page_1.json", bytes));
  }
  EXPECT_LT(registry.entries.at("/nb/page_1.json").deflated.size(), page.size() / 4);
}

// Our own write is told apart from any other bytes, also of the same length, for plain and
// deflated entries alike; a key without an entry matches nothing, not even empty bytes.
TEST(OwnWritesRegistry, MatchesOnlyTheBytesItRecorded) {
  const std::string page = page_like_bytes();
  std::string changed = page;
  changed[changed.size() / 2] ^= 1;
  for (const uint64_t budget : {kPlainRecordBudget, uint64_t{0}}) {
    SCOPED_TRACE(budget);
    OwnWritesRegistry registry;
    registry.plain_budget = budget;
    EXPECT_FALSE(own_write_matches(registry, "/nb/page_1.json", ""));
    record_own_write(registry, "/nb/page_1.json", page);
    record_own_write(registry, "/nb/page_2.json", "");
    EXPECT_EQ(registry.entries.at("/nb/page_1.json").plain == nullptr, budget == 0);
    EXPECT_TRUE(own_write_matches(registry, "/nb/./page_1.json", page));
    EXPECT_FALSE(own_write_matches(registry, "/nb/page_1.json", changed));
    EXPECT_FALSE(own_write_matches(registry, "/nb/page_1.json", page.substr(1)));
    EXPECT_FALSE(own_write_matches(registry, "/nb/page_3.json", page));
    EXPECT_TRUE(own_write_matches(registry, "/nb/page_2.json", ""));
    // Known by length and digest only, the same bytes match, a plain entry as a deflated one.
    EXPECT_TRUE(own_write_matches(registry, "/nb/./page_1.json", page.size(), sha256(page)));
    EXPECT_FALSE(own_write_matches(registry, "/nb/page_1.json", changed.size(), sha256(changed)));
    EXPECT_FALSE(own_write_matches(registry, "/nb/page_1.json", page.size() + 1, sha256(page)));
    EXPECT_FALSE(own_write_matches(registry, "/nb/page_3.json", page.size(), sha256(page)));
    EXPECT_TRUE(own_write_matches(registry, "/nb/page_2.json", 0, sha256("")));
  }
}

// Bytes packed before they are recorded make a deflated entry at once: outside the plain
// budget, so the plain entry they replace leaves it and no other is pushed out; given back,
// matched and forgotten as an entry the budget deflated.
TEST(OwnWritesRegistry, PackedBytesAreADeflatedEntryFromTheStart) {
  const std::string page = page_like_bytes();
  std::string changed = page;
  changed[changed.size() / 2] ^= 1;
  for (const std::string& bytes : {std::string(), std::string("\0\xff\x01zz\0", 6), page}) {
    SCOPED_TRACE(bytes.size());
    std::optional<PackedBytes> packed = pack_bytes(bytes);
    ASSERT_TRUE(packed.has_value());
    EXPECT_EQ(packed->size, bytes.size());
    EXPECT_EQ(packed->digest, sha256(bytes));
    OwnWritesRegistry registry;
    registry.plain_budget = 150;
    record_own_write(registry, "/nb/page_1.json", std::string(100, 'a'));
    record_own_write(registry, "/nb/page_2.json", std::string(50, 'b'));
    record_own_write(registry, "/nb/page_1.json", std::move(*packed));
    EXPECT_EQ(registry.plain_bytes, 50u);
    EXPECT_NE(registry.entries.at("/nb/page_2.json").plain, nullptr);
    const RecordedBytes& e = registry.entries.at("/nb/page_1.json");
    EXPECT_EQ(e.plain, nullptr);
    EXPECT_FALSE(e.written.has_value());
    EXPECT_EQ(own_writes_get(registry, "/nb//page_1.json"), bytes);
    EXPECT_TRUE(own_write_matches(registry, "/nb/page_1.json", bytes));
    EXPECT_TRUE(own_write_matches(registry, "/nb/page_1.json", bytes.size(), sha256(bytes)));
    EXPECT_FALSE(own_write_matches(registry, "/nb/page_1.json", bytes + "x"));
    EXPECT_FALSE(own_write_is_file(registry, "/nb/page_1.json", WrittenFile{}));
    // A plain record of 100 bytes more still fits the budget: the packed entry holds none of it.
    record_own_write(registry, "/nb/page_3.json", std::string(100, 'c'));
    EXPECT_NE(registry.entries.at("/nb/page_2.json").plain, nullptr);
    forget_recorded_bytes(registry, "/nb/page_1.json");
    EXPECT_TRUE(e.digest_only);
    EXPECT_TRUE(e.deflated.empty());
    EXPECT_EQ(own_writes_get(registry, "/nb/page_1.json"), std::nullopt);
    EXPECT_TRUE(own_write_matches(registry, "/nb/page_1.json", bytes.size(), sha256(bytes)));
    EXPECT_EQ(registry.plain_bytes, 150u);
  }
  const std::optional<PackedBytes> packed = pack_bytes(page);
  ASSERT_TRUE(packed.has_value());
  EXPECT_LT(packed->deflated.size(), page.size() / 4);
  OwnWritesRegistry registry;
  record_own_write(registry, "/nb/page_1.json", *packed);
  EXPECT_FALSE(own_write_matches(registry, "/nb/page_1.json", changed));
  EXPECT_FALSE(own_write_matches(registry, "/nb/page_1.json", changed.size(), sha256(changed)));
  // Recorded plain again, the entry counts against the budget again.
  record_own_write(registry, "/nb/page_1.json", changed);
  EXPECT_EQ(registry.plain_bytes, changed.size());
  EXPECT_EQ(own_writes_get(registry, "/nb/page_1.json"), changed);
}

// The most recent records keep their bytes plain up to the budget, the oldest are deflated
// first; recording a key again makes it the newest.
TEST(OwnWritesRegistry, KeepsTheNewestEntriesPlainWithinItsBudget) {
  OwnWritesRegistry registry;
  registry.plain_budget = 250;
  const std::string hundred(100, 'a');
  for (const char* key : {"/nb/1", "/nb/2", "/nb/3"}) record_own_write(registry, key, hundred);
  const auto plain = [&](const char* key) { return registry.entries.at(key).plain != nullptr; };
  EXPECT_FALSE(plain("/nb/1"));
  EXPECT_TRUE(plain("/nb/2"));
  EXPECT_TRUE(plain("/nb/3"));
  EXPECT_EQ(registry.plain_bytes, 200u);
  record_own_write(registry, "/nb/2", hundred + "b");
  record_own_write(registry, "/nb/4", hundred);
  EXPECT_FALSE(plain("/nb/3"));
  EXPECT_TRUE(plain("/nb/2"));
  EXPECT_TRUE(plain("/nb/4"));
  EXPECT_EQ(registry.plain_bytes, 201u);
  for (const char* key : {"/nb/1", "/nb/3", "/nb/4"}) EXPECT_EQ(own_writes_get(registry, key), hundred) << key;
  EXPECT_EQ(own_writes_get(registry, "/nb/2"), hundred + "b");
}

// A page whose content left memory keeps only the digest of its bytes: no merge base any more,
// but the own-write tests answer as before, plain or deflated; recording again brings bytes.
TEST(OwnWritesRegistry, ForgottenBytesKeepTheirDigestOnly) {
  const std::string page = page_like_bytes();
  std::string changed = page;
  changed[changed.size() / 3] ^= 1;
  const WrittenFile file{1, 2, page.size(), 3, 4, 5, 6};
  for (const uint64_t budget : {kPlainRecordBudget, uint64_t{0}}) {
    SCOPED_TRACE(budget);
    OwnWritesRegistry registry;
    registry.plain_budget = budget;
    record_own_write(registry, "/nb/page_1.json", page, file);
    forget_recorded_bytes(registry, "/nb/page_1.json");
    forget_recorded_bytes(registry, "/nb/page_9.json");  // no entry: nothing
    const RecordedBytes& e = registry.entries.at("/nb/page_1.json");
    EXPECT_TRUE(e.digest_only);
    EXPECT_EQ(e.plain, nullptr);
    EXPECT_TRUE(e.deflated.empty());
    EXPECT_EQ(registry.plain_bytes, 0u);
    EXPECT_EQ(registry.entries.count("/nb/page_9.json"), 0u);
    EXPECT_EQ(own_writes_get(registry, "/nb/page_1.json"), std::nullopt);
    EXPECT_TRUE(own_write_matches(registry, "/nb/page_1.json", page));
    EXPECT_FALSE(own_write_matches(registry, "/nb/page_1.json", changed));
    EXPECT_TRUE(own_write_matches(registry, "/nb/page_1.json", page.size(), sha256(page)));
    EXPECT_TRUE(own_write_is_file(registry, "/nb/page_1.json", file));
    record_own_write(registry, "/nb/page_1.json", changed);
    EXPECT_EQ(own_writes_get(registry, "/nb/page_1.json"), changed);
  }
}

// The pages of a notebook just written (an import of hundreds) are recorded by their digest:
// nothing plain, nothing deflated, and still known as this process's write.
TEST(OwnWritesRegistry, ANewFileIsRecordedByItsDigestOnly) {
  const std::string page = page_like_bytes();
  std::string changed = page;
  changed[changed.size() / 2] ^= 1;
  const WrittenFile file{1, 2, page.size(), 3, 4, 5, 6};
  OwnWritesRegistry registry;
  registry.plain_budget = 0;  // a plain record would be deflated at once
  record_own_write_digest(registry, "/nb/page_1.json", page, file);
  record_own_write_digest(registry, "/nb/page_2.json", page, std::nullopt);
  const RecordedBytes& e = registry.entries.at("/nb/page_1.json");
  EXPECT_TRUE(e.digest_only);
  EXPECT_EQ(e.plain, nullptr);
  EXPECT_TRUE(e.deflated.empty());
  EXPECT_EQ(e.size, page.size());
  EXPECT_EQ(registry.plain_bytes, 0u);
  EXPECT_EQ(own_writes_get(registry, "/nb/page_1.json"), std::nullopt);
  EXPECT_TRUE(own_write_matches(registry, "/nb/page_1.json", page));
  EXPECT_FALSE(own_write_matches(registry, "/nb/page_1.json", changed));
  EXPECT_TRUE(own_write_matches(registry, "/nb/page_1.json", page.size(), sha256(page)));
  EXPECT_TRUE(own_write_is_file(registry, "/nb/page_1.json", file));
  EXPECT_FALSE(own_write_is_file(registry, "/nb/page_2.json", file));
  // A later save records its bytes as any write does.
  record_own_write(registry, "/nb/page_1.json", changed, file);
  EXPECT_EQ(own_writes_get(registry, "/nb/page_1.json"), changed);
}

// The identity of the written file is the quick test for the last write; bytes read (or a
// merged write) carry none, and any other identity is not the write.
TEST(OwnWritesRegistry, KnowsTheFileItWroteLastByItsIdentity) {
  OwnWritesRegistry registry;
  const WrittenFile file{1, 2, 3, 4, 5, 6, 7};
  EXPECT_FALSE(own_write_is_file(registry, "/nb/page_1.json", file));
  record_own_write(registry, "/nb/page_1.json", "abc", file);
  EXPECT_TRUE(own_write_is_file(registry, "/nb//page_1.json", file));
  WrittenFile other_inode = file, other_size = file, other_mtime = file, other_ctime = file;
  other_inode.inode = 9;
  other_size.size = 9;
  other_mtime.mtime_nanos = 9;
  other_ctime.ctime_secs = 9;
  for (const WrittenFile& other : {other_inode, other_size, other_mtime, other_ctime}) {
    EXPECT_FALSE(own_write_is_file(registry, "/nb/page_1.json", other));
  }
  record_own_write(registry, "/nb/page_1.json", "abc");
  EXPECT_FALSE(own_write_is_file(registry, "/nb/page_1.json", file));
}

}  // namespace
}  // namespace tavrin
