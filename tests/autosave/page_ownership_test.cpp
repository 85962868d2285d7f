// A page made in this run never replaces a page file it was not read from or made for: the
// program's own page store saves it only where its first save found no file. The notebook
// below lists the largest id, so that an id counter that saturates gives a new page the id of
// a page already stored.
#include <gtest/gtest.h>

#include <cstdint>

#include "autosave/fakes.h"
#include "autosave/file_page_store.h"
#include "model/snapshot.h"
#include "storage/notebook_dir.h"
#include "storage/notebook_fixtures.h"
#include "support/model_fakes.h"
#include "support/temp_dir.h"

namespace tavrin::test {
namespace {

namespace fs = std::filesystem;

constexpr uint64_t kLast = UINT64_MAX;

struct PageOwnershipTest : ::testing::Test {
  TempDir tmp;
  fs::path dir = tmp / "nb";
  FakeTextLayouter text;
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  std::string old_page;  // the bytes of page_{kLast}.json as stored

  void SetUp() override { write_notebook(); }

  void write_notebook() {
    NotebookManifest m = manifest_with(dir, {meta(1), meta(kLast)});
    m.next_page_id = kLast;
    write_manifest(dir, m);
    write_page(dir, page_record(1, "eins", 1));
    write_page(dir, page_record(kLast, "die alte Seite", 3, 20));
    old_page = read_file(dir / ("page_" + std::to_string(kLast) + ".json"));
  }

  fs::path last_file() const { return dir / ("page_" + std::to_string(kLast) + ".json"); }

  // A new page with one stroke and the id the saturated counter hands out.
  static Page new_page_taking_the_last_id(Document& doc) {
    const size_t at = doc.append_page(Background::Blank);
    Page& page = doc.pages[at];
    page.id = kLast;
    Stroke s;
    s.id = 99;
    page.strokes.push_back(s);
    return page;
  }
};

TEST_F(PageOwnershipTest, ANewPageNeverReplacesTheFileOfAPageAlreadyStored) {
  // Whether the old page was shown (its file read) or not, and whether it was saved since.
  struct Case {
    const char* name;
    bool old_page_loaded;
    bool old_page_saved;
  };
  int n = 0;
  for (const Case c : {Case{"not loaded", false, false}, Case{"loaded", true, false}, Case{"loaded and saved", true, true}}) {
    SCOPED_TRACE(c.name);
    dir = tmp / ("nb" + std::to_string(++n));
    write_notebook();
    Result<OpenedNotebook, StorageError> opened = open_notebook(dir, text);
    ASSERT_TRUE(opened.ok());
    Document doc = std::move(opened->doc);
    NotebookManifest manifest = std::move(opened->manifest);
    ASSERT_EQ(doc.pages.size(), 2u);
    if (c.old_page_loaded) ASSERT_TRUE(ensure_page_loaded(dir, doc, 1, text).ok());
    Autosave autosave(dir, std::make_shared<FilePageStore>(), clock);
    if (c.old_page_saved) {
      queue_page_save(autosave, doc.pages[1], manifest);
      ASSERT_TRUE(flush_autosave(autosave).ok());
      old_page = read_file(last_file());
    }

    const Page page = new_page_taking_the_last_id(doc);
    queue_page_save(autosave, page, manifest);
    testing::internal::CaptureStderr();
    Status<AutosaveError> flushed = flush_autosave(autosave);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(read_file(last_file()), old_page) << "the stored page was overwritten";
    ASSERT_FALSE(flushed.ok()) << "the save over another page's file claimed success";
    EXPECT_EQ(flushed.error().pages, std::vector<uint64_t>{kLast});
    ASSERT_EQ(flushed.error().messages.size(), 1u);
    EXPECT_NE(flushed.error().messages[0].find("gehört zu einer anderen Seite"), std::string::npos)
        << flushed.error().messages[0];
  }
}

TEST_F(PageOwnershipTest, ANewPageSavesAgainOverTheFileItsFirstSaveMade) {
  Result<OpenedNotebook, StorageError> opened = open_notebook(dir, text);
  ASSERT_TRUE(opened.ok());
  Document doc = std::move(opened->doc);
  NotebookManifest manifest = std::move(opened->manifest);
  Autosave autosave(dir, std::make_shared<FilePageStore>(), clock);

  const size_t at = doc.append_page(Background::Blank);
  Page& page = doc.pages[at];
  page.id = 7;  // a free id: no file yet
  queue_page_save(autosave, page, manifest);
  ASSERT_TRUE(flush_autosave(autosave).ok());
  const std::string first = read_file(dir / "page_7.json");

  Stroke s;
  s.id = 50;
  page.strokes.push_back(s);
  queue_page_save(autosave, page, manifest);
  ASSERT_TRUE(flush_autosave(autosave).ok()) << "the page's own file was refused";
  EXPECT_NE(read_file(dir / "page_7.json"), first);
  EXPECT_NE(read_file(dir / "page_7.json").find("\"id\":50"), std::string::npos);

  // Another new page given the same id does not take that file over.
  const size_t other_at = doc.append_page(Background::Blank);
  doc.pages[other_at].id = 7;
  const std::string before = read_file(dir / "page_7.json");
  queue_page_save(autosave, doc.pages[other_at], manifest);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(flush_autosave(autosave).ok());
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(read_file(dir / "page_7.json"), before);
}

TEST_F(PageOwnershipTest, APageReadFromItsFileSavesOverItAsBefore) {
  Result<OpenedNotebook, StorageError> opened = open_notebook(dir, text);
  ASSERT_TRUE(opened.ok());
  Document doc = std::move(opened->doc);
  NotebookManifest manifest = std::move(opened->manifest);
  Autosave autosave(dir, std::make_shared<FilePageStore>(), clock);
  ASSERT_TRUE(ensure_page_loaded(dir, doc, 1, text).ok());
  Stroke s;
  s.id = 77;
  doc.pages[1].strokes.push_back(s);
  queue_page_save(autosave, doc.pages[1], manifest);
  ASSERT_TRUE(flush_autosave(autosave).ok());
  EXPECT_NE(read_file(last_file()).find("\"id\":77"), std::string::npos);
}

}  // namespace
}  // namespace tavrin::test
