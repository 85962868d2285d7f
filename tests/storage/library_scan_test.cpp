// Listing the notebooks of a storage root, renaming a notebook and restoring a manifest from
// its backup, on real directories.
#include "storage/library_scan.h"

#include <gtest/gtest.h>

#include "format/manifest_file.h"
#include "storage/manifest_read.h"
#include "storage/notebook_fixtures.h"
#include "storage/share_marker.h"
#include "support/temp_dir.h"

namespace tavrin::test {
namespace {

namespace fs = std::filesystem;

// Nothing is listed in root except what a test puts there, so the sizes and indexes the tests
// assert are exact.
struct LibraryScanTest : ::testing::Test {
  TempDir tmp;
  fs::path root = tmp / "root";

  // Builds a manifest with page ids 1 to pages and writes it to root/name. The title goes into the
  // manifest while the name is only the directory, so a test can tell which of the two an entry
  // reports.
  fs::path notebook(const std::string& name, uint64_t modified_at, std::string title = "Notizen", size_t pages = 1) {
    const fs::path d = root / name;
    std::vector<PageMeta> metas;
    for (size_t i = 1; i <= pages; ++i) metas.push_back(meta(i));
    NotebookManifest m = manifest_with(d, metas, 0, std::move(title));
    // Set before writing because scan_library sorts by this value; chosen times make the order of
    // the entries predictable.
    m.modified_at = modified_at;
    write_manifest(d, m);
    return d;
  }
};

TEST_F(LibraryScanTest, ListsNotebooksAndDamagedDirectoriesButNoHiddenOnes) {
  notebook("physik_1", 100, "Physik", 3);
  fs::create_directories(root / ".trash" / "old_1");
  // This hidden directory holds a complete manifest, so it is its leading dot that keeps it out of
  // the list and not a missing file.
  write_manifest(root / ".sync-base", manifest_with(root / ".sync-base", {}));
  fs::create_directories(root / "no_manifest");
  // Without a manifest the entry takes its time from the directory itself. The value 50 is below
  // the 100 of physik_1, which puts the damaged entry at index 1.
  set_mtime(root / "no_manifest", 50);
  // A share directory without a manifest is left out altogether, whereas no_manifest in the same
  // state is listed as damaged.
  fs::create_directories(root / "@share-x");
  write_file(root / "library.json", "{}");

  const std::vector<LibraryEntry> entries = scan_library(root);
  ASSERT_EQ(entries.size(), 2u);
  const LibraryEntry& nb = entries[0];
  EXPECT_EQ(nb.name, "physik_1");
  EXPECT_EQ(nb.title, "Physik");
  EXPECT_EQ(nb.page_count, 3u);
  EXPECT_EQ(nb.modified_at, 100u);
  EXPECT_FALSE(nb.damaged);
  EXPECT_FALSE(nb.error.has_value());
  const LibraryEntry& bad = entries[1];
  EXPECT_EQ(bad.name, "no_manifest");
  EXPECT_EQ(bad.title, "⚠️ no_manifest (Beschädigt - kein Manifest)");
  EXPECT_EQ(bad.error, "Keine manifest.json vorhanden");
  EXPECT_TRUE(bad.damaged);
  EXPECT_EQ(bad.modified_at, 50u);
  EXPECT_EQ(bad.page_count, 0u);
}

TEST_F(LibraryScanTest, BackupAloneIsNoManifestButABrokenManifestWithAGoodBackupReads) {
  const fs::path only_bak = notebook("only_bak", 10);
  // read_manifest would load this directory from its backup, but the scan demands manifest.json
  // itself and reports the notebook as damaged.
  fs::rename(only_bak / "manifest.json", only_bak / "manifest.json.bak");
  const fs::path both_broken = root / "both_broken";
  fs::create_directories(both_broken);
  // With both files present but unparsable, the title carries the plain damage note, without the
  // words about a missing manifest.
  write_file(both_broken / "manifest.json", "{ nope");
  write_file(both_broken / "manifest.json.bak", "{ nope");
  const fs::path good_bak = notebook("good_bak", 30, "Gerettet");
  fs::copy_file(good_bak / "manifest.json", good_bak / "manifest.json.bak");
  write_file(good_bak / "manifest.json", "{ nope");

  // Reading a broken manifest writes warnings to stderr. They are captured to keep the test output
  // quiet, and the text is dropped.
  testing::internal::CaptureStderr();
  const std::vector<LibraryEntry> entries = scan_library(root);
  testing::internal::GetCapturedStderr();
  ASSERT_EQ(entries.size(), 3u);
  // Looked up by name because the damaged directories were given no chosen time, so their place in
  // the list is not fixed.
  std::map<std::string, LibraryEntry> by_name;
  for (const LibraryEntry& e : entries) by_name[e.name] = e;
  EXPECT_EQ(by_name["only_bak"].title, "⚠️ only_bak (Beschädigt - kein Manifest)");
  EXPECT_EQ(by_name["both_broken"].title, "⚠️ both_broken (Beschädigt)");
  EXPECT_TRUE(by_name["both_broken"].damaged);
  ASSERT_TRUE(by_name["both_broken"].error.has_value());
  EXPECT_FALSE(by_name["both_broken"].error->empty());
  EXPECT_FALSE(by_name["good_bak"].damaged);
  EXPECT_EQ(by_name["good_bak"].title, "Gerettet");
}

TEST_F(LibraryScanTest, NewestFirstAndEqualTimesKeepTheirOrder) {
  // Two pairs share a time: b and d have 200, a and c have 100. Newest first gives b, d, a, c, and
  // an unstable sort could swap the names within a pair.
  std::vector<LibraryEntry> entries = {{"a", "", {}, {}, 0, 100, false, false},
                                       {"b", "", {}, {}, 0, 200, false, false},
                                       {"c", "", {}, {}, 0, 100, false, false},
                                       {"d", "", {}, {}, 0, 200, false, false}};
  sort_library_entries(entries);
  std::string order;
  for (const LibraryEntry& e : entries) order += e.name;
  EXPECT_EQ(order, "bdac");
  // The second half shows that scan_library returns its list already sorted, so callers need no
  // sort of their own.
  notebook("old", 100);
  notebook("new", 200);
  const std::vector<LibraryEntry> scanned = scan_library(root);
  ASSERT_EQ(scanned.size(), 2u);
  EXPECT_EQ(scanned[0].name, "new");
}

TEST_F(LibraryScanTest, SharesComeFromTheShareMarker) {
  // The times 20, 15, 10 and 5 fix the order own, @share-6, @share-5, @share-7 that the indexes
  // below rely on.
  const fs::path viewed = notebook("@share-5", 10, "Geteilt");
  const fs::path written = notebook("@share-6", 15, "Auch geteilt");
  const fs::path broken = notebook("@share-7", 5, "Kaputt markiert");
  notebook("own", 20);
  write_file(viewed / ".share.json", share_marker_json(ShareMarker{"5", "anna", "Anna", true}));
  // This marker has no read-only member, which counts as writable. The displayed sharer comes from
  // owner_name, "Bert", and not from owner, "bert".
  write_file(written / ".share.json", R"({"share_id":"6","owner":"bert","owner_name":"Bert"})");
  write_file(broken / ".share.json", R"({"share_id":"7","owner":"cleo"})");  // no owner_name: no marker
  const std::vector<LibraryEntry> entries = scan_library(root);
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0].name, "own");
  EXPECT_FALSE(entries[0].shared_by.has_value());
  EXPECT_EQ(entries[1].name, "@share-6");
  EXPECT_EQ(entries[1].shared_by, "Bert");
  EXPECT_FALSE(entries[1].read_only);
  EXPECT_EQ(entries[2].name, "@share-5");
  EXPECT_EQ(entries[2].shared_by, "Anna");
  EXPECT_TRUE(entries[2].read_only);
  EXPECT_EQ(entries[3].name, "@share-7");
  EXPECT_FALSE(entries[3].shared_by.has_value());
  EXPECT_FALSE(entries[3].read_only);
}

// A root that does not exist yields an empty list, so a caller cannot tell it from a library
// without notebooks.
TEST_F(LibraryScanTest, UnreadableRootGivesNothing) { EXPECT_TRUE(scan_library(tmp / "missing").empty()); }

TEST_F(LibraryScanTest, RenameKeepsTheDirectoryAndSavesTheTitle) {
  const fs::path d = notebook("physik_1", 100);
  Result<LoadedManifest, StorageError> read = read_manifest(d);
  ASSERT_TRUE(read.ok());
  NotebookManifest m = read->manifest;
  // The fixed clock supplies the 1700000000 expected below, which replaces the 100 the notebook
  // was written with.
  FixedWallClock clock;
  // Only the manifest changes: the title is stored exactly as passed, outer spaces included, and
  // the directory keeps its name.
  ASSERT_TRUE(rename_notebook(d, m, "  Neuer Titel ", clock).ok());
  Result<LoadedManifest, StorageError> again = read_manifest(d);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again->manifest.title, "  Neuer Titel ");
  EXPECT_EQ(again->manifest.modified_at, 1700000000u);
  EXPECT_TRUE(fs::exists(d));
}

TEST_F(LibraryScanTest, RestoresTheManifestFromItsBackup) {
  const fs::path d = notebook("physik_1", 100, "Alt");
  // The bytes are kept so that the restored file can be compared exactly, not just by parsed
  // content.
  const std::string old = read_file(d / "manifest.json");
  fs::copy_file(d / "manifest.json", d / "manifest.json.bak");
  write_file(d / "manifest.json", "{ kaputt");
  ASSERT_TRUE(restore_manifest_backup(d).ok());
  EXPECT_EQ(read_file(d / "manifest.json"), old);
  // Restoring copies the backup instead of moving it, so it remains available for a further
  // restore.
  EXPECT_TRUE(fs::exists(d / "manifest.json.bak"));

  fs::remove(d / "manifest.json.bak");
  Status<StorageError> none = restore_manifest_backup(d);
  ASSERT_FALSE(none.ok());
  // get_if below is dereferenced directly, so the error kind has to be asserted first.
  ASSERT_TRUE(none.error().is<StorageError::InvalidManifest>());
  EXPECT_EQ(none.error().get_if<StorageError::InvalidManifest>()->message,
            "Keine Sicherungskopie (manifest.json.bak) vorhanden");
}

}  // namespace
}  // namespace tavrin::test
