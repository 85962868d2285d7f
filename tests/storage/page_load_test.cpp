// Loading page files: the errors of every way a file can fail to read, and the registry of the
// text read.
#include "storage/page_load.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <variant>

#include "base/sha256.h"
#include "format/content_registry.h"
#include "model/history.h"
#include "storage/notebook_dir.h"
#include "storage/notebook_fixtures.h"
#include "support/model_fakes.h"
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
      // Bytes that are not text are a damaged page, not an access error.
      {"stray byte", good + "\xFF", "CorruptedPage(5, \"stream did not contain valid UTF-8\")", true},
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

// ---- the text handed over with a page read and built ----

// A notebook of two pages on disk, opened: page 1 read, page 2 not yet. Page 2 holds three
// strokes, in a small file or in one above kPackedPageTextBytes, whose JSON has a long run of
// indentation after the opening brace (parsing skips it fast, so the large file takes
// milliseconds); `title` lets a test write the file again with one byte changed.
struct TwoPageNotebook {
  test::TempDir tmp;
  fs::path dir = tmp / "nb";
  test::FakeTextLayouter text;
  test::FixedWallClock clock;
  bool large;
  Document doc;

  explicit TwoPageNotebook(bool large_page) : large(large_page) {
    test::write_manifest(dir, test::manifest_with(dir, {test::meta(1), test::meta(2)}));
    test::write_page(dir, test::page_record(1, std::nullopt, 1));
    write_file(dir / "page_2.json", file("Seite 2"));
    Result<OpenedNotebook, StorageError> opened = open_notebook(dir, text, clock);
    EXPECT_TRUE(opened.ok());
    if (opened.ok()) doc = std::move(opened->doc);
  }

  std::string file(const std::string& title) const {
    const std::string json = serialize_page(test::page_record(2, title, 3, 20));
    if (!large) return json;
    std::string out = "{";
    out.reserve(kPackedPageTextBytes + json.size() + 8);
    while (out.size() <= kPackedPageTextBytes) out += "\n      ";
    return out + json.substr(1);
  }
  fs::path key() const { return normalize_path(dir / "page_2.json"); }
  // Reads page 2 as the page loader does and installs it as the UI thread does.
  void read_and_install() {
    Result<ReadNotebookPage, StorageError> read = read_notebook_page(dir, 2, text);
    ASSERT_TRUE(read.ok()) << read.error().debug();
    ASSERT_TRUE(install_loaded_page(dir, doc, 2, std::move(read), clock));
  }
};

// A large page's text comes deflated with its digest, a small page's as it was read; either
// way, once installed the registry gives back exactly the file's bytes and knows them (and no
// others) as its own, while a large page holds no plain bytes in it.
TEST(ReadNotebookPage, ALargePageComesPackedAndIsRecordedAsTheFileBytes) {
  for (const bool large : {false, true}) {
    SCOPED_TRACE(large ? "large" : "small");
    TwoPageNotebook nb(large);
    ASSERT_FALSE(nb.doc.pages[1].loaded);
    const std::string bytes = nb.file("Seite 2");
    ASSERT_EQ(bytes.size() > kPackedPageTextBytes, large);
    Result<ReadNotebookPage, StorageError> read = read_notebook_page(nb.dir, 2, nb.text);
    ASSERT_TRUE(read.ok()) << read.error().debug();
    EXPECT_EQ(read->page.strokes.size(), 3u);
    if (large) {
      const PackedBytes* packed = std::get_if<PackedBytes>(&read->text);
      ASSERT_NE(packed, nullptr);
      EXPECT_EQ(packed->size, bytes.size());
      EXPECT_EQ(packed->digest, sha256(bytes));
      EXPECT_LT(packed->deflated.size(), bytes.size() / 10);
    } else {
      ASSERT_TRUE(std::holds_alternative<std::string>(read->text));
      EXPECT_EQ(std::get<std::string>(read->text), bytes);
    }

    ASSERT_TRUE(install_loaded_page(nb.dir, nb.doc, 2, std::move(read), nb.clock));
    EXPECT_TRUE(nb.doc.pages[1].loaded);
    EXPECT_EQ(nb.doc.pages[1].strokes.size(), 3u);
    {
      OwnWritesRegistry& registry = page_content_registry();
      std::lock_guard<std::mutex> lock(registry.mutex);
      EXPECT_EQ(registry.entries.at(nb.key().string()).plain == nullptr, large);
    }
    EXPECT_EQ(own_writes_get(page_content_registry(), nb.key()), bytes);
    EXPECT_TRUE(own_write_matches(page_content_registry(), nb.key(), bytes));
    EXPECT_TRUE(page_bytes_recorded(nb.dir, 2, bytes));
    for (const size_t at : {size_t{0}, bytes.size() / 2, bytes.size() - 1}) {
      std::string changed = bytes;
      changed[at] ^= 1;
      EXPECT_FALSE(own_write_matches(page_content_registry(), nb.key(), changed)) << at;
    }
  }
}

// A page whose content was given back and is read again keeps its undo history when its file
// is unchanged (a large page's compared by digest), and starts afresh when one byte changed.
TEST(ReadNotebookPage, APageReadAgainKeepsItsHistoryWhileItsFileIsUnchanged) {
  struct Case {
    bool large;
    bool changed;
  };
  for (const Case c : {Case{false, false}, Case{false, true}, Case{true, false}, Case{true, true}}) {
    SCOPED_TRACE(std::string(c.large ? "large" : "small") + (c.changed ? ", changed" : ", unchanged"));
    TwoPageNotebook nb(c.large);
    ASSERT_TRUE(ensure_page_loaded(nb.dir, nb.doc, 1, nb.text, nb.clock).ok());
    Page& page = nb.doc.pages[1];
    page.history.push(HistoryEntry::StrokeAdded{page.strokes[1]});
    ASSERT_TRUE(release_page_content(nb.dir, page));
    EXPECT_EQ(own_writes_get(page_content_registry(), nb.key()), std::nullopt);  // its digest only
    const std::string bytes = nb.file(c.changed ? "Seite 9" : "Seite 2");
    if (c.changed) write_file(nb.dir / "page_2.json", bytes);

    nb.read_and_install();
    EXPECT_TRUE(page.loaded);
    EXPECT_FALSE(page.record_released);
    EXPECT_EQ(page.strokes.size(), 3u);
    ASSERT_EQ(page.history.undo.size(), c.changed ? 0u : 1u);
    if (!c.changed) EXPECT_EQ(page.history.undo[0].get_if<HistoryEntry::StrokeAdded>()->stroke.id, 21u);
    EXPECT_EQ(own_writes_get(page_content_registry(), nb.key()), bytes);
  }
}

}  // namespace
}  // namespace tavrin
