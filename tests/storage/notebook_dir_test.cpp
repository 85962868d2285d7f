// Notebook directories on real files: names, stray temporaries, opening with lazy page
// loading, quarantine of damaged page files and creating a notebook.
#include "storage/notebook_dir.h"
#include "model/new_ids.h"
#include "model/snapshot.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <limits>

#include "format/content_registry.h"
#include "format/manifest_file.h"
#include "format/page_file.h"
#include "i18n/i18n.h"
#include "storage/manifest_read.h"
#include "storage/notebook_fixtures.h"
#include "storage/page_load.h"
#include "storage/page_save.h"
#include "support/model_fakes.h"
#include "support/temp_dir.h"

namespace tavrin::test {
namespace {

namespace fs = std::filesystem;

// Tests the life of a notebook directory on real files: deriving its name, creating it, opening
// it, loading its pages on demand and writing it out. Most tests build a directory with a manifest
// and page files, call open_notebook, and check the document, the returned manifest and what is
// left on disk. Opening reads the first and the current page; others wait for ensure_page_loaded,
// which takes an index into the page list, while page_map records load errors by page id. The
// fixed clock makes quarantine and directory names predictable.
TEST(NotebookSlug, KeepsLettersAndDigitsOfAnyScript) {
  struct Case {
    const char* title;
    const char* slug;
  };
  // Spaces and hyphens become underscores one for one, so the " - " in the first title gives
  // three. Underscores at either end are trimmed, and other punctuation is dropped, including both
  // slashes, so a title cannot add a path component. A title of punctuation alone leaves an empty
  // slug.
  const Case cases[] = {
      {"Physik 2 - Übung", "physik_2___Übung"},  // only A-Z are lower-cased
      {"Mathe: Analysis I", "mathe_analysis_i"},
      {"!!!", ""},
      {"  __Hallo__  ", "hallo"},
      {"a.b/c\\d", "abcd"},
      {"日本語 ノート", "日本語_ノート"},
      {"x² + ⅓", "x²__⅓"},  // other numbers count as digits
      {"Über-Blick_2024", "Über_blick_2024"},
      {"emoji 😀 drin", "emoji__drin"},
  };
  for (const Case& c : cases) EXPECT_EQ(notebook_slug(c.title), c.slug) << c.title;
}

TEST(NotebookSlug, DirectoryNameCarriesTheMilliseconds) {
  EXPECT_EQ(notebook_dir_name("Mathe: Analysis I", 1700000000250), "mathe_analysis_i_1700000000250");
  // An empty slug is replaced by "nb", so the name does not begin with the underscore before the
  // time.
  EXPECT_EQ(notebook_dir_name("!!!", 42), "nb_42");
}

TEST(PageSizeRule, StoredSizesOfPlaceholders) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    std::optional<PageSize> stored;
    PageSize expected;
  };
  // A missing size, a side of 50 and a side that is not finite give A4 as a whole, even when the
  // other side is usable. Sides that are too large are cut to 20000, except for 100000 by 100000,
  // which is kept. 100 by 100 is still accepted.
  const Case cases[] = {
      {std::nullopt, {2100, 2970}},       {PageSize{50, 3000}, {2100, 2970}},
      {PageSize{30000, 40000}, {20000, 20000}}, {PageSize{100000, 100000}, {100000, 100000}},
      {PageSize{100, 100}, {100, 100}},   {PageSize{inf, 500}, {2100, 2970}},
      {PageSize{nan, 500}, {2100, 2970}}, {PageSize{800, 600}, {800, 600}},
  };
  for (const Case& c : cases) {
    const PageSize got = page_size_from_stored(c.stored);
    // The message shows the stored width, or -1 for the row without a stored size.
    EXPECT_EQ(got, c.expected) << (c.stored ? (*c.stored)[0] : -1.0f);
  }
}

struct NotebookDirTest : ::testing::Test {
  TempDir tmp;
  // Built from tmp, so it must stay declared after it: members are initialized in declaration
  // order. The directory itself is not created here, so a test that needs it has to write into it
  // or create it.
  fs::path dir = tmp / "nb";
  FakeTextLayouter text;
  // Unless a test changes it, this clock stands at 1700000000.25 seconds. The quarantine suffixes
  // and the milliseconds in directory names below come from that.
  FixedWallClock clock;

  Result<OpenedNotebook, StorageError> open() { return open_notebook(dir, text, clock); }
};

TEST_F(NotebookDirTest, OpeningRemovesOnlyStaleTemporaryFiles) {
  write_manifest(dir, manifest_with(dir, {meta(1)}));
  write_page(dir, page_record(1));
  const int64_t now = unix_now_secs();
  // The ages below are set relative to the real time, so the clock must show real time too. With
  // the fixed time these files would seem to come from the future and none would be stale.
  clock.t = system_wall_clock().now();
  struct Entry {
    const char* name;
    // Seconds before now; a negative age puts the modification time in the future.
    int64_t age;
    bool removed;
  };
  // The limit lies around one hour: 3601 seconds is removed, 3599 is kept. A file needs both the
  // temporary name and the age, so the old notes.txt stays. A time in the future must not count as
  // old either.
  const Entry entries[] = {
      {"page_1.json.tmp.4711.1.0", 7200, true},  // two hours
      {"page_1.json.tmp.4711.2.1", 600, false},  // ten minutes: a write may still be running
      {"manifest.json.tmp.1.2.3", 3601, true},
      {"page_9.json.tmp.1.2.4", 3599, false},  // exactly 3599 s is not stale yet
      {"notes.txt", 7200, false},               // not a temporary file
      {"future.tmp.1", -600, false},
  };
  for (const Entry& e : entries) {
    write_file(dir / e.name, "x");
    set_mtime(dir / e.name, now - e.age);
  }
  // Its name and age would both qualify for removal, so only the check for a regular file keeps
  // it.
  fs::create_directory(dir / "old.tmp.dir");
  set_mtime(dir / "old.tmp.dir", now - 7200);

  ASSERT_TRUE(open().ok());
  for (const Entry& e : entries) EXPECT_EQ(fs::exists(dir / e.name), !e.removed) << e.name;
  EXPECT_TRUE(fs::is_directory(dir / "old.tmp.dir"));  // only regular files go
}

TEST_F(NotebookDirTest, OpeningReadsOnlyTheFirstAndTheCurrentPage) {
  write_manifest(dir, manifest_with(dir, {meta(1), meta(2), meta(3)}, 2));
  write_page(dir, page_record(1, "eins"));
  // Had page 2 been read, its broken file would have been moved aside.
  write_file(dir / "page_2.json", "{ broken");
  // The last two arguments are the number of strokes and the first stroke id, so this page holds
  // strokes 40 and 41.
  write_page(dir, page_record(3, "drei", 2, 40));

  Result<OpenedNotebook, StorageError> opened = open();
  ASSERT_TRUE(opened.ok()) << opened.error().debug();
  const Document& doc = opened->doc;
  ASSERT_EQ(doc.pages.size(), 3u);
  EXPECT_EQ(doc.current, 2u);
  EXPECT_TRUE(doc.pages[0].loaded);
  EXPECT_FALSE(doc.pages[1].loaded);
  EXPECT_TRUE(doc.pages[2].loaded);
  EXPECT_EQ(doc.pages[2].strokes.size(), 2u);
  EXPECT_EQ(doc.pages[1].background, Background::Lined);  // the placeholder's from the manifest
  // page_map holds load errors. It is empty because page 2, though broken, was not tried.
  EXPECT_TRUE(doc.page_map.empty());
  EXPECT_TRUE(fs::exists(dir / "page_2.json"));
  EXPECT_EQ(doc.next_stroke_id, 42u);  // past the current page's strokes 40 and 41
  EXPECT_EQ(opened->manifest.id, "nb");
}

TEST_F(NotebookDirTest, LazyLoadingQuarantinesADamagedPageAndKeepsItReadOnly) {
  write_manifest(dir, manifest_with(dir, {meta(1), meta(2)}));
  write_page(dir, page_record(1));
  write_file(dir / "page_2.json", "{ broken");
  Result<OpenedNotebook, StorageError> opened = open();
  ASSERT_TRUE(opened.ok());
  Document doc = std::move(opened->doc);

  testing::internal::CaptureStderr();
  // The argument is an index: 1 means the second page, whose id is 2. The error and page_map below
  // use the id.
  Status<StorageError> loaded = ensure_page_loaded(dir, doc, 1, text, clock);
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_FALSE(loaded.ok());
  ASSERT_TRUE(loaded.error().is<StorageError::CorruptedPage>());
  EXPECT_EQ(loaded.error().get_if<StorageError::CorruptedPage>()->id, 2u);

  // The suffix is the fixed clock's time in whole seconds.
  const fs::path moved = dir / "page_2.json.corrupt-1700000000";
  EXPECT_FALSE(fs::exists(dir / "page_2.json"));
  EXPECT_EQ(read_file(moved), "{ broken");  // renamed aside, never deleted
  const Page& page = doc.pages[1];
  EXPECT_TRUE(page.loaded);
  EXPECT_TRUE(page.read_only);
  EXPECT_TRUE(page.strokes.empty());
  ASSERT_EQ(doc.page_map.count(2), 1u);
  EXPECT_EQ(doc.page_map.at(2).quarantine_path, moved.string());
  EXPECT_NE(err.find("[Storage] Lazy Loading von Seite 2 fehlgeschlagen ("), std::string::npos) << err;
  EXPECT_NE(err.find("Quarantäne: " + moved.string() + "\n"), std::string::npos) << err;

  // Loaded now: a second call reads nothing.
  EXPECT_TRUE(ensure_page_loaded(dir, doc, 1, text, clock).ok());
  // Index 5 is past the two pages and must be reported as an error, not used to access the list.
  Status<StorageError> outside = ensure_page_loaded(dir, doc, 5, text, clock);
  ASSERT_FALSE(outside.ok());
  EXPECT_TRUE(outside.error().is<StorageError::PageNotFound>());
}

TEST_F(NotebookDirTest, FirstPageFailures) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> prepare;
    bool read_only;
    bool recorded;
    const char* stderr_part;
  };
  // Opening succeeds in all four rows. A missing file is no error: the page is empty, writable,
  // and nothing is logged. A file that exists but cannot be used gives a read-only page, an entry
  // in page_map and a line on stderr, so that its content is not replaced by an empty page.
  const Case cases[] = {
      {"missing", [](const fs::path&) {}, false, false, nullptr},
      {"broken json", [](const fs::path& d) { write_file(d / "page_1.json", "[1,"); }, true, true,
       "[Storage] Erste Seite 1 ist beschädigt ("},
      // A loop of links: the file exists but cannot be read (even for root, unlike a mode).
      {"unreadable", [](const fs::path& d) { fs::create_symlink("page_1.json", d / "page_1.json"); }, true, true,
       "[Storage] I/O-Fehler beim Laden von Seite 1: "},
      {"newer format",
       [](const fs::path& d) {
         PageData p = page_record(1);
         p.format_version = 11;
         write_page(d, p);
       },
       true, true, "[Storage] Konnte erste Seite 1 nicht laden: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh directory per row keeps a link or a quarantined file of one row from reaching the
    // next.
    TempDir t;
    const fs::path d = t / "nb";
    write_manifest(d, manifest_with(d, {meta(1)}));
    c.prepare(d);
    testing::internal::CaptureStderr();
    Result<OpenedNotebook, StorageError> opened = open_notebook(d, text, clock);
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(opened.ok());
    const Page& page = opened->doc.pages[0];
    EXPECT_TRUE(page.loaded);
    EXPECT_EQ(page.read_only, c.read_only);
    EXPECT_TRUE(page.strokes.empty());
    // No page content was read, so the background comes from the manifest entry.
    EXPECT_EQ(page.background, Background::Lined);
    EXPECT_EQ(opened->doc.page_map.count(1), c.recorded ? 1u : 0u);
    if (c.stderr_part) {
      EXPECT_NE(err.find(c.stderr_part), std::string::npos) << err;
    } else {
      EXPECT_EQ(err, "");
    }
  }
}

TEST_F(NotebookDirTest, BrokenFirstPageIsRecordedWithItsQuarantinePath) {
  write_manifest(dir, manifest_with(dir, {meta(1)}));
  write_file(dir / "page_1.json", "{ broken");
  testing::internal::CaptureStderr();
  Result<OpenedNotebook, StorageError> opened = open();
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(opened.ok());
  const fs::path moved = dir / "page_1.json.corrupt-1700000000";
  ASSERT_TRUE(fs::exists(moved));
  // at throws when page 1 has no entry, which also fails the test.
  const PageLoadError& e = opened->doc.page_map.at(1);
  EXPECT_EQ(e.quarantine_path, moved.string());
  // The dialog says what is wrong in the interface's language, the parser's words after it.
  EXPECT_EQ(e.message.rfind("Beschädigte Seite 1: ungültiger JSON-Inhalt (", 0), 0u) << e.message;
  EXPECT_NE(e.message.find(" at line 1 column "), std::string::npos) << e.message;
  EXPECT_NE(err.find(" at line 1 column "), std::string::npos) << err;
  EXPECT_NE(err.find("Quarantänisiert nach: " + moved.string() + "\n"), std::string::npos) << err;
}

TEST_F(NotebookDirTest, DamagedPageIsToldInTheInterfaceLanguage) {
  // The language is global state. It is put back before the first assertion, because a failing
  // ASSERT leaves the test at once and would otherwise leave English on for later tests.
  const bool english = ui_is_english();
  set_ui_is_english(true);
  write_manifest(dir, manifest_with(dir, {meta(1)}));
  write_file(dir / "page_1.json", "[1, 2");
  testing::internal::CaptureStderr();
  Result<OpenedNotebook, StorageError> opened = open();
  // The text is not needed; the call ends the capture, which must happen before another one can
  // start.
  testing::internal::GetCapturedStderr();
  set_ui_is_english(english);
  ASSERT_TRUE(opened.ok());
  EXPECT_EQ(opened->doc.page_map.at(1).message.rfind("Damaged page 1: ", 0), 0u) << opened->doc.page_map.at(1).message;
}

TEST_F(NotebookDirTest, UnreadablePageRecordsTheIoTextAndReturnsTheIoError) {
  write_manifest(dir, manifest_with(dir, {meta(1), meta(2)}));
  write_page(dir, page_record(1));
  // The link points to itself, so the name exists but reading it fails with an I/O error.
  fs::create_symlink("page_2.json", dir / "page_2.json");
  Result<OpenedNotebook, StorageError> opened = open();
  ASSERT_TRUE(opened.ok());
  testing::internal::CaptureStderr();
  Status<StorageError> loaded = ensure_page_loaded(dir, opened->doc, 1, text, clock);
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_FALSE(loaded.ok());
  ASSERT_TRUE(loaded.error().is<StorageError::Io>());
  EXPECT_TRUE(opened->doc.pages[1].read_only);
  const PageLoadError& e = opened->doc.page_map.at(2);
  EXPECT_EQ(e.message, "I/O-Fehler: " + io_error_text(loaded.error().get_if<StorageError::Io>()->error));
  // A failed read says nothing about the content, so the file is not quarantined and the entry has
  // no path. Only damaged content is moved aside.
  EXPECT_FALSE(e.quarantine_path.has_value());
  EXPECT_TRUE(fs::is_symlink(dir / "page_2.json"));  // left in place
  EXPECT_NE(err.find("[Storage] I/O-Fehler beim Lazy Loading von Seite 2: "), std::string::npos) << err;
}

TEST_F(NotebookDirTest, MissingLazyPageBecomesAnEmptyWritablePage) {
  // Page 2 is listed but gets no file. Its title and size can then come from nowhere but the
  // manifest, which is what the checks below rely on.
  PageMeta second = meta(2);
  second.title = "Zwei";
  second.size = PageSize{800, 600};
  write_manifest(dir, manifest_with(dir, {meta(1), second}));
  write_page(dir, page_record(1));
  Result<OpenedNotebook, StorageError> opened = open();
  ASSERT_TRUE(opened.ok());
  testing::internal::CaptureStderr();
  EXPECT_TRUE(ensure_page_loaded(dir, opened->doc, 1, text, clock).ok());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  const Page& p = opened->doc.pages[1];
  EXPECT_TRUE(p.loaded);
  EXPECT_FALSE(p.read_only);
  EXPECT_EQ(p.title, "Zwei");
  EXPECT_EQ(p.size, (PageSize{800, 600}));
  EXPECT_TRUE(opened->doc.page_map.empty());
}

TEST_F(NotebookDirTest, PageFileValuesWinOverTheManifestEntry) {
  PageMeta first = meta(1);
  first.title = "Aus dem Manifest";
  first.outline_level = 2;
  PageMeta second = meta(2);
  second.title = "Manifest zwei";
  second.bookmarked = true;
  write_manifest(dir, manifest_with(dir, {first, second}));
  PageData one = page_record(1, "Aus der Datei");
  one.outline_level = 1;
  write_page(dir, one);
  write_page(dir, page_record(2));  // no title of its own
  Result<OpenedNotebook, StorageError> opened = open();
  ASSERT_TRUE(opened.ok());
  ASSERT_TRUE(ensure_page_loaded(dir, opened->doc, 1, text, clock).ok());
  const Document& doc = opened->doc;
  EXPECT_EQ(doc.pages[0].title, "Aus der Datei");
  EXPECT_EQ(doc.pages[0].outline_level, 1);
  // The file of page 2 has no title, so the manifest's title fills the gap; for page 1 the file's
  // title and outline level win.
  EXPECT_EQ(doc.pages[1].title, "Manifest zwei");
  EXPECT_TRUE(doc.pages[1].bookmarked);
}

// A long notebook opens as its list: only the pages read have more than their slot in memory,
// and saving the list back writes every id and every field as it was listed.
TEST_F(NotebookDirTest, ALongListOpensWithoutItsPagesAndSavesBackEveryIdAndField) {
  constexpr size_t kPages = 100000;
  constexpr size_t kCurrent = 5000;
  std::vector<PageMeta> listed;
  listed.reserve(kPages);
  const Background backgrounds[] = {Background::Blank, Background::Grid5mm, Background::Lined, Background::DotGrid};
  for (size_t i = 0; i < kPages; ++i) {
    // Ids run 1, 4, 7 and so on, so an index mistaken for an id shows up. The different divisors
    // mix the fields, giving entries with any combination of title, bookmark and size.
    PageMeta m{3 * i + 1, backgrounds[i % 4], std::nullopt, i % 5 == 0, static_cast<uint8_t>(i % 4), std::nullopt};
    if (i % 7 == 0) m.title = "Seite " + std::to_string(i);
    if (i % 11 == 0) m.size = PageSize{1000.0f, 1500.0f};
    listed.push_back(std::move(m));
  }
  // The current page is read from its file, whose values win over the manifest. Its entry is
  // therefore made to agree with the file written below, or the saved list would differ at this
  // index.
  listed[kCurrent] = PageMeta{3 * kCurrent + 1, Background::Lined, "Mitte", false, 0, std::nullopt};
  NotebookManifest m = manifest_with(dir, listed, kCurrent);
  // The last id is 3 * 99999 + 1 = 299998, so 300001 lies above every listed id.
  m.next_page_id = 3 * kPages + 1;
  write_manifest(dir, m);
  write_page(dir, page_record(3 * kCurrent + 1, "Mitte", 2, 10));

  Result<OpenedNotebook, StorageError> opened = open();
  ASSERT_TRUE(opened.ok()) << opened.error().debug();
  Document& doc = opened->doc;
  ASSERT_EQ(doc.pages.size(), kPages);
  EXPECT_EQ(doc.current, kCurrent);
  EXPECT_TRUE(doc.pages.loaded(kCurrent));
  EXPECT_EQ(doc.pages[kCurrent].strokes.size(), 2u);
  EXPECT_LE(doc.pages.body_count(), 2u);  // the first page and the current one
  // Index 11 is divisible by 11 and so has a size of its own. It can be asked for without loading
  // the page.
  EXPECT_EQ(doc.pages.page_size(11), (PageSize{1000.0f, 1500.0f}));

  sync_manifest_pages(opened->manifest, doc);
  ASSERT_TRUE(save_manifest(dir, opened->manifest).ok());
  // Syncing and saving must work from the list itself; loading pages for it would raise this
  // count.
  EXPECT_LE(doc.pages.body_count(), 2u);
  Result<LoadedManifest, StorageError> back = read_manifest(dir);
  ASSERT_TRUE(back.ok());
  ASSERT_EQ(back->manifest.pages.size(), kPages);
  size_t differing = 0;
  for (size_t i = 0; i < kPages; ++i) {
    if (back->manifest.pages[i] == listed[i]) continue;
    // Just the first four differences are printed, so a general failure does not produce 100000
    // messages; the total is checked after the loop.
    if (++differing < 5) ADD_FAILURE() << "entry " << i << " (id " << listed[i].id << ") changed";
  }
  EXPECT_EQ(differing, 0u);
  EXPECT_EQ(back->manifest.next_page_id, 3 * kPages + 1);
}

// A save ended after page 4's file and before the manifest that lists it: the page is there at
// the next start, read, with the counters past its ids. Page 2, removed by the user, keeps its
// file and stays removed; a conflict copy is no page.
TEST_F(NotebookDirTest, PageFilesOfIdsNeverHandedOutAreAdopted) {
  NotebookManifest m = manifest_with(dir, {meta(1), meta(3)});
  // The counter separates the two kinds of unlisted files. Id 2 is below 4, so it was handed out
  // and its page removed; ids 4 and 6 were not handed out yet, so their files are adopted.
  m.next_page_id = 4;
  m.next_stroke_id = 20;
  write_manifest(dir, m);
  write_page(dir, page_record(1, "eins", 1, 10));
  write_page(dir, page_record(2, "entfernt", 1, 5));
  write_page(dir, page_record(3, "drei", 1, 11));
  write_page(dir, page_record(6, "sechs", 1, 30));
  // Written after page 6 on purpose: adopted pages are expected in the order of their ids.
  write_page(dir, page_record(4, "vier", 2, 20));
  // The copy holds page 5 and stroke 50. If it were adopted, id 5 would be in the list and the
  // stroke counter would be at 51 instead of 31.
  write_file(dir / "page_5 (conflict 12).json", serialize_page(page_record(5, "kopie", 1, 50)));

  Result<OpenedNotebook, StorageError> opened = open();
  ASSERT_TRUE(opened.ok()) << opened.error().debug();
  const Document& doc = opened->doc;
  std::vector<uint64_t> ids;
  for (const Page& p : doc.pages) ids.push_back(p.id);
  EXPECT_EQ(ids, (std::vector<uint64_t>{1, 3, 4, 6}));
  ASSERT_EQ(doc.pages.size(), 4u);
  EXPECT_TRUE(doc.pages[2].loaded);
  EXPECT_EQ(doc.pages[2].title, "vier");
  EXPECT_EQ(doc.pages[2].strokes.size(), 2u);
  EXPECT_EQ(doc.pages[3].strokes.size(), 1u);
  EXPECT_EQ(doc.next_stroke_id, 31u);
  EXPECT_EQ(doc.next_page_id, 7u);
  // The returned manifest must gain the adopted pages and counters too, not just the document, so
  // that saving it lists them.
  EXPECT_EQ(opened->manifest.page_ids, (std::vector<uint64_t>{1, 3, 4, 6}));
  EXPECT_EQ(opened->manifest.next_page_id, 7u);
  EXPECT_EQ(opened->manifest.next_stroke_id, 31u);
  EXPECT_TRUE(doc.page_map.empty());
}

// Manifests from a faulty or hostile writer: a page listed twice, counters at their end. The
// notebook opens with each page once, a new page and a new stroke take ids no page and no
// stroke holds, and the pages' files are the pages read from them.
TEST_F(NotebookDirTest, NewIdsAfterAManifestWithTakenOrRepeatedIds) {
  constexpr uint64_t kMax = UINT64_MAX;
  struct Case {
    const char* what;
    std::vector<uint64_t> listed;
    uint64_t next_page_id;
    uint64_t stroke_id;  // of the one stroke on each listed page's file
    std::vector<uint64_t> opened;
    uint64_t new_page;
    uint64_t new_stroke;
  };
  // Usually the new id is one above the highest: 4, 2, 4 with the counter at 2 opens as 4, 2 and
  // gives page 5. Nothing lies above UINT64_MAX, so when that id is taken the next one is
  // UINT64_MAX - 1, for pages as for strokes. A repeated page keeps its first position.
  const Case cases[] = {
      {"the highest id listed, the counter at it", {1, kMax}, kMax, 7, {1, kMax}, kMax - 1, 8},
      {"a page listed twice", {1, 2, 2}, 3, 7, {1, 2}, 3, 8},
      {"a page listed twice, the counter behind", {4, 2, 4}, 2, 7, {4, 2}, 5, 8},
      {"a stroke of the highest id", {1, 2}, 3, kMax, {1, 2}, 3, kMax - 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The rows share one directory. A file left from the first row, with an id far above the next
    // row's counter, would be adopted there as a new page.
    fs::remove_all(dir);
    std::vector<PageMeta> metas;
    for (uint64_t id : c.listed) metas.push_back(meta(id));
    NotebookManifest m = manifest_with(dir, metas);
    m.next_page_id = c.next_page_id;
    // Set below the strokes in the files, so the right stroke id can only come from the pages read
    // on opening.
    m.next_stroke_id = 1;
    write_manifest(dir, m);
    for (uint64_t id : c.listed) write_page(dir, page_record(id, std::nullopt, 1, c.stroke_id));

    Result<OpenedNotebook, StorageError> opened = open();
    ASSERT_TRUE(opened.ok()) << opened.error().debug();
    Document& doc = opened->doc;
    std::vector<uint64_t> ids;
    for (const Page& p : doc.pages) ids.push_back(p.id);
    EXPECT_EQ(ids, c.opened);
    EXPECT_EQ(page_id_list(opened->manifest), c.opened);
    // These calls take ids from the document and may change it, so they come after the comparisons
    // of the lists.
    EXPECT_EQ(take_page_id(doc), c.new_page);
    EXPECT_EQ(take_stroke_id(doc), c.new_stroke);
  }
}

TEST_F(NotebookDirTest, NothingIsAdoptedWhenEveryFileIsListedOrRemoved) {
  NotebookManifest m = manifest_with(dir, {meta(1)});
  // Page 2 is unlisted but below the counter of 3, so it counts as removed and its file is
  // ignored.
  m.next_page_id = 3;
  write_manifest(dir, m);
  write_page(dir, page_record(1, "eins"));
  write_page(dir, page_record(2, "entfernt", 1, 5));
  Result<OpenedNotebook, StorageError> opened = open();
  ASSERT_TRUE(opened.ok());
  EXPECT_EQ(opened->doc.pages.size(), 1u);
  // Opening without adopting a page must not stamp a new modification time.
  EXPECT_EQ(opened->manifest.modified_at, 200u) << "the manifest is kept as read";
}

// The line names the page as the interface counts: the second page is page 2.
TEST_F(NotebookDirTest, ACurrentPageThatFailsIsNamedByItsNumberFromOne) {
  write_manifest(dir, manifest_with(dir, {meta(1), meta(2)}, 1));
  write_page(dir, page_record(1, "eins"));
  write_file(dir / "page_2.json", "{ broken");
  testing::internal::CaptureStderr();
  Result<OpenedNotebook, StorageError> opened = open();
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(opened.ok());
  EXPECT_NE(err.find("[Storage] Aktuelle Seite 2 konnte nicht geladen werden: "), std::string::npos) << err;
}

TEST_F(NotebookDirTest, ManifestWithoutPagesOpensAsOneEmptyPage) {
  write_manifest(dir, manifest_with(dir, {}));
  Result<OpenedNotebook, StorageError> opened = open();
  ASSERT_TRUE(opened.ok());
  // An empty list still gives a document with one page, so there is something to show and
  // doc.current has a page to refer to.
  ASSERT_EQ(opened->doc.pages.size(), 1u);
  EXPECT_EQ(opened->doc.pages[0].background, Background::Grid5mm);
  EXPECT_TRUE(opened->doc.pages[0].loaded);
}

TEST_F(NotebookDirTest, UnreadableManifestFailsTheOpening) {
  // The directory exists but holds no manifest.json; that is reported as an invalid manifest.
  fs::create_directories(dir);
  Result<OpenedNotebook, StorageError> opened = open();
  ASSERT_FALSE(opened.ok());
  EXPECT_TRUE(opened.error().is<StorageError::InvalidManifest>());
}

TEST_F(NotebookDirTest, TwoQuarantinesWithinOneSecondGetTheNanosecondName) {
  fs::create_directories(dir);
  write_file(dir / "page_4.json", "first");
  Result<fs::path, IoError> a = quarantine_corrupt_page(dir, 4, clock);
  write_file(dir / "page_4.json", "second");
  Result<fs::path, IoError> b = quarantine_corrupt_page(dir, 4, clock);
  ASSERT_TRUE(a.ok());
  ASSERT_TRUE(b.ok());
  EXPECT_EQ(*a, dir / "page_4.json.corrupt-1700000000");
  // The name with whole seconds is taken, so the nanoseconds of the fixed clock, 0.25 s or
  // 250000000, are appended.
  EXPECT_EQ(*b, dir / "page_4.json.corrupt-1700000000-250000000");
  EXPECT_EQ(read_file(*a), "first");
  EXPECT_EQ(read_file(*b), "second");

  // A third within the same nanosecond would replace the second copy: it fails instead.
  write_file(dir / "page_4.json", "third");
  // Both names are taken now and the clock has not moved. The call fails, and page_4.json stays
  // where it is with its content.
  Result<fs::path, IoError> c = quarantine_corrupt_page(dir, 4, clock);
  ASSERT_FALSE(c.ok());
  EXPECT_EQ(read_file(*b), "second");
  EXPECT_EQ(read_file(dir / "page_4.json"), "third");

  Result<fs::path, IoError> none = quarantine_corrupt_page(dir, 99, clock);
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error().kind, IoErrorKind::NotFound);
  EXPECT_EQ(none.error().display(), "Datei existiert nicht");
}

TEST_F(NotebookDirTest, CreatesANewNotebookWithItsManifestAndFirstPage) {
  const fs::path root = tmp / "root";
  Result<CreatedNotebook, StorageError> a = create_notebook_dir(root, "Mathe: Analysis I", clock);
  // Same title and same clock give the same name, so the second directory gets the suffix _1. The
  // manifest id takes the suffix too, since it equals the directory name.
  Result<CreatedNotebook, StorageError> b = create_notebook_dir(root, "Mathe: Analysis I", clock);
  ASSERT_TRUE(a.ok()) << a.error().debug();
  ASSERT_TRUE(b.ok()) << b.error().debug();
  EXPECT_EQ(a->dir, root / "mathe_analysis_i_1700000000250");
  EXPECT_EQ(b->dir, root / "mathe_analysis_i_1700000000250_1");
  EXPECT_EQ(b->manifest.id, "mathe_analysis_i_1700000000250_1");
  // The missing root is created as well, and both directories are open to their owner alone.
  EXPECT_EQ(mode_of(root), 0700u);
  EXPECT_EQ(mode_of(a->dir), 0700u);

  const NotebookManifest& m = a->manifest;
  EXPECT_EQ(m.title, "Mathe: Analysis I");
  EXPECT_EQ(m.created_at, 1700000000u);
  EXPECT_EQ(m.layout, Layout::Continuous);
  EXPECT_EQ(m.format_version, 9u);
  // Page 1 already exists, so the next free id is 2.
  EXPECT_EQ(m.next_page_id, 2u);
  ASSERT_EQ(m.pages.size(), 1u);
  EXPECT_EQ(m.pages[0].id, 1u);
  EXPECT_EQ(m.pages[0].background, Background::Grid5mm);
  EXPECT_EQ(m.page_ids, std::vector<uint64_t>{1});

  Result<LoadedManifest, StorageError> on_disk = read_manifest(a->dir);
  ASSERT_TRUE(on_disk.ok());
  EXPECT_EQ(on_disk->manifest.title, "Mathe: Analysis I");
  EXPECT_TRUE(fs::exists(a->dir / "page_1.json"));
  Result<OpenedNotebook, StorageError> opened = open_notebook(a->dir, text, clock);
  ASSERT_TRUE(opened.ok());
  EXPECT_EQ(opened->doc.pages.size(), 1u);
  EXPECT_FALSE(opened->doc.pages[0].read_only);
}

TEST_F(NotebookDirTest, GivesUpAfterAHundredTakenNames) {
  const fs::path root = tmp / "root";
  fs::create_directories(root / "nb_1700000000250");
  for (int i = 1; i <= 99; ++i) fs::create_directories(root / ("nb_1700000000250_" + std::to_string(i)));
  Result<CreatedNotebook, StorageError> made = create_notebook_dir(root, "???", clock);
  ASSERT_FALSE(made.ok());
  const auto* io = made.error().get_if<StorageError::Io>();
  ASSERT_NE(io, nullptr);
  EXPECT_EQ(io->error.kind, IoErrorKind::AlreadyExists);
  EXPECT_EQ(io->error.display(), "Konnte nach 100 Versuchen kein eindeutiges Notizbuch-Verzeichnis finden");
}

TEST_F(NotebookDirTest, WritingANotebookSkipsReadOnlyAndUnloadedPages) {
  Document doc = Document::create();
  doc.append_page(Background::Blank);
  doc.append_page(Background::Blank);
  // Neither of these pages has content in memory that may be written: a read-only page stands for
  // a file that could not be used, and an unloaded one has not been read. Writing them would put
  // empty pages on disk.
  doc.pages[1].read_only = true;
  doc.pages[2].loaded = false;
  NotebookManifest m = manifest_with(dir, {});
  ASSERT_TRUE(write_new_notebook(dir, doc, m).ok());
  EXPECT_TRUE(fs::exists(dir / "page_1.json"));
  EXPECT_FALSE(fs::exists(dir / "page_2.json"));
  EXPECT_FALSE(fs::exists(dir / "page_3.json"));
  // The skipped pages are still listed. write_new_notebook fills the manifest passed to it from
  // the document, which started with an empty list here.
  EXPECT_EQ(m.page_ids, (std::vector<uint64_t>{1, 2, 3}));
  EXPECT_EQ(mode_of(dir), 0700u);
}

// The pages of a notebook just written are recorded by their digest alone (an import writes
// hundreds): they are still this process's own files, so a later save writes over them.
TEST_F(NotebookDirTest, ANewNotebooksPagesAreKnownAsItsOwnWrites) {
  Document doc = Document::create();
  doc.append_page(Background::Lined);
  NotebookManifest m = manifest_with(dir, {});
  ASSERT_TRUE(write_new_notebook(dir, doc, m).ok());
  for (const char* name : {"page_1.json", "page_2.json"}) {
    const fs::path key = normalize_path(dir / name);
    const std::string text = read_file(dir / name);
    EXPECT_TRUE(own_write_matches(page_content_registry(), key, text)) << name;
    // The full text is not kept, yet the check above recognizes the file, so a match does not
    // depend on stored text.
    EXPECT_EQ(own_writes_get(page_content_registry(), key), std::nullopt) << name << ": no text kept";
  }
  PageData edited = snapshot_page(doc.pages[1]);
  edited.background = Background::DotGrid;
  ASSERT_TRUE(save_page(dir, edited).ok());
  Result<LoadedPageFile, StorageError> back = load_page_file(dir, edited.id);
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(back->page.background, Background::DotGrid);
  // A page file taken for someone else's would leave a conflict copy beside it. Finding none shows
  // that save_page knew the file as its own.
  for (const auto& e : fs::directory_iterator(dir)) {
    EXPECT_EQ(e.path().filename().string().find("conflict"), std::string::npos) << e.path();
  }
}

// Forty pages go to several writer threads: every page lands in its own file, and a page that
// cannot be written fails the whole notebook before its manifest is written.
TEST_F(NotebookDirTest, ALongNotebookIsWrittenWholeOrFails) {
  Document doc = Document::create();
  // The document starts with one page, so the loop adds 39. Neighbouring pages differ in
  // background, so content that landed in another page's file would be noticed.
  for (int i = 1; i < 40; ++i) doc.append_page(i % 2 ? Background::Lined : Background::DotGrid);
  for (const bool blocked : {false, true}) {
    SCOPED_TRACE(blocked ? "page 17 blocked" : "all pages writable");
    const fs::path target = tmp / (blocked ? "blocked" : "writable");
    // A directory that is not empty stands where page 17's file should go, and a file cannot
    // replace it.
    if (blocked) fs::create_directories(target / "page_17.json" / "in the way");
    NotebookManifest m = manifest_with(target, {});
    const Status<StorageError> written = write_new_notebook(target, doc, m);
    EXPECT_EQ(written.ok(), !blocked);
    // The manifest comes last, so its absence marks a notebook that was not written whole, even if
    // some page files exist.
    EXPECT_EQ(fs::exists(target / "manifest.json"), !blocked);
    if (blocked) continue;
    for (const Page& page : doc.pages) {
      Result<LoadedPageFile, StorageError> loaded = load_page_file(target, page.id);
      ASSERT_TRUE(loaded.ok()) << page.id;
      EXPECT_EQ(loaded->page.id, page.id);
      EXPECT_EQ(loaded->page.background, page.background);
    }
  }
}

}  // namespace
}  // namespace tavrin::test
