// Flush, shutdown and the end of the autosave record, against a fake store.
#include <gtest/gtest.h>

#include "autosave/autosave.h"
#include "autosave/fakes.h"
#include "i18n/i18n.h"

namespace tavrin::test {
namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

using AutosaveFlushTest = AutosaveFixture;

// Drives the autosave queue and its worker thread with a clock moved by hand and a store kept in
// memory, so a test decides when time passes and which saves fail. Changes enter through
// queue_page_save or request_manifest_save, leave as jobs when a poll, a dispatch or a flush sends
// them, and come back as answers that settle the status, the errors and what stays pending.
// Failures must be set on the store before the job that should meet them is sent.
TEST_F(AutosaveFlushTest, NothingPendingSendsOnlyTheFlush) {
  ASSERT_TRUE(flush_autosave(a()).ok());
  EXPECT_EQ(a().status, SaveStatus::Saved);
  // The call log holds failed saves too, so an empty log means that the store was not reached.
  EXPECT_TRUE(store->calls().empty());
}

TEST_F(AutosaveFlushTest, WritesEverythingPendingAndWaitsForIt) {
  queue_page_save(a(), page_titled(3, "p"), manifest);
  queue_page_save(a(), page_titled(5, "q"), manifest);
  ASSERT_TRUE(flush_autosave(a()).ok());
  // Both queue calls brought a manifest, yet one is written: a newer snapshot takes the place of
  // the one still waiting. It goes ahead of the pages. The clock never moved, so a flush does not
  // wait for the debounce either.
  EXPECT_EQ(store->calls(), (std::vector<std::string>{"manifest", "page 3", "page 5"}));
  EXPECT_EQ(a().in_flight, 0u);
  EXPECT_EQ(a().status, SaveStatus::Saved);
}

TEST_F(AutosaveFlushTest, ARetryTimeAheadDoesNotHoldThePageBack) {
  queue_page_save(a(), page_titled(3, "p"), manifest);
  // The next try lies 20 s ahead and the clock stands still, so the page can be written below just
  // because the flush passes over the retry time.
  a().page_retries[3] = SaveRetry{clock->now() + 20s, 16s};
  ASSERT_TRUE(flush_autosave(a()).ok());
  EXPECT_EQ(store->pages().size(), 1u);
  EXPECT_TRUE(a().page_retries.empty());
}

TEST_F(AutosaveFlushTest, WhileOffSucceedsAtOnce) {
  queue_page_save(a(), page_titled(3, "p"), manifest);
  clock->advance(1500ms);
  poll_autosave(a());
  settle(a());
  set_autosave_disabled(a(), false);
  set_autosave_disabled(a(), true);
  ASSERT_TRUE(flush_autosave(a()).ok());
  // The poll sent two jobs, the manifest and page 3. settle() leaves their answers uncollected, so
  // a count still at 2 shows that the flush returned without taking them.
  EXPECT_EQ(a().in_flight, 2u) << "answers wait in the channel";
}

// A notebook that could not be locked: a change that got through to the queue is lost. The
// flush must not report that as saved; it reports it once, and the status keeps showing it.
TEST_F(AutosaveFlushTest, WhileOffDroppedChangesFailTheFlushOnce) {
  set_autosave_disabled(a(), true);
  queue_page_save(a(), page_titled(7, "p"), manifest);
  queue_page_save(a(), page_titled(3, "q"), manifest);
  Status<AutosaveError> flushed = flush_autosave(a());
  ASSERT_FALSE(flushed.ok());
  // Queued as 7, then 3, but named as 3, 7: the error goes by page id, not by the order of the
  // changes.
  EXPECT_EQ(flushed.error().pages, (std::vector<uint64_t>{3, 7}));
  EXPECT_EQ(flushed.error().messages,
            (std::vector<std::string>{"Seite 3: Seite ist schreibgeschützt", "Seite 7: Seite ist schreibgeschützt"}));
  EXPECT_EQ(a().status, SaveStatus::SaveError);
  EXPECT_TRUE(flush_autosave(a()).ok()) << "reported once; the caller has decided";
  EXPECT_EQ(a().status, SaveStatus::SaveError);
  EXPECT_TRUE(store->calls().empty());
}

TEST_F(AutosaveFlushTest, APageThatCannotBeWrittenFailsTheFlushAndIsWrittenByTheNext) {
  store->fail_page(3);
  CaptureStderr();
  queue_page_save(a(), page_titled(3, "p"), manifest);
  Status<AutosaveError> flushed = flush_autosave(a());
  EXPECT_EQ(GetCapturedStderr(), "") << "a flush writes no error lines";
  ASSERT_FALSE(flushed.ok());
  EXPECT_EQ(flushed.error().pages, std::vector<uint64_t>{3});
  EXPECT_EQ(flushed.error().messages, std::vector<std::string>{"Seite 3: I/O-Fehler: kein Zugriff"});
  EXPECT_EQ(flushed.error().display(), "Autosave fehlgeschlagen für Seiten [3]: Seite 3: I/O-Fehler: kein Zugriff");
  EXPECT_EQ(a().status, SaveStatus::SaveError);
  EXPECT_TRUE(a().errors.empty()) << "taken by the error";
  // The snapshot that failed is back in the queue, so the edit is not lost with the job.
  EXPECT_EQ(a().pending_pages.at(3).title, "p");
  // The first retry comes 1 s after the failure; the difference is exact because the clock has not
  // moved.
  EXPECT_EQ(a().page_retries.at(3).next_try - clock->now(), 1s);

  // A count of 0 ends the failure, while the default of -1 never runs down. The flush below
  // succeeds before the 1 s is over.
  store->fail_page(3, 0);
  ASSERT_TRUE(flush_autosave(a()).ok());
  EXPECT_EQ(store->pages().size(), 1u);
  EXPECT_EQ(a().status, SaveStatus::Saved);
}

TEST_F(AutosaveFlushTest, TwoManifestFailuresKeepTheLaterSnapshot) {
  store->fail_manifest(2);
  request_manifest_save(a(), manifest_titled("first"));
  // Sends "first" on its way before "second" is requested. Without this the second request would
  // replace it in the queue, and there would be one job and one failure.
  dispatch_pending(a());
  request_manifest_save(a(), manifest_titled("second"));
  Status<AutosaveError> flushed = flush_autosave(a());
  ASSERT_FALSE(flushed.ok());
  EXPECT_TRUE(flushed.error().pages.empty());
  EXPECT_EQ(flushed.error().messages,
            (std::vector<std::string>{"Manifest: I/O-Fehler: kein Zugriff", "Manifest: I/O-Fehler: kein Zugriff"}));
  ASSERT_TRUE(a().pending_manifest.has_value());
  // Both snapshots failed and both come back, but the older one must not overwrite the newer.
  EXPECT_EQ(a().pending_manifest->title, "second");
  EXPECT_FALSE(a().manifest_retry.has_value()) << "due at the next dispatch";
}

TEST_F(AutosaveFlushTest, AfterTheLastRestartFailsWithoutWaiting) {
  // With the restart count at its limit, no new worker takes over after end_worker(), so the flush
  // has nobody to wait for.
  a().restarts = kMaxAutosaveRestarts;
  end_worker(a());
  queue_page_save(a(), page_titled(3, "p"), manifest);
  Status<AutosaveError> flushed = flush_autosave(a());
  ASSERT_FALSE(flushed.ok());
  EXPECT_EQ(flushed.error().pages, std::vector<uint64_t>{3});
  EXPECT_EQ(a().status, SaveStatus::SaveError);
  EXPECT_TRUE(a().pending_manifest.has_value());
}

// The worker ended after taking page 3's job: the flush cannot be answered. The page must be
// named by the error and stay queued (for a retry or the recovery copy), not vanish.
TEST_F(AutosaveFlushTest, JobsAWorkerTookAndNeverRanComeBackToTheQueue) {
  a().restarts = kMaxAutosaveRestarts;
  // Must be set before the dispatch, or the worker could pass page 1 before the next jobs are
  // lined up.
  store->hold_page(1);
  queue_page_save(a(), page_titled(1, "held"), manifest);
  dispatch_pending(a());
  // From here the worker is inside the save of page 1, so the requests below queue up in a fixed
  // order: Stop, then page 3. After release() it finishes page 1, meets Stop and ends without
  // saving page 3.
  store->wait_until_holding();
  a().requests.send(AutosaveRequest{AutosaveRequest::Stop{}});
  queue_page_save(a(), page_titled(3, "p"), manifest);
  dispatch_pending(a());
  store->release();
  // Waits up to 10000 x 1 ms for the thread to end, so that the flush meets a finished worker and
  // not one still on its way out.
  for (int i = 0; i < 10000 && !a().worker->has_finished(); ++i) std::this_thread::sleep_for(1ms);
  Status<AutosaveError> flushed = flush_autosave(a());
  ASSERT_FALSE(flushed.ok());
  // Page 1 is not named, because its save was completed before the worker stopped.
  EXPECT_EQ(flushed.error().pages, std::vector<uint64_t>{3});
  EXPECT_EQ(a().in_flight, 0u);
  EXPECT_EQ(a().pending_pages.at(3).title, "p");
}

TEST_F(AutosaveFlushTest, AThrowingSaveFailsItsJobOnly) {
  store->throw_on_page(3);
  // The page throws a std::runtime_error and the manifest an int, so the worker has to catch more
  // than std::exception. The messages below are fixed texts and do not carry the exception's
  // "boom".
  store->throw_on_manifest();
  queue_page_save(a(), page_titled(3, "p"), manifest);
  queue_page_save(a(), page_titled(5, "q"), manifest);
  Status<AutosaveError> flushed = flush_autosave(a());
  ASSERT_FALSE(flushed.ok());
  EXPECT_EQ(flushed.error().messages, (std::vector<std::string>{"Manifest: Worker panic beim Speichern des Manifests",
                                                                "Seite 3: Worker panic beim Speichern der Seite"}));
  EXPECT_EQ(store->pages().size(), 1u) << "page 5 after the throwing page 3 was still saved";
  EXPECT_FALSE(a().worker->has_finished());
}

TEST_F(AutosaveFlushTest, ShutdownStopsAndJoinsTheWorker) {
  queue_page_save(a(), page_titled(3, "p"), manifest);
  ASSERT_TRUE(shutdown_autosave(a()).ok());
  // An empty worker marks the record as shut down; the pending page was written before that.
  EXPECT_FALSE(a().worker.has_value());
  EXPECT_EQ(store->pages().size(), 1u);
}

TEST_F(AutosaveFlushTest, ASecondShutdownWithNothingPendingSucceedsWithoutWaiting) {
  ASSERT_TRUE(shutdown_autosave(a()).ok());
  CaptureStderr();
  EXPECT_TRUE(shutdown_autosave(a()).ok());
  EXPECT_EQ(GetCapturedStderr(), "");
  // With nothing to write, no worker is started, and none of the limited restarts is used up.
  EXPECT_EQ(a().restarts, 0u);
}

TEST_F(AutosaveFlushTest, ASecondShutdownWithPendingSnapshotsStartsAWorkerForThem) {
  ASSERT_TRUE(shutdown_autosave(a()).ok());
  queue_page_save(a(), page_titled(3, "p"), manifest);
  CaptureStderr();
  ASSERT_TRUE(shutdown_autosave(a()).ok());
  // The first shutdown left no worker, so the one started for page 3 counts as restart 1 of 3 and
  // is announced like the replacement of a dead one.
  EXPECT_EQ(GetCapturedStderr(), "[Autosave] Worker beendet! Starte Worker neu (Versuch 1/3)...\n");
  EXPECT_EQ(store->pages().size(), 1u);
  EXPECT_FALSE(a().worker.has_value());
}

TEST_F(AutosaveFlushTest, DroppingAfterAShutdownDoesNothingMore) {
  ASSERT_TRUE(shutdown_autosave(a()).ok());
  CaptureStderr();
  // Destroys the record. The fixture still shares the store, so its log can be read afterwards.
  autosave.reset();
  EXPECT_EQ(GetCapturedStderr(), "");
  EXPECT_TRUE(store->calls().empty());
}

TEST_F(AutosaveFlushTest, DroppingSavesWhatIsPendingAndReportsAFailure) {
  store->fail_page(3);
  queue_page_save(a(), page_titled(3, "p"), manifest);
  queue_page_save(a(), page_titled(5, "q"), manifest);
  CaptureStderr();
  // A destructor cannot hand an error to a caller, so the failed flush is written to stderr. The
  // capture has to start before this line.
  autosave.reset();
  EXPECT_EQ(GetCapturedStderr(),
            "[Autosave] Fehler beim geordneten Beenden in Drop: Autosave fehlgeschlagen für Seiten [3]: "
            "Seite 3: I/O-Fehler: kein Zugriff\n");
  EXPECT_EQ(store->pages().size(), 1u);
}

TEST(AutosaveErrorTest, Display) {
  struct Case {
    std::vector<uint64_t> pages;
    std::vector<std::string> messages;
    bool english;
    const char* text;
  };
  const Case cases[] = {
      {{}, {}, false, "Autosave fehlgeschlagen für Seiten []: "},
      {{3, 7}, {"Seite 3: a", "Manifest: b"}, false, "Autosave fehlgeschlagen für Seiten [3, 7]: Seite 3: a; Manifest: b"},
      {{12}, {"x"}, true, "Autosave failed for pages [12]: x"},
  };
  for (const Case& c : cases) {
    // The language belongs to the whole process and is read when display() runs, so it is set
    // before each call.
    set_ui_is_english(c.english);
    EXPECT_EQ((AutosaveError{c.pages, c.messages}.display()), c.text);
  }
  // Back to German, which the other tests in this program expect in their messages.
  set_ui_is_english(false);
}

}  // namespace
}  // namespace tavrin::test
