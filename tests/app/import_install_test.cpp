// An imported notebook opens as one read from disk: its current page in memory, the others
// placeholders that are read from the files the import wrote when they are shown.
#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "app/app_fixture.h"
#include "app/import_step.h"
#include "import/import_thread.h"
#include "storage/page_load.h"

namespace tavrin::test {
namespace {

using namespace std::chrono_literals;

TEST(ImportInstall, OnlyTheCurrentPageOfAnImportStaysInMemory) {
  AppFixture f{two_strokes()};
  std::string xml = "<xournal>";
  for (int page = 0; page < 3; ++page) {
    xml += "<page width=\"595\" height=\"842\"><layer>";
    for (int k = 0; k <= page; ++k) xml += "<stroke tool=\"pen\" color=\"#000000ff\" width=\"2\">10 10 50 60 90 20</stroke>";
    xml += "</layer></page>";
  }
  xml += "</xournal>";
  write_file(f.dir / "drei.xopp", xml);
  std::promise<void> finished;
  start_import(f.state.workers.imports, ImportRequest{f.state.notebook.storage_root, "drei", f.dir / "drei.xopp", ""},
               [&] { finished.set_value(); });
  ASSERT_EQ(finished.get_future().wait_for(30s), std::future_status::ready);
  install_finished_imports(f.state);

  const Document& doc = f.state.notebook.document;
  ASSERT_EQ(doc.pages.size(), 3u);
  ASSERT_EQ(doc.current, 0u);
  EXPECT_TRUE(doc.pages[0].loaded);
  EXPECT_EQ(doc.pages[0].strokes.size(), 1u);
  for (size_t i = 1; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_FALSE(doc.pages[i].loaded);
    EXPECT_TRUE(doc.pages[i].strokes.empty());
    // What the page is read back from when it is shown.
    auto file = load_page_file(f.state.notebook.notebook_dir, doc.pages[i].id);
    ASSERT_TRUE(file.ok());
    EXPECT_EQ(file->page.strokes.size(), i + 1);
  }
}

}  // namespace
}  // namespace tavrin::test
