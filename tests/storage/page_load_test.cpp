// Loading page files: the errors of every way a file can fail to read, and the registry of the
// text read.
#include "storage/page_load.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "format/content_registry.h"
#include "support/temp_dir.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;

class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/tavrin-page-file-XXXXXX";
    path_ = mkdtemp(tmpl);
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }
  void write(const std::string& name, const std::string& content) const {
    std::ofstream(path_ / name, std::ios::binary) << content;
  }

 private:
  fs::path path_;
};

struct Loaded {
  Result<LoadedPageFile, StorageError> result;
  std::string stderr_text;
};

Loaded load(const fs::path& dir, uint64_t id) {
  ::testing::internal::CaptureStderr();
  Result<LoadedPageFile, StorageError> r = load_page_file(dir, id);
  return Loaded{std::move(r), ::testing::internal::GetCapturedStderr()};
}

TEST(LoadPageFile, Cases) {
  const std::string good = R"({"format_version": 9, "id": 5, "background": "Lined", "strokes": []})";
  struct Case {
    const char* name;
    std::string content;  // written as page_5.json unless the case sets the directory up itself
    const char* error_debug;  // StorageError::debug(); null: loads
    bool warns;
  };
  const Case cases[] = {
      {"good", good, nullptr, false},
      {"version 10", R"({"format_version": 10, "id": 5, "background": "Blank", "strokes": []})", nullptr, false},
      {"no version", R"({"id": 5, "background": "Blank", "strokes": []})", nullptr, false},
      {"byte order mark", "\xEF\xBB\xBF" + good, "CorruptedPage(5, \"expected value at line 1 column 1\")", true},
      {"stray byte", good + "\xFF",
       "Io(Custom { kind: InvalidData, error: \"stream did not contain valid UTF-8\" })", false},
      {"empty", "", "CorruptedPage(5, \"EOF while parsing a value at line 1 column 0\")", true},
      {"version 11", R"({"format_version": 11, "id": 5, "background": "Blank", "strokes": []})",
       "UnsupportedVersion { found: 11, supported: 10 }", false},
      {"version 11 and a record error", R"({"format_version": 11, "id": 5, "background": "Blank"})",
       "CorruptedPage(5, \"missing field `strokes` at line 1 column 54\")", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.write("page_5.json", c.content);
    const Loaded l = load(dir.path(), 5);
    if (!c.error_debug) {
      ASSERT_TRUE(l.result.ok()) << l.result.error().debug();
      EXPECT_EQ(l.result->text, c.content);
      EXPECT_EQ(l.result->page.id, 5u);
    } else {
      ASSERT_FALSE(l.result.ok());
      EXPECT_EQ(l.result.error().debug(), c.error_debug);
    }
    if (c.warns) {
      const auto* corrupted = l.result.error().get_if<StorageError::CorruptedPage>();
      ASSERT_NE(corrupted, nullptr);
      EXPECT_EQ(l.stderr_text, "[Storage-Warnung] Seite 5 in '" + (dir.path() / "page_5.json").string() +
                                   "' ist beschädigt: " + corrupted->message + "\n");
    } else {
      EXPECT_EQ(l.stderr_text, "");
    }
  }
}

TEST(LoadPageFile, MissingFileIsPageNotFound) {
  TempDir dir;
  const Loaded l = load(dir.path(), 5);
  ASSERT_FALSE(l.result.ok());
  EXPECT_EQ(l.result.error().debug(), "PageNotFound(5)");
  EXPECT_EQ(l.stderr_text, "");
  // A missing notebook directory is a missing file as well.
  EXPECT_TRUE(load(dir.path() / "nope", 5).result.error().is<StorageError::PageNotFound>());
}

// Only a file that does not exist is a missing page. Any other failure to read its metadata
// is an I/O error: a caller that took it for a missing page would offer an empty page whose
// next save overwrites the real file.
TEST(LoadPageFile, OtherMetadataFailuresAreIoErrors) {
  TempDir dir;
  fs::create_symlink("page_5.json", dir.path() / "page_5.json");  // a loop of one link
  const Loaded loop = load(dir.path(), 5);
  ASSERT_FALSE(loop.result.ok());
  const auto* io = loop.result.error().get_if<StorageError::Io>();
  ASSERT_NE(io, nullptr) << loop.result.error().debug();
  EXPECT_EQ(io->error.os_code, ELOOP);

  dir.write("not_a_dir", "x");
  const Loaded file_as_dir = load(dir.path() / "not_a_dir", 5);
  ASSERT_FALSE(file_as_dir.result.ok());
  io = file_as_dir.result.error().get_if<StorageError::Io>();
  ASSERT_NE(io, nullptr) << file_as_dir.result.error().debug();
  EXPECT_EQ(io->error.os_code, ENOTDIR);
}

TEST(LoadPageFile, DirectoryInPlaceOfTheFileIsAnIoError) {
  TempDir dir;
  fs::create_directory(dir.path() / "page_5.json");
  const Loaded l = load(dir.path(), 5);
  ASSERT_FALSE(l.result.ok());
  const auto* io = l.result.error().get_if<StorageError::Io>();
  ASSERT_NE(io, nullptr) << l.result.error().debug();
  EXPECT_EQ(io->error.os_code, EISDIR);
}

TEST(LoadPageFile, IdInsideTheFileWins) {
  TempDir dir;
  dir.write("page_4.json", R"({"id": 9, "background": "Blank", "strokes": []})");
  const Loaded l = load(dir.path(), 4);
  ASSERT_TRUE(l.result.ok());
  EXPECT_EQ(l.result->page.id, 9u);
  // The file name has the id in decimal without leading zeros.
  dir.write("page_12.json", R"({"id": 12, "background": "Blank", "strokes": []})");
  EXPECT_TRUE(load(dir.path(), 12).result.ok());
}

using test::write_file;

TEST(LoadPageFileTracked, RecordsTheTextReadAndNothingOnFailure) {
  test::TempDir dir;
  const std::string text = R"({"format_version": 9, "id": 4, "background": "Lined", "strokes": []})";
  write_file(dir / "page_4.json", text);
  Result<PageData, StorageError> page = load_page_file_tracked(dir.path(), 4);
  ASSERT_TRUE(page.ok());
  EXPECT_EQ(page->background, Background::Lined);
  EXPECT_EQ(own_writes_get(page_content_registry(), normalize_path(dir / "page_4.json")), text);

  Result<PageData, StorageError> missing = load_page_file_tracked(dir.path(), 6);
  ASSERT_FALSE(missing.ok());
  EXPECT_TRUE(missing.error().is<StorageError::PageNotFound>());
  EXPECT_EQ(own_writes_get(page_content_registry(), normalize_path(dir / "page_6.json")), std::nullopt);

  write_file(dir / "page_7.json", R"({"format_version": 11, "id": 7, "background": "Lined", "strokes": []})");
  Result<PageData, StorageError> newer = load_page_file_tracked(dir.path(), 7);
  ASSERT_FALSE(newer.ok());
  EXPECT_TRUE(newer.error().is<StorageError::UnsupportedVersion>());
  EXPECT_EQ(own_writes_get(page_content_registry(), normalize_path(dir / "page_7.json")), std::nullopt);
}

}  // namespace
}  // namespace tavrin
