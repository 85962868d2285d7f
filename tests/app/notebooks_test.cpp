// Switching the open notebook on the application state, without a window: the lock goes from
// the old notebook to the new one, the autosave follows, the tabs and their settings copy are
// kept, and a notebook locked elsewhere opens read-only with nothing saved. The open notebook
// installed again from its copy in a new storage root takes its unsaved edits there.
#include "app/notebook_switch.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "app/app_fixture.h"
#include "app/text_layout.h"
#include "editing/endless_page.h"
#include "autosave/file_page_store.h"
#include "storage/notebook_dir.h"
#include "storage/share_marker.h"
#include "support/temp_dir.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;

struct Switching : ::testing::Test {
  test::TempDir root;
  AppState state;
  fs::path a;
  fs::path b;

  void SetUp() override {
    state.notebook.storage_root = root.path();
    auto made_a = create_notebook_dir(root.path(), "Mathe");
    auto made_b = create_notebook_dir(root.path(), "Physik");
    ASSERT_TRUE(made_a && made_b);
    a = made_a->dir;
    b = made_b->dir;
    state.notebook.autosave.emplace(a, std::make_shared<FilePageStore>(), std::make_shared<SteadyClock>());
  }

  bool open_and_install(const fs::path& dir, const InstallSteps& steps) {
    auto opened = open_notebook(dir, app_text_layouter());
    EXPECT_TRUE(opened.ok());
    if (!opened) return false;
    return install_notebook(state, dir, std::move(opened->doc), std::move(opened->manifest), steps);
  }
};

InstallSteps opening() { return open_notebook_steps(); }

TEST_F(Switching, TheLockAutosaveAndTabsFollowTheOpenNotebook) {
  ASSERT_TRUE(open_and_install(a, opening()));
  EXPECT_TRUE(fs::exists(a / ".opened_by.json"));

  // An edit of the first notebook, then the switch: saved into the first, never the second.
  state.notebook.document.pages.front().title = "Seite aus Mathe";
  queue_page_save(*state.notebook.autosave, state.notebook.document.pages.front(), state.notebook.manifest);
  ASSERT_TRUE(switch_notebook_after_save(state));
  state.ui.windows.library_open = true;
  ASSERT_TRUE(open_and_install(b, opening()));

  EXPECT_NE(test::read_file(a / "page_1.json").find("Seite aus Mathe"), std::string::npos);
  EXPECT_EQ(test::read_file(b / "page_1.json").find("Seite aus Mathe"), std::string::npos);
  EXPECT_FALSE(fs::exists(a / ".opened_by.json"));  // released with its lock
  EXPECT_TRUE(fs::exists(b / ".opened_by.json"));
  EXPECT_EQ(state.notebook.autosave->dir, b);
  EXPECT_EQ(state.notebook.notebook_dir, b);
  EXPECT_EQ(state.ui.library_view.active_notebook, b.filename().string());
  EXPECT_EQ(state.ui.library_view.active_title, "Physik");
  EXPECT_FALSE(state.ui.windows.library_open);
  EXPECT_EQ(state.settings.open_tabs, (std::vector<std::string>{a.filename().string(), b.filename().string()}));
  EXPECT_EQ(state.ui.library_view.library_entries.size(), 2u);
  ASSERT_TRUE(state.ui.overlays.toast);
  EXPECT_EQ(state.ui.overlays.toast->text, "Dokument 'Physik' geöffnet");
}

// The view of the endless page (far out on its 100000 units) means nothing on a sheet: the notebook
// shown after it starts from the fitted view. Between two notebooks of sheets the view stays.
TEST_F(Switching, TheViewStartsAfreshBetweenTheEndlessPageAndSheets) {
  std::string why;
  state.canvas = test::offscreen_canvas(800, 600, why);
  ASSERT_TRUE(state.canvas) << "no canvas on surfaceless EGL: " << why;
  Viewport& view = state.canvas->view.viewport;
  ASSERT_TRUE(open_and_install(a, opening()));
  ASSERT_TRUE(page_to_endless(state.notebook.document.pages[0], 1));
  view.scroll = Vec2{-48850.0f, -48415.0f};
  view.user_zoom = 2.0f;
  ASSERT_TRUE(open_and_install(b, opening()));
  EXPECT_EQ(view.scroll, (Vec2{0.0f, 0.0f}));
  EXPECT_EQ(view.user_zoom, 1.0f);

  view.scroll = Vec2{0.0f, -300.0f};
  view.user_zoom = 2.0f;
  ASSERT_TRUE(open_and_install(a, opening()));  // its page is a sheet on disk
  EXPECT_EQ(view.scroll, (Vec2{0.0f, -300.0f}));
  EXPECT_EQ(view.user_zoom, 2.0f);
  state.canvas.reset();
}

TEST_F(Switching, ANotebookLockedElsewhereOpensReadOnlyAndSavesNothing) {
  std::optional<Result<NotebookLock, StorageError>> held(lock_notebook_dir(b));
  ASSERT_TRUE(held->ok());
  testing::internal::CaptureStderr();
  ASSERT_TRUE(open_and_install(b, opening()));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("[Storage-Lock]"), std::string::npos);
  EXPECT_FALSE(state.notebook.lock);
  EXPECT_TRUE(state.ui.tools.read_only);
  EXPECT_TRUE(state.notebook.autosave->disabled);
  EXPECT_TRUE(state.notebook.document.pages.front().read_only);
  ASSERT_TRUE(state.ui.overlays.toast);
  EXPECT_EQ(state.ui.overlays.toast->text, "⚠ In anderer Instanz geöffnet (Schreibschutz)");

  // Once the other holder is gone, the next switch takes the lock and saves again.
  held.reset();
  ASSERT_TRUE(open_and_install(a, opening()));
  EXPECT_TRUE(state.notebook.lock);
  EXPECT_FALSE(state.ui.tools.read_only);
  EXPECT_FALSE(state.notebook.autosave->disabled);
}

TEST_F(Switching, AViewOnlyShareOpensReadOnlyWithItsToastAndSavesNothing) {
  const fs::path share = root.path() / "@share-88";
  fs::rename(b, share);
  test::write_file(share / ".share.json", share_marker_json(ShareMarker{"12", "anna", "Anna A.", true}));
  const std::string page_before = test::read_file(share / "page_1.json");
  ASSERT_TRUE(open_and_install(share, opening()));
  EXPECT_TRUE(state.notebook.lock);
  EXPECT_TRUE(state.ui.tools.read_only);
  EXPECT_EQ(state.ui.tools.view_only_share, std::optional<std::string>("Anna A."));
  EXPECT_TRUE(state.notebook.autosave->disabled);
  for (const Page& p : state.notebook.document.pages) EXPECT_TRUE(p.read_only);
  ASSERT_TRUE(state.ui.overlays.toast);
  EXPECT_EQ(state.ui.overlays.toast->text, "👥 Anna A. hat dieses Notizbuch nur zum Ansehen geteilt");
  // The library lists it with its owner.
  const auto listed = std::find_if(state.ui.library_view.library_entries.begin(), state.ui.library_view.library_entries.end(),
                                   [](const LibraryEntry& e) { return e.name == "@share-88"; });
  ASSERT_NE(listed, state.ui.library_view.library_entries.end());
  EXPECT_EQ(listed->shared_by, std::optional<std::string>("Anna A."));
  EXPECT_TRUE(listed->read_only);

  // Nothing the program does with it reaches its files.
  queue_page_save(*state.notebook.autosave, state.notebook.document.pages.front(), state.notebook.manifest);
  ASSERT_TRUE(switch_notebook_after_save(state));
  ASSERT_TRUE(open_and_install(a, opening()));
  EXPECT_EQ(test::read_file(share / "page_1.json"), page_before);
  EXPECT_FALSE(state.ui.tools.read_only);
  EXPECT_FALSE(state.ui.tools.view_only_share);
  EXPECT_FALSE(state.notebook.autosave->disabled);
}

TEST_F(Switching, TheOpenNotebookMovedToANewRootSavesItsEditsThereOnly) {
  ASSERT_TRUE(open_and_install(a, opening()));
  // An edit made while the copy ran stays pending; the copy holds the notebook as it was.
  state.notebook.document.pages.front().title = "Während der Kopie";
  queue_page_save(*state.notebook.autosave, state.notebook.document.pages.front(), state.notebook.manifest);
  const fs::path new_root = root.path() / "neu" / "tavrin";
  const fs::path moved = new_root / a.filename();
  fs::create_directories(moved);
  for (const char* f : {"manifest.json", "page_1.json"}) fs::copy_file(a / f, moved / f);
  const std::string old_page = test::read_file(a / "page_1.json");

  state.notebook.storage_root = new_root;
  NotebookManifest manifest = state.notebook.manifest;
  // The storage move's toast arrives filled; a brace in a path stays as it is.
  ASSERT_TRUE(install_notebook(state, moved, std::move(state.notebook.document), std::move(manifest),
                               storage_location_steps("Speicherort geändert: /x/{title}", true)));
  ASSERT_TRUE(flush_autosave(*state.notebook.autosave).ok());

  EXPECT_NE(test::read_file(moved / "page_1.json").find("Während der Kopie"), std::string::npos);
  EXPECT_EQ(test::read_file(a / "page_1.json"), old_page);
  EXPECT_EQ(state.notebook.document.pages.front().title, "Während der Kopie");
  EXPECT_EQ(state.notebook.notebook_dir, moved);
  EXPECT_FALSE(fs::exists(a / ".opened_by.json"));
  EXPECT_TRUE(fs::exists(moved / ".opened_by.json"));
  EXPECT_TRUE(state.notebook.lock);
  EXPECT_EQ(state.ui.library_view.library_entries.size(), 1u);
  ASSERT_TRUE(state.ui.overlays.toast);
  EXPECT_EQ(state.ui.overlays.toast->text, "Speicherort geändert: /x/{title}");
}

TEST(NotebookNames, OnlyPlainEntriesBecomeDirectories) {
  AppState state;
  state.notebook.storage_root = "/data/notebooks";
  EXPECT_EQ(notebook_dir_of(state, "physik_1"), std::optional<fs::path>("/data/notebooks/physik_1"));
  for (const char* bad : {"", "..", "../etc", "a/b", ".trash"}) EXPECT_FALSE(notebook_dir_of(state, bad)) << bad;
}

}  // namespace
}  // namespace tavrin
