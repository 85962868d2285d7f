// Recovery copies on real files: the queue's pending pages and the emergency export, the
// private folder and files, and what a failure leaves in the queue.
#include "autosave/recovery.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <csignal>
#include <unistd.h>

#include "autosave/fakes.h"
#include "format/page_file.h"
#include "i18n/i18n.h"
#include "storage/notebook_fixtures.h"
#include "support/temp_dir.h"

namespace tavrin::test {
namespace {

namespace fs = std::filesystem;

// Keeps an environment variable as it was for the test's whole run.
struct EnvGuard {
  std::string name;
  // Empty when the variable was not set. That differs from a variable set to an empty string, and
  // the destructor then unsets it instead of writing a value back.
  std::optional<std::string> old;
  explicit EnvGuard(std::string n) : name(std::move(n)) {
    // getenv points into the environment, which a later setenv may change, so the value is copied
    // now.
    if (const char* v = ::getenv(name.c_str())) old = v;
  }
  // Runs also when a failed ASSERT returns early from the test, so a changed variable does not
  // leak into the tests after it.
  ~EnvGuard() {
    if (old) ::setenv(name.c_str(), old->c_str(), 1);
    else ::unsetenv(name.c_str());
  }
};

// Fixture for copies on real files. The pages come from the queue of AutosaveFixture, while
// XDG_DATA_HOME points into tmp, so that copies do not land in the real data folder. The guards
// are members and therefore read the variables during construction, before SetUp changes one.
struct RecoveryTest : AutosaveFixture {
  TempDir tmp;
  EnvGuard data_guard{"XDG_DATA_HOME"};
  EnvGuard home_guard{"HOME"};
  // Supplies the fixed 1700000000 that ends the file names, so the tests can spell them out in
  // full.
  FixedWallClock wall;
  fs::path folder;

  void SetUp() override {
    ::setenv("XDG_DATA_HOME", (tmp / "data").c_str(), 1);
    // Just the path: the folder is not created here, so a test can tell from its existence whether
    // a copy was attempted.
    folder = tmp / "data" / "tavrin" / "recovery";
  }
  // Puts the snapshot straight into pending_pages instead of going through queue_page_save, so
  // manifest, errors and status stay as the test sets them.
  void queue(uint64_t id, const std::string& title) { a().pending_pages[id] = snapshot_page(page_titled(id, title)); }
  // Uses EXPECT because ASSERT cannot stand in a function that returns a value. After a parse
  // failure the caller gets an empty PageData, so its title check fails as well.
  PageData read_copy(const fs::path& p) {
    Result<PageData, JsonError> page = page_data_from_json_str(read_file(p));
    EXPECT_TRUE(page.ok()) << p;
    return page.ok() ? *page : PageData{};
  }
};

TEST_F(RecoveryTest, PendingPagesBecomePrivateIndentedCopiesAndTheQueueIsReset) {
  queue(3, "drei");
  queue(8, "acht");
  // Together with the lines below this is the state a failed save leaves, so that the reset has
  // something to clear in every field checked at the end.
  a().pending_manifest = manifest;
  a().page_retries[3] = SaveRetry{};
  a().errors.push_back("Seite 3: kaputt");
  a().status = SaveStatus::SaveError;

  testing::internal::CaptureStderr();
  ASSERT_TRUE(write_recovery_copies(a(), wall).ok());
  const std::string err = testing::internal::GetCapturedStderr();

  // The name is made of the page id and the clock's time: page 3 at 1700000000 gives
  // recovery_3_1700000000.json.
  const fs::path three = folder / "recovery_3_1700000000.json";
  const fs::path eight = folder / "recovery_8_1700000000.json";
  EXPECT_EQ(list_dir(folder), (std::vector<std::string>{"recovery_3_1700000000.json", "recovery_8_1700000000.json"}));
  EXPECT_EQ(read_copy(three).title, "drei");
  EXPECT_EQ(read_copy(eight).title, "acht");
  EXPECT_NE(read_file(three).find("\n  \""), std::string::npos);  // indented
  EXPECT_EQ(mode_of(folder), 0700u);
  EXPECT_EQ(mode_of(three), 0600u);
  EXPECT_EQ(err, "[Autosave] Recovery copy: " + three.string() + "\n[Autosave] Recovery copy: " + eight.string() + "\n");

  EXPECT_TRUE(a().pending_pages.empty());
  // The manifest gets no copy, as the folder listing shows, and still leaves the queue.
  EXPECT_FALSE(a().pending_manifest.has_value());
  EXPECT_TRUE(a().page_retries.empty());
  EXPECT_TRUE(a().errors.empty());
  EXPECT_EQ(a().status, SaveStatus::Saved);
}

TEST_F(RecoveryTest, AnEmptyQueueWritesNothingButIsReset) {
  // Leftovers without a pending page: the reset must not depend on there being something to copy.
  a().page_retries[3] = SaveRetry{};
  a().errors.push_back("alt");
  a().status = SaveStatus::SaveError;
  testing::internal::CaptureStderr();
  ASSERT_TRUE(write_recovery_copies(a(), wall).ok());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_TRUE(a().page_retries.empty());
  EXPECT_TRUE(a().errors.empty());
  EXPECT_EQ(a().status, SaveStatus::Saved);
}

TEST_F(RecoveryTest, AFailedCopyKeepsTheQueueAndNeverShowsSaved) {
  // A regular file at this path makes creating data/tavrin/recovery fail, for root too, whom
  // removed permissions would not stop.
  write_file(tmp / "data", "a file where the folder would go");
  queue(3, "drei");
  a().pending_manifest = manifest;
  a().errors.push_back("Seite 3: kaputt");
  // Starting from Unsaved shows that the failed copy itself sets SaveError.
  a().status = SaveStatus::Unsaved;
  testing::internal::CaptureStderr();
  Status<IoError> copied = write_recovery_copies(a(), wall);
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_FALSE(copied.ok());
  EXPECT_EQ(err.rfind("[Autosave] Recovery copy failed: ", 0), 0u) << err;
  // The snapshot has reached no file, so it has to stay queued for a later attempt.
  ASSERT_EQ(a().pending_pages.count(3), 1u);
  EXPECT_EQ(a().pending_pages.at(3).title, "drei");
  EXPECT_TRUE(a().pending_manifest.has_value());
  EXPECT_EQ(a().errors.size(), 1u);
  EXPECT_EQ(a().status, SaveStatus::SaveError);
}

TEST_F(RecoveryTest, ASwitchWhoseCopiesFailKeepsTheOldNotebook) {
  // Without a count the store refuses page 3 on every try, so the page cannot leave the queue by
  // being saved and the switch depends on the recovery copy.
  store->fail_page(3);
  queue_page_save(a(), page_titled(3, "drei"), manifest);
  write_file(tmp / "data", "no folder here");
  testing::internal::CaptureStderr();
  Status<IoError> switched = discard_pending_on_switch(a(), "/notebooks/other", wall);
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_FALSE(switched.ok());
  EXPECT_EQ(a().dir, fs::path("/notebooks/nb"));  // the old snapshots must not go to the new one
  EXPECT_EQ(a().pending_pages.count(3), 1u);
  EXPECT_NE(err.find("[Autosave] Unsaved changes of '/notebooks/nb' dropped on notebook switch: Seite 3: "),
            std::string::npos)
      << err;

  // Once copies can be written the switch goes through.
  fs::remove(tmp / "data");
  testing::internal::CaptureStderr();
  // Nothing was queued again since the refused switch; the copy comes from the snapshot which that
  // call left in the queue.
  ASSERT_TRUE(discard_pending_on_switch(a(), "/notebooks/other", wall).ok());
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(a().dir, fs::path("/notebooks/other"));
  EXPECT_TRUE(a().pending_pages.empty());
  EXPECT_EQ(read_copy(folder / "recovery_3_1700000000.json").title, "drei");
  EXPECT_EQ(a().status, SaveStatus::Saved);
}

TEST_F(RecoveryTest, ASwitchAfterEverythingWasSavedOnlyMovesTheDirectory) {
  save_through(page_titled(3, "drei"));
  testing::internal::CaptureStderr();
  ASSERT_TRUE(discard_pending_on_switch(a(), "/notebooks/other", wall).ok());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(a().dir, fs::path("/notebooks/other"));
  EXPECT_FALSE(fs::exists(folder));
}

TEST_F(RecoveryTest, EmergencyExportWritesQueuedAndWritablePages) {
  queue(3, "aus der Warteschlange");
  // Page 3 stands in the queue and in the document under different titles, to show which one is
  // written: the queued snapshot wins, and the document's page adds no second file. Page 5 is
  // read-only and unchanged, so the export gives two files, for pages 3 and 4.
  Document doc = Document::from_pages({page_titled(3, "im Dokument"), page_titled(4, "vier"), page_titled(5, "fünf")},
                                      0, 1, 6);
  doc.pages[1].loaded = false;  // never loaded: written with what it has
  doc.pages[2].read_only = true;

  // Both streams are captured because the lines are split: the start and the folder go to stdout,
  // the list of files to stderr.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  Result<std::vector<fs::path>, std::string> first = emergency_export(a(), doc, wall);
  const std::string err = testing::internal::GetCapturedStderr();
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(first.ok());
  const fs::path three = folder / "recovery_3_1700000000.json";
  const fs::path four = folder / "recovery_4_1700000000.json";
  EXPECT_EQ(*first, (std::vector<fs::path>{three, four}));
  EXPECT_EQ(read_copy(three).title, "aus der Warteschlange");
  EXPECT_EQ(out, "[Shutdown] Starte Notfall-Export aller ungespeicherten Daten...\n[Recovery] Notfall-Export liegt in: " +
                     folder.string() + "\n");
  EXPECT_EQ(err, "[Recovery] Notfall-Export erfolgreich geschrieben (2 Dateien): [\"" + three.string() + "\", \"" +
                     four.string() + "\"]\n");
  EXPECT_EQ(a().pending_pages.size(), 1u);  // the queue is not changed

  // A read-only page with changed geometry is written too; a second export in the same
  // second replaces the files.
  doc.pages[2].geometry_dirty = true;
  a().pending_pages[3].title = "neuer";
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  Result<std::vector<fs::path>, std::string> second = emergency_export(a(), doc, wall);
  testing::internal::GetCapturedStderr();
  testing::internal::GetCapturedStdout();
  ASSERT_TRUE(second.ok());
  // Page 3 from the queue, page 4, and now page 5, whose geometry_dirty outweighs its read_only.
  EXPECT_EQ(second->size(), 3u);
  EXPECT_EQ(read_copy(three).title, "neuer");
  EXPECT_EQ(read_copy(folder / "recovery_5_1700000000.json").title, "fünf");
}

TEST_F(RecoveryTest, EmergencyExportFailureGivesTheDialogMessage) {
  // Every place it tries lies below a file.
  write_file(tmp / "data", "no folder here");
  Document doc = Document::create();
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  // emergency_export takes no list of places, so the test could not make each of them fail;
  // emergency_export_to is given three, all below the file.
  Result<std::vector<fs::path>, std::string> done =
      emergency_export_to(a(), doc, {tmp / "data" / "recovery", tmp / "data" / "cache", tmp / "data" / "tmp"}, wall);
  const std::string err = testing::internal::GetCapturedStderr();
  testing::internal::GetCapturedStdout();
  ASSERT_FALSE(done.ok());
  EXPECT_EQ(done.error().rfind("Notfall-Export fehlgeschlagen: ", 0), 0u) << done.error();
  EXPECT_EQ(err.rfind("[Recovery-Fehler] Konnte Notfall-Export nicht schreiben: ", 0), 0u) << err;
}

// The data disk cannot take the notes: the next place does, all of them, and the lines say
// which place failed and where the notes are.
TEST_F(RecoveryTest, EmergencyExportGoesToTheNextPlaceWhenTheFirstFails) {
  write_file(tmp / "blocked", "a file where the folder would be");
  queue(3, "drei");
  Document doc = Document::from_pages({page_titled(3, "drei"), page_titled(4, "vier")}, 0, 1, 5);
  const fs::path second = tmp / "cache" / "recovery";
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  Result<std::vector<fs::path>, std::string> done =
      emergency_export_to(a(), doc, {tmp / "blocked" / "recovery", second}, wall);
  const std::string err = testing::internal::GetCapturedStderr();
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(done.ok()) << done.error();
  // Both pages are in the second place, the queued one and the one that stands in the document
  // alone.
  EXPECT_EQ(*done, (std::vector<fs::path>{second / "recovery_3_1700000000.json", second / "recovery_4_1700000000.json"}));
  EXPECT_EQ(read_copy(second / "recovery_4_1700000000.json").title, "vier");
  // The failed place gives a warning and not the error line, because the export as a whole
  // succeeded.
  EXPECT_EQ(err.rfind("[Recovery-Warnung] Kein Notfall-Export nach \"" + (tmp / "blocked" / "recovery").string() + "\": ", 0),
            0u)
      << err;
  EXPECT_NE(out.find("[Recovery] Notfall-Export liegt in: " + second.string() + "\n"), std::string::npos) << out;
}

// A write that the file system cuts short (here the file-size limit, as a full disk would)
// leaves no copy that holds only part of a page.
TEST_F(RecoveryTest, ACopyCutShortIsRemoved) {
  // The title alone is longer than the 1000 bytes allowed below, so the write begins and breaks
  // off part way.
  queue(3, std::string(4000, 'x'));
  struct rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  // Writing past the limit raises SIGXFSZ, which by default ends the process. When it is ignored
  // the write fails with an error that the code under test can handle.
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit tight = old;
  // Lowers the soft limit and leaves the hard one, so the process may raise it again without
  // privileges.
  tight.rlim_cur = 1000;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tight), 0);
  testing::internal::CaptureStderr();
  Status<IoError> copied = write_recovery_copies(a(), wall);
  testing::internal::GetCapturedStderr();
  ::setrlimit(RLIMIT_FSIZE, &old);
  // Comes after the limit is lifted, since with the default handler back a write past the limit
  // would end the test program. Both are restored before the ASSERT, which may leave the test.
  std::signal(SIGXFSZ, old_handler);
  ASSERT_FALSE(copied.ok());
  EXPECT_FALSE(fs::exists(folder / "recovery_3_1700000000.json")) << "a partial copy was left";
}

TEST_F(RecoveryTest, APageWithCommentsIsWrittenWithFormatVersionTen) {
  Page p = page_titled(3, "drei");
  p.comments.push_back(Comment{1, "Anna", 5, 1.0f, 2.0f, "Hinweis", false});
  // Takes the snapshot here because queue() would build a page of its own, without the comment.
  a().pending_pages[3] = snapshot_page(p);
  testing::internal::CaptureStderr();
  ASSERT_TRUE(write_recovery_copies(a(), wall).ok());
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(read_copy(folder / "recovery_3_1700000000.json").format_version, 10u);
}

TEST_F(RecoveryTest, NeitherAPlantedLinkNorAForeignFolderReceivesTheNotes) {
  const fs::path victim = tmp / "victim.txt";
  write_file(victim, "unberührt");
  fs::create_directories(folder);
  // Sets 0755 explicitly, so that the later 0700 shows a tightening whatever the umask was.
  fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
  // The link has exactly the name the copy will take, so a write that followed it would put the
  // notes into victim.txt. Instead a regular file has to replace the link.
  fs::create_symlink(victim, folder / "recovery_3_1700000000.json");
  queue(3, "geheim");
  testing::internal::CaptureStderr();
  ASSERT_TRUE(write_recovery_copies(a(), wall).ok());
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(read_file(victim), "unberührt");
  // is_symlink looks at the name itself, whereas reading the file would follow a link and not show
  // the difference.
  EXPECT_FALSE(fs::is_symlink(folder / "recovery_3_1700000000.json"));
  EXPECT_EQ(read_copy(folder / "recovery_3_1700000000.json").title, "geheim");
  EXPECT_EQ(mode_of(folder), 0700u);  // tightened
  EXPECT_EQ(mode_of(folder / "recovery_3_1700000000.json"), 0600u);

  // A recovery folder that is a link somewhere else is refused.
  fs::remove_all(folder);
  fs::create_directories(tmp / "elsewhere");
  // The target exists and belongs to the same user, so the link itself is the ground for refusal.
  // A link in the place of a file is replaced; one in the place of the folder stops the writing,
  // and page 4 stays queued.
  fs::create_directory_symlink(tmp / "elsewhere", folder);
  queue(4, "geheim");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(write_recovery_copies(a(), wall).ok());
  testing::internal::GetCapturedStderr();
  EXPECT_TRUE(list_dir(tmp / "elsewhere").empty());
  EXPECT_EQ(a().pending_pages.count(4), 1u);
}

TEST_F(RecoveryTest, AFolderOfAnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a folder of another user";
  fs::create_directories(folder);
  // The test runs as user 0 here, so this id makes the folder someone else's. Root could still
  // write into it, which means the refusal has to come from a check of the owner and not from a
  // failed write.
  ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
  queue(3, "geheim");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(write_recovery_copies(a(), wall).ok());
  testing::internal::GetCapturedStderr();
  EXPECT_TRUE(list_dir(folder).empty());
}

TEST_F(RecoveryTest, WithoutADataDirectoryTheCopiesGoToTheWorkingDirectory) {
  ::unsetenv("XDG_DATA_HOME");
  ::unsetenv("HOME");
  // The working directory belongs to the whole process, so it has to be put back for the tests
  // that follow.
  const fs::path old_cwd = fs::current_path();
  fs::current_path(tmp.path());
  // Compared with current_path() and not with tmp, because the system reports the resolved path,
  // which differs if tmp is reached through a link.
  EXPECT_EQ(recovery_dir(), fs::current_path() / ".recovery");
  queue(3, "drei");
  testing::internal::CaptureStderr();
  // Kept in a bool so that the old working directory is restored before the ASSERT can leave the
  // test.
  const bool ok = write_recovery_copies(a(), wall).ok();
  testing::internal::GetCapturedStderr();
  fs::current_path(old_cwd);
  ASSERT_TRUE(ok);
  EXPECT_TRUE(fs::exists(tmp / ".recovery" / "recovery_3_1700000000.json"));
}

// What the next start names: the copies in each folder that holds any, links and other files
// passed over, a missing folder holding none.
TEST(RecoveryCopiesFound, EachFolderWithItsCopiesAndTheNotice) {
  TempDir tmp;
  const fs::path first = tmp / "recovery";
  const fs::path second = tmp / "cache";
  fs::create_directories(first);
  fs::create_directories(second);
  write_file(first / "recovery_3_1700000000.json", "{}");
  write_file(first / "recovery_1_1700000000.json", "{}");
  write_file(first / "notes.txt", "x");
  // Name and target both fit a real copy, so being a link is the one thing that excludes it.
  fs::create_symlink(first / "recovery_1_1700000000.json", first / "recovery_9_1700000000.json");
  write_file(second / "recovery_2_1700000001.json", "{}");
  // The first and third folders were not created and get no entry; the other two come back in the
  // order given.
  const std::vector<FoundRecoveryCopies> found = find_recovery_copies({tmp / "missing", first, tmp / "empty", second});
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].dir, first);
  // Sorted by name: the file for page 3 was written before the one for page 1.
  EXPECT_EQ(found[0].names, (std::vector<std::string>{"recovery_1_1700000000.json", "recovery_3_1700000000.json"}));
  EXPECT_EQ(found[1].dir, second);
  // The language is a global setting. It is switched to German for the expected text and then put
  // back for other tests.
  const bool english = ui_is_english();
  set_ui_is_english(false);
  // One part for each folder, joined by a semicolon: 2 copies in the first, 1 in the second.
  EXPECT_EQ(recovery_copies_notice(found), "Wiederherstellungskopien gefunden: 2 in " + first.string() +
                                               "; Wiederherstellungskopien gefunden: 1 in " + second.string());
  set_ui_is_english(english);
  // Nothing found gives no notice at all, not an empty text.
  EXPECT_FALSE(recovery_copies_notice({}).has_value());
}

}  // namespace
}  // namespace tavrin::test
