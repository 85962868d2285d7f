// save_manifest's decisions, backups, merges and registry.
#include <gtest/gtest.h>

#include "support/sample_manifest.h"

#include "format/content_registry.h"
#include "format/manifest_file.h"
#include "json/value.h"
#include "storage/manifest_read.h"
#include "storage/page_save.h"
#include "support/temp_dir.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;
using test::list_dir;
using test::read_file;
using test::TempDir;
using test::write_file;

// Tests how save_manifest decides between writing, merging and leaving the file alone. The
// decision rests on three versions: the text the registry holds for the path, the bytes on disk,
// and the manifest being saved. A test therefore sets up the disk and, where needed, the registry
// through record, saves, and then looks at the file, its backups and the registry entry. The last
// tests cover format-0 files, targets that cannot be replaced, and lists too long to be read back.
NotebookManifest notebook(std::string title) { return test::sample_manifest(std::move(title)); }

// Both helpers build the key with normalize_path, so a lookup finds what record stored. The result
// is nullopt when the registry has no text for the file.
std::optional<std::string> recorded(const fs::path& dir) {
  return own_writes_get(manifest_content_registry(), normalize_path(dir / "manifest.json"));
}

void record(const fs::path& dir, const std::string& bytes) {
  record_manifest_read(normalize_path(dir / "manifest.json"), bytes);
}

TEST(SaveManifest, FirstSaveWritesWithoutBackups) {
  TempDir dir;
  const NotebookManifest m = notebook("Neu");
  ASSERT_TRUE(save_manifest(dir.path(), m).ok());
  EXPECT_EQ(read_file(dir / "manifest.json"), serialize_manifest(m));
  // The exact listing rules out backups as well as a temporary file left beside the manifest.
  EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"manifest.json"});
  EXPECT_EQ(recorded(dir.path()), serialize_manifest(m));
}

// Each row: what the registry holds and what is on disk before saving `ours`.
struct SaveCase {
  const char* name;
  std::optional<std::string> recorded;
  std::string disk;
  NotebookManifest ours;
  std::string expected_file;  // "" = the outside version must stay unchanged
  bool expect_backup;         // manifest.json.bak holds the disk bytes
};

TEST(SaveManifest, DecisionTable) {
  const NotebookManifest base = notebook("Alt");
  const NotebookManifest changed = notebook("Neu");
  NotebookManifest outside = base;
  outside.next_page_id = 3;
  PageMeta added;
  added.id = 2;
  added.background = Background::Grid5mm;
  outside.pages.push_back(added);
  outside.page_ids.push_back(2);
  const std::string b = serialize_manifest(base);
  const std::string c = serialize_manifest(changed);
  const std::string o = serialize_manifest(outside);

  // b is the earlier state, c our change, o the outside one. Record and disk both b: the disk
  // holds nothing new, so c replaces it. Record c, ours c, disk o: nothing changed here, so o
  // stays. A disk text that does not parse, or is JSON but no manifest, is replaced by ours, and
  // its bytes are kept in the backup.
  const std::vector<SaveCase> cases = {
      {"own file, changed here", b, b, changed, c, true},
      {"own file, unchanged", c, c, changed, c, true},
      {"disk already ours, no record", std::nullopt, c, changed, c, true},
      {"only the disk changed", c, o, changed, "", false},
      {"damaged disk file", b, "{\"title\": ", changed, c, true},
      {"disk not a manifest after the merge", b, R"({"title": 5})", changed, c, true},
  };
  for (const SaveCase& k : cases) {
    SCOPED_TRACE(k.name);
    TempDir dir;
    write_file(dir / "manifest.json", k.disk);
    if (k.recorded) record(dir.path(), *k.recorded);
    ASSERT_TRUE(save_manifest(dir.path(), k.ours).ok());
    const std::string file = read_file(dir / "manifest.json");
    if (k.expected_file.empty()) {
      EXPECT_EQ(file, k.disk);
      // If the entry became o, the next save of c would look like the first row, with record equal
      // to disk, and would write our list without page 2 over the outside one.
      EXPECT_EQ(recorded(dir.path()), k.recorded) << "the registry keeps its entry";
    } else {
      EXPECT_EQ(file, k.expected_file);
      EXPECT_EQ(recorded(dir.path()), serialize_manifest(k.ours));
    }
    EXPECT_EQ(fs::exists(dir / "manifest.json.bak"), k.expect_backup);
    if (k.expect_backup) {
      EXPECT_EQ(read_file(dir / "manifest.json.bak"), k.disk);
    }
    EXPECT_FALSE(fs::exists(dir / "manifest.json.v0.bak"));
  }
}

TEST(SaveManifest, BothSidesChangedMergesAndRecordsOurs) {
  TempDir dir;
  const NotebookManifest base = notebook("Alt");
  NotebookManifest outside = base;
  outside.next_page_id = 3;
  outside.title = "Draußen";  // changed on both sides: ours wins
  PageMeta added;
  added.id = 2;
  outside.pages.push_back(added);
  outside.page_ids.push_back(2);
  NotebookManifest ours = base;
  ours.title = "Neu";
  ours.modified_at = 1700000200;

  write_file(dir / "manifest.json", serialize_manifest(outside));
  record(dir.path(), serialize_manifest(base));
  ASSERT_TRUE(save_manifest(dir.path(), ours).ok());

  const std::string file = read_file(dir / "manifest.json");
  // rfind with position 0 tests for a prefix. The merged file has its keys in alphabetical order,
  // so it is parsed and serialized again below before it is compared.
  EXPECT_EQ(file.rfind(R"({"created_at":1700000000,"current_page_index":0,"format_version":9,"id":"nb",)", 0), 0u)
      << file;
  // Page 2 and the page counter changed outside only and are kept; modified_at changed here only
  // and is taken from ours; the title changed on both sides and goes to ours.
  NotebookManifest expected = outside;
  expected.title = "Neu";
  expected.modified_at = 1700000200;
  EXPECT_EQ(serialize_manifest(manifest_from_json_str(file).value()), serialize_manifest(expected));
  EXPECT_EQ(read_file(dir / "manifest.json.bak"), serialize_manifest(outside));
  // The registry gets our manifest, not the merged bytes. On the second save ours equals the
  // record while the disk differs, which is the case where only the disk changed, so the merged
  // file stays.
  EXPECT_EQ(recorded(dir.path()), serialize_manifest(ours));

  // Saving the unchanged manifest again leaves the merged file alone.
  ASSERT_TRUE(save_manifest(dir.path(), ours).ok());
  EXPECT_EQ(read_file(dir / "manifest.json"), file);
}

TEST(SaveManifest, UnknownKeysOfTheOutsideVersionSurviveTheMerge) {
  TempDir dir;
  const NotebookManifest base = notebook("Alt");
  std::string outside = serialize_manifest(base);
  // Inserts before the closing brace, which is the last character of the serialized text.
  outside.insert(outside.size() - 1, R"(,"sync_hint":{"device":"laptop"})");
  write_file(dir / "manifest.json", outside);
  record(dir.path(), serialize_manifest(base));
  ASSERT_TRUE(save_manifest(dir.path(), notebook("Neu")).ok());
  const std::string file = read_file(dir / "manifest.json");
  EXPECT_NE(file.find(R"("sync_hint":{"device":"laptop"})"), std::string::npos) << file;
  EXPECT_EQ(manifest_from_json_str(file)->title, "Neu");
}

TEST(SaveManifest, VersionZeroBackupIsMadeOnce) {
  TempDir dir;
  const std::string v0 =
      R"({"id":"nb","title":"Alt","created_at":1,"modified_at":2,"current_page_index":0,"page_ids":[1],)"
      R"("next_stroke_id":1,"next_page_id":2})";
  write_file(dir / "manifest.json", v0);
  ASSERT_TRUE(save_manifest(dir.path(), notebook("Neu")).ok());
  EXPECT_EQ(read_file(dir / "manifest.json.v0.bak"), v0);
  EXPECT_EQ(read_file(dir / "manifest.json.bak"), v0);

  // Later saves, also over another format-0 file, leave the one-time copy alone.
  write_file(dir / "manifest.json", v0 + " ");
  // The added blank leaves the file in format 0 but changes its bytes, so a repeated copy to
  // manifest.json.v0.bak would show up below.
  ASSERT_TRUE(save_manifest(dir.path(), notebook("Neuer")).ok());
  const std::string before = read_file(dir / "manifest.json");
  ASSERT_TRUE(save_manifest(dir.path(), notebook("Am neuesten")).ok());
  EXPECT_EQ(read_file(dir / "manifest.json.v0.bak"), v0);
  // Unlike the one-time copy, manifest.json.bak moves on and holds what the last save replaced.
  EXPECT_EQ(read_file(dir / "manifest.json.bak"), before);
}

TEST(SaveManifest, VersionZeroFileThatDoesNotReadGetsOnlyTheBackup) {
  TempDir dir;
  // Without a title the text cannot be read as a manifest, so it does not earn the one-time
  // format-0 copy; the ordinary backup still keeps its bytes.
  const std::string no_title = R"({"id":"nb","created_at":1,"modified_at":2,"current_page_index":0,)"
                               R"("next_stroke_id":1,"next_page_id":2})";
  write_file(dir / "manifest.json", no_title);
  ASSERT_TRUE(save_manifest(dir.path(), notebook("Neu")).ok());
  EXPECT_FALSE(fs::exists(dir / "manifest.json.v0.bak"));
  EXPECT_EQ(read_file(dir / "manifest.json.bak"), no_title);
}

TEST(SaveManifest, UnreadableTargetIsWrittenWithoutBackupsOrFailsAsIo) {
  {
    // A directory where manifest.json should be: not readable, and not replaceable.
    TempDir dir;
    fs::create_directory(dir / "manifest.json");
    write_file(dir / "manifest.json" / "x", "1");
    // A made-up entry, so the check after the failed save can tell that the registry was not
    // updated.
    record(dir.path(), "old");
    Status<StorageError> r = save_manifest(dir.path(), notebook("Neu"));
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(r.error().is<StorageError::Io>());
    EXPECT_EQ(recorded(dir.path()), "old");
    EXPECT_FALSE(fs::exists(dir / "manifest.json.bak"));
  }
  {
    // The notebook "directory" is a file: the write cannot happen.
    TempDir dir;
    write_file(dir / "nb", "");
    Status<StorageError> r = save_manifest(dir / "nb", notebook("Neu"));
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(r.error().is<StorageError::Io>());
  }
}

// A list too long for its full form to be read again: plain pages go as the bare id list and
// open as they were; pages with fields of their own are not written at all, the older file stays.
TEST(SaveManifest, AListTooLongToBeReadAgainIsWrittenAsItsIdsOrNotAtAll) {
  TempDir dir;
  constexpr uint64_t kPages = 1'800'000;  // some 38 bytes each in the full form: past the limit
  NotebookManifest m = notebook("Lang");
  m.pages.clear();
  m.page_ids.clear();
  for (uint64_t id = 1; id <= kPages; ++id) {
    // Grid5mm is what a page without a listed background gets, so a page with nothing else set
    // loses nothing when its id alone is written.
    m.pages.push_back(PageMeta{id, Background::Grid5mm, std::nullopt, false, 0, std::nullopt});
    m.page_ids.push_back(id);
  }
  m.next_page_id = kPages + 1;
  // Guards the premise: if the full form fitted the limit, the fallback to the id list would not
  // be reached.
  ASSERT_GT(serialize_manifest(m).size(), kMaxManifestFileBytes);
  ASSERT_TRUE(save_manifest(dir.path(), m).ok());
  const std::string written = read_file(dir / "manifest.json");
  EXPECT_LE(written.size(), kMaxManifestFileBytes);
  Result<ParsedManifest, StorageError> back = parse_manifest(dir / "manifest.json");
  ASSERT_TRUE(back.ok()) << back.error().debug();
  EXPECT_EQ(back->manifest.page_ids, m.page_ids);
  ASSERT_EQ(back->manifest.pages.size(), kPages);
  EXPECT_EQ(back->manifest.pages[kPages - 1].id, kPages);
  EXPECT_EQ(back->manifest.next_page_id, kPages + 1);
  EXPECT_EQ(back->manifest.title, "Lang");

  // One page with a title of its own, the rest bookmarked: neither form would come back whole.
  m.pages[5].title = "Mitte";
  // A bare id list cannot carry bookmarks and the full form is still too long, so the save has to
  // fail rather than drop them.
  for (PageMeta& p : m.pages) p.bookmarked = true;
  m.title = "Lang, mit Lesezeichen";
  const Status<StorageError> refused = save_manifest(dir.path(), m);
  ASSERT_FALSE(refused.ok());
  EXPECT_TRUE(refused.error().is<StorageError::Io>()) << refused.error().debug();
  EXPECT_EQ(read_file(dir / "manifest.json"), written);
}

}  // namespace
}  // namespace tavrin
