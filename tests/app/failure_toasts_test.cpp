// Every failure the user is told of in a toast is shown as a failure (the warning sign and the
// warning colour), never with the success mark: a refused import, a storage move that cannot
// start or cannot use its target, a PDF that cannot be inserted, a picture that cannot be
// stored, and a stamp list that cannot be written.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "app/actions/effects.h"
#include "app/actions/handlers.h"
#include "app/actions/selection_edits.h"
#include "app/app_fixture.h"
#include "app/import_step.h"
#include "app/storage_move.h"
#include "import/import_thread.h"
#include "editing/system_clipboard.h"
#include "support/fake_clipboard.h"
#include "support/picture_files.h"

namespace tavrin::test {
namespace {

using namespace std::chrono_literals;

struct FailureToast : ::testing::Test {
  AppFixture f{two_strokes()};
  void SetUp() override { testing::internal::CaptureStderr(); }
  void TearDown() override { testing::internal::GetCapturedStderr(); }

  void expect_error_toast(const std::string& prefix) {
    ASSERT_TRUE(f.state.ui.overlays.toast) << "no toast";
    EXPECT_EQ(f.toast().rfind(prefix, 0), 0u) << f.toast();
    EXPECT_TRUE(f.state.ui.overlays.toast->error) << "shown as a success: " << f.toast();
  }
  // A file where a folder is needed.
  std::filesystem::path blocked() {
    write_file(f.dir / "blocked", "x");
    return f.dir / "blocked";
  }
};

TEST_F(FailureToast, ARefusedImport) {
  std::promise<void> finished;
  start_import(f.state.workers.imports, ImportRequest{f.state.notebook.storage_root, "Fehlt", f.dir / "fehlt.xopp", ""},
               [&] { finished.set_value(); });
  ASSERT_EQ(finished.get_future().wait_for(30s), std::future_status::ready);
  install_finished_imports(f.state);
  expect_error_toast("Nicht importiert: ");
}

TEST_F(FailureToast, AStorageMoveToAnUnusableTarget) {
  ASSERT_TRUE(start_storage_move(f.state, blocked() / "tavrin", false));
  // A second move while the first runs is refused.
  EXPECT_FALSE(start_storage_move(f.state, f.dir / "woanders", false));
  expect_error_toast("Speicherort wird schon verschoben");
  f.state.ui.overlays.toast.reset();
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (f.state.workers.storage_move && std::chrono::steady_clock::now() < deadline) {
    storage_move_step(f.state);
    if (f.state.workers.storage_move) std::this_thread::yield();
  }
  ASSERT_FALSE(f.state.workers.storage_move) << "the move did not end";
  expect_error_toast("Speicherort nicht nutzbar: ");
}

TEST_F(FailureToast, APdfThatCannotBeInserted) {
  write_file(f.dir / "kaputt.pdf", "%PDF-1.7 nothing more");
  for (const std::string path : {(f.dir / "fehlt.pdf").string(), (f.dir / "kaputt.pdf").string()}) {
    SCOPED_TRACE(path);
    f.state.ui.overlays.toast.reset();
    actions::insert_pdf_file(f.state, path);
    expect_error_toast("PDF konnte nicht eingefügt werden: ");
    EXPECT_EQ(f.state.notebook.document.pages.size(), 1u);
  }
}

TEST_F(FailureToast, APictureThatCannotBeStored) {
  auto clipboard = std::make_shared<FakeClipboard>();
  clipboard->content[ClipboardKind::Png] = png_file(8, 8, pattern_rgba(8, 8));
  f.state.editing.clipboard.connection = clipboard;
  f.state.notebook.notebook_dir = blocked() / "nb";
  actions::paste_copied(f.state, std::nullopt);
  expect_error_toast("Bild nicht eingefügt: ");
}

// A request that is refused is told as a failure too, not with the success mark.
TEST_F(FailureToast, Refusals) {
  struct Case {
    const char* what;
    std::function<void()> run;
    const char* text;
  };
  const Case cases[] = {
      {"a paste with nothing copied", [&] { actions::paste_copied(f.state, std::nullopt); },
       "Die Zwischenablage ist leer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    f.state.ui.overlays.toast.reset();
    c.run();
    expect_error_toast(c.text);
  }
}

TEST_F(FailureToast, AStampListThatCannotBeWritten) {
  f.select({1});
  actions::save_stamp(f.state, std::string("Pfeil"));
  ASSERT_EQ(f.state.ui.panels.stamps.size(), 1u);
  f.state.notebook.storage_root = blocked();
  actions::delete_stamp(f.state, f.state.ui.panels.stamps[0].id);
  expect_error_toast("Stempel nicht gespeichert: ");
  f.state.ui.overlays.toast.reset();
  actions::save_stamp(f.state, std::string("Pfeil"));
  expect_error_toast("Stempel nicht gespeichert: ");
}

}  // namespace
}  // namespace tavrin::test
