// Turning pages writes no page: a notebook of pages the program wrote itself is paged through
// with PageDown and PageUp, the pages still loading on the first pass and already loaded on the
// way back, and the idle step runs past the debounce on a fake clock; no page is queued and
// every page file keeps its bytes, its modification time and its inode (a save replaces the
// file). A real change after a turn, and the page PageDown appends, are still saved.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <thread>

#include "app/about_to_wait.h"
#include "app/app_services.h"
#include "app/keys.h"
#include "app/page_navigation.h"
#include "app/text_layout.h"
#include "autosave/fakes.h"
#include "autosave/file_page_store.h"
#include "storage/notebook_dir.h"
#include "storage/notebook_fixtures.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Far beyond any load of these small pages; reached only when a page never arrives.
constexpr auto kArrivalBound = 20s;

struct FileState {
  std::string bytes;
  int64_t mtime_ns = 0;
  ino_t inode = 0;
  bool operator==(const FileState&) const = default;
};

void PrintTo(const FileState& f, std::ostream* os) {
  *os << f.bytes.size() << " bytes, mtime " << f.mtime_ns << " ns, inode " << f.inode;
}

FileState file_state(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return FileState{test::read_file(p), static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
                   st.st_ino};
}

struct PageTurnSaves : ::testing::Test {
  test::TempDir tmp;
  fs::path dir = tmp / "nb";
  std::shared_ptr<test::FakeClock> clock = std::make_shared<test::FakeClock>();
  AppState state;

  void SetUp() override {
    test::write_manifest(dir, test::manifest_with(dir, {test::meta(1), test::meta(2), test::meta(3), test::meta(4)}));
    for (uint64_t id = 1; id <= 4; ++id) test::write_page(dir, test::page_record(id, std::nullopt, 3, 10 * id));
    open();
    // Every page once through the program's own save, so that the files hold what it writes.
    for (size_t i = 0; i < state.notebook.document.pages.size(); ++i) {
      ASSERT_TRUE(load_notebook_page(state, state.notebook.document, i).ok());
      queue_page_save(a(), state.notebook.document.pages[i], state.notebook.manifest);
    }
    ASSERT_TRUE(flush_autosave(a()).ok());
    // Opened afresh: only the first page is in, the others are read when turned to.
    state.notebook.autosave.reset();
    open();
    ASSERT_TRUE(a().pending_pages.empty());
    ASSERT_EQ(a().status, SaveStatus::Saved);
  }

  void open() {
    auto opened = open_notebook(dir, app_text_layouter());
    ASSERT_TRUE(opened.ok());
    state.notebook.notebook_dir = dir;
    state.notebook.document = std::move(opened->doc);
    state.notebook.manifest = std::move(opened->manifest);
    state.notebook.autosave.emplace(dir, std::make_shared<FilePageStore>(), clock);
  }

  Autosave& a() { return *state.notebook.autosave; }
  const Page& current() { return state.notebook.document.current_page(); }

  void press(NamedKey key) { EXPECT_EQ(handle_key_press(state, KeyPress{key, ""}, true), KeyOutcome::Done); }

  // The page loader's result for the current page put into the document, as the frame does.
  void wait_current_loaded() {
    const auto until = std::chrono::steady_clock::now() + kArrivalBound;
    while (!current().loaded && std::chrono::steady_clock::now() < until) {
      if (!install_loaded_pages(state)) std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(current().loaded) << "page " << current().id << " never arrived";
  }

  // Time past the debounce, the idle step sends, the worker writes, the next step collects.
  void idle_past_debounce() {
    clock->advance(2s);
    autosave_step(state);
    test::settle(a());
    autosave_step(state);
  }

  std::map<uint64_t, FileState> page_files() {
    std::map<uint64_t, FileState> files;
    for (const Page& p : state.notebook.document.pages) {
      const fs::path file = dir / ("page_" + std::to_string(p.id) + ".json");
      if (fs::exists(file)) files[p.id] = file_state(file);
    }
    return files;
  }
};

TEST_F(PageTurnSaves, TurningThroughLoadingAndLoadedPagesWritesNoPage) {
  const std::map<uint64_t, FileState> before = page_files();
  ASSERT_EQ(before.size(), 4u);
  // The first pass meets each page still loading, the way back meets them loaded.
  const NamedKey turns[] = {NamedKey::PageDown, NamedKey::PageDown, NamedKey::PageDown,
                            NamedKey::PageUp,   NamedKey::PageUp,   NamedKey::PageUp};
  for (const NamedKey key : turns) {
    press(key);
    wait_current_loaded();
    autosave_step(state);
    EXPECT_TRUE(a().pending_pages.empty()) << "page " << current().id << " was queued by turning to it";
    idle_past_debounce();
  }
  EXPECT_EQ(state.notebook.document.pages.size(), 4u);
  EXPECT_EQ(a().status, SaveStatus::Saved);
  EXPECT_EQ(page_files(), before);
  // The manifest did change: it keeps the page the notebook was left on.
  auto reopened = open_notebook(dir, app_text_layouter());
  ASSERT_TRUE(reopened.ok());
  EXPECT_EQ(reopened->manifest.current_page_index, 0u);
}

TEST_F(PageTurnSaves, AnEditAfterATurnAndTheAppendedPageAreSaved) {
  const std::map<uint64_t, FileState> before = page_files();
  press(NamedKey::PageDown);
  wait_current_loaded();
  idle_past_debounce();
  ASSERT_EQ(current().id, 2u);
  // G steps the page's background on: a change of the page, saved with it.
  EXPECT_EQ(handle_key_press(state, KeyPress{NamedKey::None, "g"}, true), KeyOutcome::Done);
  const Background changed = current().background;
  ASSERT_NE(changed, Background::Lined);
  EXPECT_EQ(a().pending_pages.count(2), 1u);
  idle_past_debounce();
  std::map<uint64_t, FileState> after = page_files();
  EXPECT_NE(after.at(2).bytes, before.at(2).bytes);
  after.erase(2);
  std::map<uint64_t, FileState> others = before;
  others.erase(2);
  EXPECT_EQ(after, others);

  // PageDown on the last page appends a page: that page is new and is written.
  press(NamedKey::PageDown);
  press(NamedKey::PageDown);
  wait_current_loaded();
  ASSERT_EQ(current().id, 4u);
  idle_past_debounce();
  press(NamedKey::PageDown);
  ASSERT_EQ(state.notebook.document.pages.size(), 5u);
  const uint64_t appended = current().id;
  EXPECT_EQ(a().pending_pages.count(appended), 1u);
  idle_past_debounce();
  EXPECT_TRUE(fs::exists(dir / ("page_" + std::to_string(appended) + ".json")));
  EXPECT_EQ(page_files().at(4), before.at(4));

  auto reopened = open_notebook(dir, app_text_layouter());
  ASSERT_TRUE(reopened.ok());
  ASSERT_EQ(reopened->doc.pages.size(), 5u);
  ASSERT_TRUE(ensure_page_loaded(dir, reopened->doc, 1, app_text_layouter()).ok());
  EXPECT_EQ(reopened->doc.pages[1].background, changed);
}

}  // namespace
}  // namespace tavrin
