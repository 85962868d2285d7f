#include <gtest/gtest.h>

#include "i18n/i18n.h"
#include "shell/banner.h"
#include "shell/lock_outcome.h"
#include "shell/notebook_choice.h"

namespace tavrin {
namespace {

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
  const std::vector<LibraryEntry> newest_damaged = {entry("kaputt", "?", true), entry("alt", "Alt", false)};
  const NotebookChoice next = choose_startup_notebook(newest_damaged);
  EXPECT_EQ(next.dir_name, "alt");
  EXPECT_EQ(next.title, "Alt");
  for (const std::vector<LibraryEntry>& none : {std::vector<LibraryEntry>{}, {entry("kaputt", "?", true)}}) {
    const NotebookChoice fallback = choose_startup_notebook(none);
    EXPECT_EQ(fallback.dir_name, "default");
    EXPECT_EQ(fallback.title, "Standard-Notizbuch");
  }
  set_ui_is_english(true);
  EXPECT_EQ(choose_startup_notebook({}).title, "Default notebook");
  set_ui_is_english(false);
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
  EXPECT_EQ(m.next_page_id, 2u);
  EXPECT_EQ(m.layout, Layout::Continuous);
}

// Every lock failure leaves the notebook read-only, and the toast says so and why.
TEST(StartupLock, EachFailureNamesItsCauseOnTheConsoleAndInTheToast) {
  set_ui_is_english(false);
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
  EXPECT_EQ(lines[10], "  Dreh-Griff / R : Objekte stufenlos drehen oder um 90° kippen (R)");
  EXPECT_EQ(lines.back(), "  Strg + Q       : Beenden (mit sicherem Disk-Flush)");
  for (const std::string_view line : lines) EXPECT_EQ(line.find('\n'), std::string_view::npos);
}

}  // namespace
}  // namespace tavrin
