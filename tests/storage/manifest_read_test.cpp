// Reading manifest.json from a notebook directory: the backup fallback, the version test, the
// page list rebuilt from ids and the id that follows the directory's name.

#include <gtest/gtest.h>

#include "format/manifest_file.h"
#include "format/content_registry.h"
#include "storage/manifest_read.h"
#include "support/temp_dir.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::write_file;

// Makes a complete version 9 manifest. The title is inserted without escaping, which lets a test
// place raw bytes in it, and extra goes before the closing brace, so it must begin with a comma.
std::string manifest_text(const std::string& title, const std::string& extra = "") {
  return R"({"format_version":9,"id":"nb","title":")" + title +
         R"(","created_at":1,"modified_at":2,"current_page_index":0,"next_stroke_id":5,"next_page_id":3)" + extra +
         "}";
}

const std::string kGood = manifest_text("Gut");
const std::string kBackup = manifest_text("Sicherung");
// Ends right after the colon of "title", at byte 19, which is the column named in kDamagedError.
const std::string kDamaged = R"({"id":"nb","title":)";
// Complete apart from its version, 10, one above the supported 9, so nothing but the version can
// cause the refusal.
const std::string kNewer = R"({"format_version":10,"id":"nb","title":"Neu","created_at":1,"modified_at":2,)"
                           R"("current_page_index":0,"next_stroke_id":5,"next_page_id":3})";
// The byte 0xFF never occurs in valid UTF-8.
const std::string kNotUtf8 = manifest_text("\xFF");

const std::string kDamagedError =
    "Serialisierungsfehler: ungültiger JSON-Inhalt (EOF while parsing a value at line 1 column 19)";
const std::string kMissingWarning = "[Storage-Warnung] manifest.json fehlt, lade aus manifest.json.bak\n";
// Built from kDamagedError, which therefore has to be defined above it: constants in one source
// file are initialised in order.
const std::string kCorruptWarning = "[Storage-Warnung] manifest.json ist korrupt (" + kDamagedError +
                                    "). Versuche Wiederherstellung aus manifest.json.bak\n";

struct ReadCase {
  const char* name;
  std::optional<std::string> manifest;  // none: no manifest.json
  std::optional<std::string> backup;    // none: no manifest.json.bak
  std::string expected_title;           // "" when the read fails
  std::string expected_error;           // display text of the error
  std::string expected_stderr;
};

// The backup is used when manifest.json is missing or its content is damaged, but not when it is
// from a newer version. If the backup fails as well, a damaged manifest reports its own error, and
// a missing one reports that of the backup.
TEST(ReadManifest, FallbackTable) {
  // The warning is written before the backup is parsed, so it also appears in cases that fail in
  // the end; without a backup there is none. In "damaged, backup damaged" the two files are broken
  // differently, so the expected text shows whose error is returned.
  const std::vector<ReadCase> cases = {
      {"good manifest", kGood, kBackup, "Gut", "", ""},
      {"missing, backup good", std::nullopt, kBackup, "Sicherung", "", kMissingWarning},
      {"missing, backup damaged", std::nullopt, kDamaged, "", kDamagedError, kMissingWarning},
      {"missing, backup newer", std::nullopt, kNewer, "",
       "Notizbuch wurde mit neuerer Version erstellt (Formatversion 10, unterstützt wird bis 9)", kMissingWarning},
      {"damaged, no backup", kDamaged, std::nullopt, "", kDamagedError, ""},
      {"damaged, backup good", kDamaged, kBackup, "Sicherung", "", kCorruptWarning},
      {"damaged, backup damaged", kDamaged, R"({"x")", "", kDamagedError, kCorruptWarning},
      {"damaged, backup newer", kDamaged, kNewer, "", kDamagedError, kCorruptWarning},
      {"newer, backup good", kNewer, kBackup, "",
       "Notizbuch wurde mit neuerer Version erstellt (Formatversion 10, unterstützt wird bis 9)", ""},
      {"not UTF-8, backup good", kNotUtf8, kBackup, "Sicherung", "",
       "[Storage-Warnung] manifest.json ist korrupt (I/O-Fehler: kein gültiger UTF-8-Text (stream did not contain "
       "valid UTF-8)). "
       "Versuche Wiederherstellung aus manifest.json.bak\n"},
      {"byte-order mark, backup good", "\xEF\xBB\xBF" + kGood, kBackup, "Sicherung", "",
       "[Storage-Warnung] manifest.json ist korrupt (Serialisierungsfehler: ungültiger JSON-Inhalt (expected value "
       "at line 1 column 1)). "
       "Versuche Wiederherstellung aus manifest.json.bak\n"},
      {"text after the object, backup good", kGood + "\n{}", kBackup, "Sicherung", "",
       "[Storage-Warnung] manifest.json ist korrupt (Serialisierungsfehler: ungültiger JSON-Inhalt (trailing "
       "characters at line 2 column 1)). Versuche Wiederherstellung aus manifest.json.bak\n"},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path nb = dir / "nb";
    // The directory is called "nb" like the id in the manifests, so the id and the name agree in
    // this table.
    fs::create_directory(nb);
    if (c.manifest) write_file(nb / "manifest.json", *c.manifest);
    if (c.backup) write_file(nb / "manifest.json.bak", *c.backup);
    ::testing::internal::CaptureStderr();
    Result<LoadedManifest, StorageError> r = read_manifest(nb);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.expected_stderr);
    if (c.expected_error.empty()) {
      ASSERT_TRUE(r.ok()) << r.error().display();
      EXPECT_EQ(r->manifest.title, c.expected_title);
      // The text belongs to the file that was really used: manifest.json when the title is "Gut",
      // otherwise the backup. Each successful case without that title has a backup, so the
      // dereference is valid.
      EXPECT_EQ(r->text, c.manifest && c.expected_title == "Gut" ? *c.manifest : *c.backup);
      // The key names manifest.json even when the content came from the backup.
      EXPECT_EQ(r->registry_key, normalize_path(nb / "manifest.json"));
    } else {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error().display(), c.expected_error);
    }
  }
}

// The message names manifest.json and not the backup, although both were missing.
TEST(ReadManifest, NeitherFileIsAnInvalidManifest) {
  TempDir dir;
  Result<LoadedManifest, StorageError> r = read_manifest(dir.path());
  ASSERT_FALSE(r.ok());
  ASSERT_TRUE(r.error().is<StorageError::InvalidManifest>());
  EXPECT_EQ(r.error().get_if<StorageError::InvalidManifest>()->message,
            "Manifestdatei nicht gefunden: " + (dir / "manifest.json").string());
}

TEST(ReadManifest, UnreadableManifestIsNotReplacedByTheBackup) {
  TempDir dir;
  // A directory in place of the file makes reading fail with an I/O error. Unlike missing or
  // damaged content, this does not lead to the backup, even though a good one lies beside it.
  fs::create_directory(dir / "manifest.json");
  write_file(dir / "manifest.json.bak", kBackup);
  Result<LoadedManifest, StorageError> r = read_manifest(dir.path());
  ASSERT_FALSE(r.ok());
  ASSERT_TRUE(r.error().is<StorageError::Io>());
  EXPECT_EQ(r.error().get_if<StorageError::Io>()->error.kind, IoErrorKind::IsADirectory);
}

TEST(ReadManifest, PageListFromIds) {
  struct Case {
    std::string extra;
    std::vector<uint64_t> pages;
    std::vector<uint64_t> page_ids;
  };
  // An empty or absent page list is rebuilt from page_ids in their order, here 3, 1, 2. A filled
  // list wins even when the ids disagree, as with pages 1, 2 and ids 2, 5, and page_ids is then
  // left unchanged.
  const std::vector<Case> cases = {
      {R"(,"page_ids":[3,1,2])", {3, 1, 2}, {3, 1, 2}},
      {R"(,"pages":[],"page_ids":[3,1,2])", {3, 1, 2}, {3, 1, 2}},
      {R"(,"pages":[{"id":1},{"id":2}],"page_ids":[2,5])", {1, 2}, {2, 5}},
      {"", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extra);
    TempDir dir;
    write_file(dir / "manifest.json", manifest_text("T", c.extra));
    Result<LoadedManifest, StorageError> r = read_manifest(dir.path());
    ASSERT_TRUE(r.ok()) << r.error().display();
    std::vector<uint64_t> ids;
    for (const PageMeta& p : r->manifest.pages) {
      ids.push_back(p.id);
      // A page rebuilt from an id knows nothing but that id, so its background has no value.
      EXPECT_EQ(p.background, std::nullopt);
    }
    EXPECT_EQ(ids, c.pages);
    EXPECT_EQ(r->manifest.page_ids, c.page_ids);
  }
}

TEST(ReadManifest, OnlyRequiredMembersAndVersionNine) {
  TempDir dir;
  // Without format_version the manifest counts as version 0 and is accepted; missing pages and
  // layout are no error either.
  write_file(dir / "manifest.json", R"({"id":"x","title":"T","created_at":1,"modified_at":2,)"
                                    R"("current_page_index":0,"next_stroke_id":5,"next_page_id":3})");
  Result<LoadedManifest, StorageError> r = read_manifest(dir.path());
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->manifest.format_version, 0u);
  EXPECT_TRUE(r->manifest.pages.empty());
  EXPECT_EQ(r->manifest.layout, std::nullopt);

  // The second read of the same directory must see the rewritten file and not the earlier result.
  write_file(dir / "manifest.json", kGood);
  EXPECT_EQ(read_manifest(dir.path())->manifest.format_version, 9u);
}

TEST(ReadManifest, IdFollowsTheDirectoryName) {
  TempDir dir;
  fs::create_directory(dir / "umbenannt");
  write_file(dir / "umbenannt" / "manifest.json", kGood);  // still says "nb"
  fs::create_directory_symlink(dir / "umbenannt", dir / "verweis");

  // The last path component is "verweis" for the link and "." for the third spelling, so the id
  // can only come from the resolved path. All three also give the same registry key, which makes
  // them count as one notebook.
  for (const fs::path& p : {dir / "umbenannt", dir / "verweis", dir / "umbenannt" / "." }) {
    SCOPED_TRACE(p.string());
    Result<LoadedManifest, StorageError> r = read_manifest(p);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->manifest.id, "umbenannt");
    EXPECT_EQ(r->registry_key, fs::canonical(dir / "umbenannt") / "manifest.json");
  }
}

}  // namespace
}  // namespace tavrin
