// Taking the lock of an opened notebook: without it nothing of the notebook can be edited or
// saved, also pages loaded later; and the status message after opening.
#include "autosave/notebook_access.h"

#include <gtest/gtest.h>

#include "autosave/fakes.h"
#include "storage/notebook_dir.h"
#include "storage/notebook_fixtures.h"
#include "support/model_fakes.h"
#include "support/temp_dir.h"

namespace tavrin::test {
namespace {

namespace fs = std::filesystem;

// Opens a real two-page notebook in a temporary directory and checks how taking its lock decides
// whether it can be edited and saved. SetUp writes the manifest and the page files, opens them
// into doc and manifest, and builds an Autosave over a FakeStore, so store->calls() shows whether
// a save got as far as the store. The tests then pass dir, doc and autosave to
// lock_opened_notebook and look at the outcome, the read_only flags and the queue. Opening leaves
// the page at index 1 unloaded, so ensure_page_loaded has to carry the decision to it later. The
// last test stands apart: it feeds notebook_presence_status a lock built by hand.
struct NotebookAccessTest : ::testing::Test {
  TempDir tmp;
  fs::path dir = tmp / "nb";
  FakeTextLayouter text;
  std::shared_ptr<FakeStore> store = std::make_shared<FakeStore>();
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  std::optional<Autosave> autosave;
  Document doc;
  NotebookManifest manifest;

  void SetUp() override {
    write_manifest(dir, manifest_with(dir, {meta(1), meta(2)}));
    write_page(dir, page_record(1, "eins", 1));
    write_page(dir, page_record(2, "zwei", 1, 10));
    Result<OpenedNotebook, StorageError> opened = open_notebook(dir, text);
    // A fatal failure in SetUp skips the test body, so no test dereferences an autosave that was
    // not built.
    ASSERT_TRUE(opened.ok());
    doc = std::move(opened->doc);
    manifest = std::move(opened->manifest);
    autosave.emplace(dir, store, clock);
  }
};

TEST_F(NotebookAccessTest, ANotebookLockedElsewhereIsReadOnlyAndSavesNothing) {
  // The Result keeps the lock held until the test ends. A second attempt from the same process is
  // refused too, so no second program is needed.
  Result<NotebookLock, StorageError> other = lock_notebook_dir(dir);  // the other instance
  ASSERT_TRUE(other.ok());

  testing::internal::CaptureStderr();
  NotebookLockOutcome out = lock_opened_notebook(dir, doc, *autosave);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(out.lock.has_value());
  EXPECT_EQ(out.toast, "⚠ In anderer Instanz geöffnet (Schreibschutz)");
  // rfind with position 0 can match at the start only, which makes this a prefix test; the reason
  // after it is left open.
  EXPECT_EQ(err.rfind("[Storage-Lock] ", 0), 0u) << err;
  EXPECT_TRUE(autosave->disabled);
  for (const Page& p : doc.pages) EXPECT_TRUE(p.read_only) << p.id;

  // The page loaded later is read-only too, with its content.
  ASSERT_FALSE(doc.pages[1].loaded);
  ASSERT_TRUE(ensure_page_loaded(dir, doc, 1, text).ok());
  EXPECT_TRUE(doc.pages[1].loaded);
  EXPECT_TRUE(doc.pages[1].read_only);
  EXPECT_EQ(doc.pages[1].strokes.size(), 1u);
  EXPECT_EQ(doc.pages[1].title, "zwei");

  // Nothing of them reaches the queue.
  for (const Page& p : doc.pages) queue_page_save(*autosave, p, manifest);
  EXPECT_TRUE(autosave->pending_pages.empty());
  EXPECT_TRUE(autosave->dropped_pages.empty());

  // A page added afterwards can be drawn on, but its changes are never shown as saved.
  doc.append_page(Background::Blank);
  // This page did not exist when the others were marked, so the read_only check does not stop it.
  // The switched-off autosave drops its snapshot and remembers the id, which gives SaveError.
  queue_page_save(*autosave, doc.pages.back(), manifest);
  EXPECT_EQ(autosave->status, SaveStatus::SaveError);
  Status<AutosaveError> flushed = flush_autosave(*autosave);
  ASSERT_FALSE(flushed.ok());
  // The queue is empty, yet the flush has to fail and name the dropped page.
  EXPECT_EQ(flushed.error().pages, std::vector<uint64_t>{doc.pages.back().id});
  EXPECT_TRUE(store->calls().empty());
}

TEST_F(NotebookAccessTest, AnyOtherLockFailureAlsoMakesItReadOnlyWithoutAToast) {
  fs::create_directory(dir / ".lock");  // the lock file cannot be opened
  testing::internal::CaptureStderr();
  NotebookLockOutcome out = lock_opened_notebook(dir, doc, *autosave);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(out.lock.has_value());
  // The toast speaks of another instance, which is not the cause here; the reason goes to stderr.
  EXPECT_FALSE(out.toast.has_value());
  EXPECT_EQ(err.rfind("[Storage-Lock] Konnte Lock nicht erwerben: ", 0), 0u) << err;
  EXPECT_TRUE(autosave->disabled);
  for (const Page& p : doc.pages) EXPECT_TRUE(p.read_only);
}

TEST_F(NotebookAccessTest, TakingTheLockSwitchesTheAutosaveOn) {
  // Starting switched off shows that taking the lock does the switching on.
  set_autosave_disabled(*autosave, true);
  NotebookLockOutcome out = lock_opened_notebook(dir, doc, *autosave);
  ASSERT_TRUE(out.lock.has_value());
  EXPECT_FALSE(out.toast.has_value());
  EXPECT_FALSE(autosave->disabled);
  EXPECT_FALSE(doc.pages[0].read_only);
  ASSERT_TRUE(ensure_page_loaded(dir, doc, 1, text).ok());
  EXPECT_FALSE(doc.pages[1].read_only);
}

TEST_F(NotebookAccessTest, AViewOnlyShareOpensReadOnlyAndSavesNothing) {
  // SetUp opened the notebook before this marker existed, so the outcome below comes from
  // lock_opened_notebook reading it.
  write_file(dir / ".share.json", share_marker_json(ShareMarker{"5", "anna", "Anna", true}));
  NotebookLockOutcome out = lock_opened_notebook(dir, doc, *autosave);
  // The lock itself is taken; read-only comes from the share and not from a missing lock.
  ASSERT_TRUE(out.lock.has_value());
  EXPECT_FALSE(out.toast.has_value());
  ASSERT_TRUE(out.view_only_share.has_value());
  EXPECT_EQ(out.view_only_share->owner_name, "Anna");
  EXPECT_TRUE(autosave->disabled);
  EXPECT_EQ(autosave->status, SaveStatus::Saved);  // nothing waits: the disk watch takes the owner's changes
  for (const Page& p : doc.pages) EXPECT_TRUE(p.read_only) << p.id;
  ASSERT_TRUE(ensure_page_loaded(dir, doc, 1, text).ok());
  EXPECT_TRUE(doc.pages[1].read_only);
  for (const Page& p : doc.pages) queue_page_save(*autosave, p, manifest);
  request_manifest_save(*autosave, manifest);
  EXPECT_TRUE(autosave->pending_pages.empty());
  EXPECT_FALSE(autosave->pending_manifest.has_value());
  // Unlike in the test with the foreign lock, no writable page was queued, so nothing counts as
  // dropped and the flush succeeds.
  EXPECT_TRUE(flush_autosave(*autosave).ok());
  EXPECT_TRUE(store->calls().empty());

  // A share the user may write to is an ordinary notebook; so is one whose marker does not read.
  for (const char* marker : {R"({"share_id":"5","owner":"anna","owner_name":"Anna","read_only":false})",
                             R"({"share_id":"5","owner":"anna","read_only":true})"}) {
    SCOPED_TRACE(marker);
    // The lock of the round before has to go first: the assignment below calls
    // lock_opened_notebook before it replaces out, and that call would meet the test's own lock.
    out.lock.reset();
    write_file(dir / ".share.json", marker);
    // The pages of the old doc still carry the view-only mark, so each marker gets a freshly
    // opened one.
    Result<OpenedNotebook, StorageError> opened = open_notebook(dir, text);
    ASSERT_TRUE(opened.ok());
    doc = std::move(opened->doc);
    out = lock_opened_notebook(dir, doc, *autosave);
    ASSERT_TRUE(out.lock.has_value());
    EXPECT_FALSE(out.view_only_share.has_value());
    EXPECT_FALSE(autosave->disabled);
    EXPECT_FALSE(doc.pages[0].read_only);
  }
}

TEST(NotebookPresenceStatus, ShareMarkerAndOtherDevice) {
  TempDir tmp;
  const fs::path dir = tmp / "nb";
  fs::create_directories(dir);
  NotebookLock lock;
  // No real lock is taken. The function gets no directory, so lock_path is what leads it to the
  // .share.json beside it.
  lock.lock_path = dir / ".lock";
  const std::string view_only_marker = share_marker_json(ShareMarker{"5", "anna", "Anna", true});
  const std::string writable_marker = share_marker_json(ShareMarker{"5", "anna", "Anna", false});

  {  // no lock: nothing
    write_file(dir / ".share.json", view_only_marker);
    bool view_only = false;
    // The view-only marker is on disk, so it is the null lock alone that keeps this silent.
    EXPECT_FALSE(notebook_presence_status(nullptr, view_only).has_value());
    EXPECT_FALSE(view_only);
  }
  {  // shared for viewing only
    bool view_only = false;
    EXPECT_EQ(notebook_presence_status(&lock, view_only), "👥 Anna hat dieses Notizbuch nur zum Ansehen geteilt");
    EXPECT_TRUE(view_only);
  }
  lock.other_marker = OpenMarker{"Desktop", 5};
  {  // open on another device
    // A writable share has no message of its own, which leaves the one about the other device.
    write_file(dir / ".share.json", writable_marker);
    bool view_only = false;
    EXPECT_EQ(notebook_presence_status(&lock, view_only),
              "Auch auf 'Desktop' geöffnet – Änderungen von beiden werden zusammengeführt");
    EXPECT_FALSE(view_only);
  }
  lock.other_marker.reset();
  {  // nothing to say
    fs::remove(dir / ".share.json");
    bool view_only = false;
    EXPECT_FALSE(notebook_presence_status(&lock, view_only).has_value());
  }
}

}  // namespace
}  // namespace tavrin::test
