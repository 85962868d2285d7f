/*
 * Checks the decisions made while the program starts: which notebook to open, what happens when it
 * cannot be loaded, what a new manifest contains, how a failed lock is reported and what the
 * banner says. The notebook tests run from pure choice to real folders: scan_library lists the
 * root, choose_startup_notebook picks an entry, and open_startup_notebook opens it or makes a new
 * one. Many expected texts are German, so the tests set the process-wide language first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "i18n/i18n.h"
#include "shell/banner.h"
#include "shell/lock_outcome.h"
#include "shell/notebook_choice.h"
#include "storage/manifest_read.h"
#include "support/model_fakes.h"
#include "support/temp_dir.h"

namespace tavrin {
namespace {

// Sets only the name, title and damage mark. No time is given, so the choice can rest only on the
// order of the list, newest first.
LibraryEntry entry(std::string name, std::string title, bool damaged) {
  LibraryEntry e;
  e.name = std::move(name);
  e.title = std::move(title);
  e.damaged = damaged;
  return e;
}

TEST(StartupNotebook, TheNewestUndamagedNotebookElseDefault) {
  set_ui_is_english(false);
  const std::vector<LibraryEntry> two = {entry("neu", "Neu", false), entry("alt", "Alt", false)};
  EXPECT_EQ(choose_startup_notebook(two).dir_name, "neu");
  // The damaged entry is newer but is skipped, and both folder and title come from the next one.
  const std::vector<LibraryEntry> newest_damaged = {entry("kaputt", "?", true), entry("alt", "Alt", false)};
  const NotebookChoice next = choose_startup_notebook(newest_damaged);
  EXPECT_EQ(next.dir_name, "alt");
  EXPECT_EQ(next.title, "Alt");
  // An empty library and one holding only damaged entries must end in the same fallback.
  for (const std::vector<LibraryEntry>& none : {std::vector<LibraryEntry>{}, {entry("kaputt", "?", true)}}) {
    const NotebookChoice fallback = choose_startup_notebook(none);
    EXPECT_EQ(fallback.dir_name, "default");
    EXPECT_EQ(fallback.title, "Standard-Notizbuch");
  }
  set_ui_is_english(true);
  EXPECT_EQ(choose_startup_notebook({}).title, "Default notebook");
  // Put back to German, since the language would otherwise carry over into later tests in the same
  // process.
  set_ui_is_english(false);
}

// The folders of the storage root, hidden ones left out.
std::vector<std::string> notebook_folders(const std::filesystem::path& root) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(root)) {
    const std::string name = e.path().filename().string();
    if (e.is_directory() && name.front() != '.') names.push_back(name);
  }
  // directory_iterator returns entries in no fixed order; sorting lets two listings be compared
  // directly.
  std::sort(names.begin(), names.end());
  return names;
}

// One start-up's choice and opening, as the program makes them.
StartupNotebook start(const std::filesystem::path& root) {
  // The same scan feeds both the choice and the opening, so both see one state of the folder.
  const std::vector<LibraryEntry> library = scan_library(root);
  const NotebookChoice choice = choose_startup_notebook(library);
  const test::FakeTextLayouter layouter;
  // Keeps the messages of the opening out of the test output; the captured text is dropped.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  Result<StartupNotebook, AppError> opened = open_startup_notebook(root, choice, library, layouter);
  testing::internal::GetCapturedStdout();
  testing::internal::GetCapturedStderr();
  // An ASSERT cannot be used in a function that returns a value, so a failure is recorded here and
  // an empty notebook is returned.
  EXPECT_TRUE(opened.ok());
  return opened.ok() ? std::move(opened).value() : StartupNotebook{};
}

// A notebook whose manifest is past the size cap (a sparse file, never read) is left alone:
// the first start makes one new notebook and says which one it left and why, later starts open
// that one and make nothing.
TEST(StartupNotebook, AManifestPastTheCapIsLeftAloneAndTheNewNotebookMadeOnce) {
  set_ui_is_english(false);
  // "default" is the harder case: it is also the fallback's folder name, so the new notebook has
  // to find another one.
  for (const char* damaged : {"gross", "default"}) {
    test::TempDir tmp;
    const std::filesystem::path root = tmp.path();
    const std::filesystem::path dir = root / damaged;
    std::filesystem::create_directories(dir);
    test::write_file(dir / "manifest.json", "{");
    // One byte past the limit is the smallest size that is refused.
    std::filesystem::resize_file(dir / "manifest.json", kMaxManifestFileBytes + 1);

    const StartupNotebook first = start(root);
    ASSERT_TRUE(first.created) << damaged;
    EXPECT_NE(first.dir, dir);
    ASSERT_TRUE(first.notice.has_value()) << damaged;
    // The notice uses the title for the default folder and the plain folder name for the other.
    const std::string named = std::string(damaged) == "default" ? "Standard-Notizbuch" : damaged;
    EXPECT_NE(first.notice->find("Notizbuch '" + named + "' konnte nicht geladen werden"), std::string::npos)
        << *first.notice;
    EXPECT_NE(first.notice->find("I/O-Fehler: "), std::string::npos) << *first.notice;
    const std::vector<std::string> after_first = notebook_folders(root);
    // The damaged folder and the new one.
    EXPECT_EQ(after_first.size(), 2u) << damaged;

    for (int again = 0; again < 3; ++again) {
      const StartupNotebook later = start(root);
      EXPECT_FALSE(later.created) << damaged;
      EXPECT_EQ(later.dir, first.dir);
      // The notice is dereferenced only if the check fails, and then it holds a value.
      EXPECT_FALSE(later.notice.has_value()) << *later.notice;
    }
    EXPECT_EQ(notebook_folders(root), after_first) << damaged;
    // An unchanged size shows that the left notebook's manifest was neither rewritten nor cut
    // short.
    EXPECT_EQ(std::filesystem::file_size(dir / "manifest.json"), kMaxManifestFileBytes + 1);
  }
}

TEST(StartupNotebook, AFreshManifestHasOneGridPageAndTheContinuousLayout) {
  const NotebookManifest m = fresh_manifest("default", "Standard-Notizbuch", 1700000000);
  EXPECT_EQ(m.format_version, 9u);
  EXPECT_EQ(m.id, "default");
  EXPECT_EQ(m.title, "Standard-Notizbuch");
  EXPECT_EQ(m.created_at, 1700000000u);
  EXPECT_EQ(m.modified_at, 1700000000u);
  EXPECT_EQ(m.current_page_index, 0u);
  ASSERT_EQ(m.pages.size(), 1u);
  EXPECT_EQ(m.pages[0], (PageMeta{1, Background::Grid5mm, std::nullopt, false, 0, std::nullopt}));
  EXPECT_EQ(m.page_ids, std::vector<uint64_t>{1});
  EXPECT_EQ(m.next_stroke_id, 1u);
  // Page 1 is already taken by the grid page, so the next id is 2, while no stroke exists yet and
  // those ids begin at 1.
  EXPECT_EQ(m.next_page_id, 2u);
  EXPECT_EQ(m.layout, Layout::Continuous);
}

// Every lock failure leaves the notebook read-only, and the toast says so and why.
TEST(StartupLock, EachFailureNamesItsCauseOnTheConsoleAndInTheToast) {
  set_ui_is_english(false);
  // A lock held elsewhere has its own short toast, and its message goes to the console as it
  // stands. Any other failure puts the error's text in both places.
  const LockFailure held = lock_failure(
      StorageError(StorageError::AlreadyLocked{"Notizbuch '/n/default' wird bereits von einer anderen Instanz verwendet"}));
  EXPECT_EQ(held.console_line, "[Storage-Lock] Notizbuch '/n/default' wird bereits von einer anderen Instanz verwendet\n");
  EXPECT_EQ(held.toast, "⚠ In anderer Instanz geöffnet (Schreibschutz)");

  const StorageError denied(IoError::custom(IoErrorKind::PermissionDenied, "kein Zugriff"));
  const LockFailure other = lock_failure(denied);
  EXPECT_EQ(other.console_line, "[Storage-Lock] Konnte Lock nicht erwerben: " + denied.display() + "\n");
  EXPECT_EQ(other.toast, "⚠ Notizbuch konnte nicht gesperrt werden (Schreibschutz): " + denied.display());
}

TEST(StartupBanner, ThirtyLinesFromTheTitleToCtrlQ) {
  const auto& lines = startup_banner_lines();
  EXPECT_EQ(lines.front(), "=== tavrin (Multi-Color & Objektauswahl/Transformation) bereit ===");
  // A fixed index in the middle also catches a line added or removed before it, which the first
  // and last lines would not show.
  EXPECT_EQ(lines[10], "  Dreh-Griff / R : Objekte stufenlos drehen oder um 90° kippen (R)");
  EXPECT_EQ(lines.back(), "  Strg + Q       : Beenden (mit sicherem Disk-Flush)");
  // Each entry has to be a single line, without a line break of its own.
  for (const std::string_view line : lines) EXPECT_EQ(line.find('\n'), std::string_view::npos);
}

}  // namespace
}  // namespace tavrin
