// The autosave queue on a fake clock: when snapshots go out, which snapshot wins, retries,
// the save status and the restarts of an ended worker.
#include <gtest/gtest.h>

#include "autosave/autosave.h"
#include "autosave/fakes.h"

namespace tavrin::test {
namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

using AutosaveQueueTest = AutosaveFixture;

TEST_F(AutosaveQueueTest, DispatchesAfterDebounceOrMaxDelay) {
  struct Case {
    const char* name;
    std::vector<Duration> change_gaps;  // time before each change
    Duration poll_after;                // time from the last change to the idle step
    bool sent;
  };
  const Case cases[] = {
      {"one change, just before the debounce", {0s}, 1499ms, false},
      {"one change, at the debounce", {0s}, 1500ms, true},
      {"one change, long after", {0s}, 7s, true},
      // 19 changes 0.5 s apart: 9 s after the first, 1.4 s after the last.
      {"steady drawing, below the max delay", std::vector<Duration>(19, 500ms), 1400ms - 500ms, false},
      // 21 changes 0.5 s apart: the last 10 s after the first.
      {"steady drawing, at the max delay", std::vector<Duration>(21, 500ms), 0s, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    autosave.reset();
    store = std::make_shared<FakeStore>();
    autosave.emplace("/notebooks/nb", store, clock);
    for (size_t i = 0; i < c.change_gaps.size(); ++i) {
      clock->advance(c.change_gaps[i]);
      queue_page_save(a(), page_titled(3, "v" + std::to_string(i)), manifest);
    }
    clock->advance(c.poll_after);
    poll_autosave(a());
    EXPECT_EQ(a().in_flight, c.sent ? 2u : 0u);
    EXPECT_EQ(a().status, c.sent ? SaveStatus::Saving : SaveStatus::Unsaved);
  }
}

TEST_F(AutosaveQueueTest, SteadyDrawingSavesTheLatestStateEveryTenSeconds) {
  std::vector<Instant> dispatched;
  const Instant start = clock->now();
  for (int i = 0; i <= 62; ++i) {  // 31 s of strokes, one every 0.5 s, an idle step after each
    queue_page_save(a(), page_titled(3, "stroke " + std::to_string(i)), manifest);
    const uint64_t before = a().in_flight;
    poll_autosave(a());
    if (a().in_flight > before) dispatched.push_back(clock->now());
    settle(a());
    clock->advance(500ms);
  }
  ASSERT_EQ(dispatched.size(), 3u);
  EXPECT_EQ(dispatched[0] - start, 10s);
  // The next round starts with the first stroke after a dispatch, 0.5 s later.
  EXPECT_EQ(dispatched[1] - dispatched[0], 10500ms);
  EXPECT_EQ(dispatched[2] - dispatched[1], 10500ms);
  // One page job and one manifest job per dispatch, carrying the latest stroke.
  const std::vector<PageData> pages = store->pages();
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_EQ(pages[0].title, "stroke 20");
  EXPECT_EQ(store->manifests().size(), 3u);
}

// A crash between the writes then never leaves a page file that the manifest on disk does not
// list.
TEST_F(AutosaveQueueTest, TheManifestGoesBeforeThePages) {
  queue_page_save(a(), page_titled(3, "a"), manifest);
  queue_page_save(a(), page_titled(5, "b"), manifest);
  clock->advance(2s);
  poll_autosave(a());
  settle(a());
  const std::vector<std::string> calls = store->calls();
  EXPECT_EQ(calls, (std::vector<std::string>{"manifest", "page 3", "page 5"}));
}

TEST_F(AutosaveQueueTest, UnloadedAndReadOnlyPagesAreNeverQueued) {
  Page placeholder = page_titled(3, "lazy");
  placeholder.loaded = false;
  Page damaged = page_titled(4, "damaged");
  damaged.read_only = true;
  queue_page_save(a(), placeholder, manifest);
  queue_page_save(a(), damaged, manifest);
  EXPECT_TRUE(a().pending_pages.empty());
  EXPECT_FALSE(a().pending_manifest.has_value());  // not even the manifest
  EXPECT_FALSE(a().first_dirty.has_value());
  EXPECT_EQ(a().status, SaveStatus::Saved);
}

TEST_F(AutosaveQueueTest, ANewerSnapshotReplacesTheQueuedOne) {
  queue_page_save(a(), page_titled(3, "old"), manifest);
  queue_page_save(a(), page_titled(3, "new"), manifest_titled("neu"));
  ASSERT_EQ(a().pending_pages.size(), 1u);
  EXPECT_EQ(a().pending_pages.at(3).title, "new");
  EXPECT_EQ(a().pending_manifest->title, "neu");
}

TEST_F(AutosaveQueueTest, AChangeWhileInFlightWaitsAndSurvivesTheFailureOfTheOlderSave) {
  store->fail_page(3, 1);
  queue_page_save(a(), page_titled(3, "old"), manifest);
  clock->advance(1500ms);
  poll_autosave(a());  // "old" in flight
  queue_page_save(a(), page_titled(3, "new"), manifest);
  settle(a());
  poll_autosave(a());  // "old" failed: its snapshot is discarded, "new" stays
  EXPECT_EQ(a().pending_pages.at(3).title, "new");
  EXPECT_EQ(a().status, SaveStatus::SaveError);
  clock->advance(1s);  // the retry time of page 3
  poll_autosave(a());
  settle(a());
  poll_autosave(a());
  ASSERT_EQ(store->pages().size(), 1u);
  EXPECT_EQ(store->pages()[0].title, "new");
  EXPECT_EQ(a().status, SaveStatus::Saved);
  EXPECT_TRUE(a().errors.empty());
}

// A failure coming back while a newer job of the same page is still in flight must not put the
// old snapshot back: it would be written after the newer one.
TEST_F(AutosaveQueueTest, AFailureOfAnOlderJobDoesNotQueueOverANewerJobInFlight) {
  store->fail_page(3, 1);
  queue_page_save(a(), page_titled(3, "old"), manifest);
  clock->advance(1500ms);
  poll_autosave(a());  // "old" sent
  queue_page_save(a(), page_titled(3, "new"), manifest);
  dispatch_pending(a());  // "new" sent while "old" is still unanswered here
  settle(a());
  poll_autosave(a());
  EXPECT_TRUE(a().pending_pages.empty());
  EXPECT_FALSE(a().page_retries.count(3));
  EXPECT_EQ(a().status, SaveStatus::Saved);
  clock->advance(60s);
  poll_autosave(a());
  settle(a());
  const std::vector<PageData> pages = store->pages();
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages.back().title, "new");
}

// A page is held from its first queued change until its save succeeded: waiting, in flight,
// waiting for a retry; a change thrown away while switched off holds it too.
TEST_F(AutosaveQueueTest, HoldsAPageUntilItsSaveSucceeded) {
  store->fail_page(3, 1);
  EXPECT_FALSE(autosave_holds_page(a(), 3));
  queue_page_save(a(), page_titled(3, "p"), manifest);
  EXPECT_TRUE(autosave_holds_page(a(), 3));  // waiting
  EXPECT_FALSE(autosave_holds_page(a(), 4));
  clock->advance(1500ms);
  poll_autosave(a());
  EXPECT_TRUE(a().pending_pages.empty());
  EXPECT_TRUE(autosave_holds_page(a(), 3));  // in flight
  settle(a());
  poll_autosave(a());
  EXPECT_TRUE(autosave_holds_page(a(), 3));  // failed, to be retried
  clock->advance(1s);
  poll_autosave(a());
  settle(a());
  poll_autosave(a());
  EXPECT_EQ(a().status, SaveStatus::Saved);
  EXPECT_FALSE(autosave_holds_page(a(), 3));
  set_autosave_disabled(a(), true);
  queue_page_save(a(), page_titled(5, "q"), manifest);
  EXPECT_TRUE(autosave_holds_page(a(), 5));  // dropped
}

TEST_F(AutosaveQueueTest, RetriesBackOffFromOneSecondDoublingToThirty) {
  store->fail_page(3);
  queue_page_save(a(), page_titled(3, "p"), manifest);
  clock->advance(1500ms);
  poll_autosave(a());
  const Duration expected[] = {1s, 2s, 4s, 8s, 16s, 30s, 30s, 30s};
  for (Duration delay : expected) {
    settle(a());
    poll_autosave(a());  // the failure
    ASSERT_TRUE(a().page_retries.count(3));
    EXPECT_EQ(a().page_retries.at(3).next_try - clock->now(), delay);
    const size_t calls = store->calls().size();
    clock->advance(delay - 1ns);
    poll_autosave(a());
    EXPECT_EQ(a().in_flight, 0u) << "sent before its retry time";
    clock->advance(1ns);
    poll_autosave(a());
    settle(a());
    EXPECT_EQ(store->calls().size(), calls + 1);
  }
}

TEST_F(AutosaveQueueTest, FailuresAreReportedAndClearedByTheFirstSuccess) {
  store->fail_page(3, 3);
  CaptureStderr();
  queue_page_save(a(), page_titled(3, "p"), manifest);
  clock->advance(1500ms);
  poll_autosave(a());
  for (Duration retry : {1s, 2s, 4s}) {
    settle(a());
    poll_autosave(a());
    clock->advance(retry);
    poll_autosave(a());
  }
  EXPECT_EQ(a().errors.size(), 3u);
  EXPECT_EQ(a().errors[0], "Seite 3: I/O-Fehler: kein Zugriff");
  settle(a());
  poll_autosave(a());
  const std::string err = GetCapturedStderr();
  EXPECT_NE(err.find("[Autosave-Fehler] Seite 3 fehlgeschlagen: I/O-Fehler: kein Zugriff\n"), std::string::npos);
  EXPECT_FALSE(a().page_retries.count(3));
  EXPECT_TRUE(a().errors.empty());
  EXPECT_EQ(a().status, SaveStatus::Saved);
}

TEST_F(AutosaveQueueTest, ManifestFailureIsRetriedWithItsOwnBackOff) {
  store->fail_manifest(1);
  CaptureStderr();
  request_manifest_save(a(), manifest);
  clock->advance(1500ms);
  poll_autosave(a());
  settle(a());
  poll_autosave(a());
  EXPECT_EQ(GetCapturedStderr(), "[Autosave-Fehler] Manifest fehlgeschlagen: I/O-Fehler: kein Zugriff\n");
  EXPECT_EQ(a().errors, std::vector<std::string>{"Manifest: I/O-Fehler: kein Zugriff"});
  ASSERT_TRUE(a().manifest_retry.has_value());
  EXPECT_EQ(a().manifest_retry->next_try - clock->now(), 1s);
  ASSERT_TRUE(a().pending_manifest.has_value());
  clock->advance(1s);
  poll_autosave(a());
  settle(a());
  poll_autosave(a());
  EXPECT_FALSE(a().manifest_retry.has_value());
  EXPECT_EQ(a().status, SaveStatus::Saved);
  EXPECT_EQ(store->manifests().size(), 1u);
}

TEST_F(AutosaveQueueTest, ErrorStaysShownUntilTheLastPendingSaveSucceeds) {
  store->fail_page(3, 1);
  queue_page_save(a(), page_titled(3, "p"), manifest);
  queue_page_save(a(), page_titled(5, "q"), manifest);
  clock->advance(1500ms);
  poll_autosave(a());
  settle(a());
  poll_autosave(a());  // page 3 failed, page 5 and the manifest saved
  EXPECT_EQ(a().status, SaveStatus::SaveError);
  queue_page_save(a(), page_titled(5, "q2"), manifest);
  EXPECT_EQ(a().status, SaveStatus::SaveError) << "a change never hides an error";
  clock->advance(1500ms);
  poll_autosave(a());
  EXPECT_EQ(a().status, SaveStatus::SaveError) << "dispatch keeps the error";
  settle(a());
  poll_autosave(a());
  EXPECT_EQ(a().status, SaveStatus::Saved);
}

TEST_F(AutosaveQueueTest, WhileOffNothingIsQueuedAndResultsWait) {
  queue_page_save(a(), page_titled(3, "p"), manifest);
  clock->advance(1500ms);
  poll_autosave(a());
  settle(a());
  set_autosave_disabled(a(), true);
  request_manifest_save(a(), manifest);
  EXPECT_FALSE(a().pending_manifest.has_value());
  poll_autosave(a());
  EXPECT_EQ(a().in_flight, 2u) << "the answers stay in the channel";
  set_autosave_disabled(a(), false);
  poll_autosave(a());
  EXPECT_EQ(a().in_flight, 0u);
  EXPECT_EQ(a().status, SaveStatus::Saved);
}

// With the autosave off (the notebook could not be locked), a change that reaches the queue
// on a page that is still writable cannot be written; the status must not say Saved.
TEST_F(AutosaveQueueTest, WhileOffAChangeOfAWritablePageIsNeverShownAsSaved) {
  set_autosave_disabled(a(), true);
  EXPECT_EQ(a().status, SaveStatus::Saved);
  Page read_only = page_titled(4, "r");
  read_only.read_only = true;
  queue_page_save(a(), read_only, manifest);
  request_manifest_save(a(), manifest);  // page changes also request this; no content of its own
  EXPECT_EQ(a().status, SaveStatus::Saved);
  queue_page_save(a(), page_titled(3, "p"), manifest);
  EXPECT_EQ(a().status, SaveStatus::SaveError);
  EXPECT_TRUE(a().pending_pages.empty());
  EXPECT_EQ(a().dropped_pages, std::set<uint64_t>{3});
  // Another notebook that could be locked: the dropped changes belonged to the old one.
  set_autosave_disabled(a(), false);
  EXPECT_TRUE(a().dropped_pages.empty());
  EXPECT_EQ(a().status, SaveStatus::Saved);
}

TEST_F(AutosaveQueueTest, SwitchingOffDropsTheQueueAndShowsSavedOnlyWhenNothingWasDropped) {
  set_autosave_disabled(a(), true);
  EXPECT_EQ(a().status, SaveStatus::Saved);
  set_autosave_disabled(a(), false);
  queue_page_save(a(), page_titled(3, "p"), manifest);
  set_autosave_disabled(a(), true);
  EXPECT_TRUE(a().pending_pages.empty());
  EXPECT_FALSE(a().pending_manifest.has_value());
  EXPECT_EQ(a().status, SaveStatus::SaveError);
  EXPECT_EQ(a().dropped_pages, std::set<uint64_t>{3});
}

TEST_F(AutosaveQueueTest, AWorkerThatEndsFourTimesIsRestartedThreeTimes) {
  CaptureStderr();
  for (int round = 1; round <= 3; ++round) {
    end_worker(a());
    queue_page_save(a(), page_titled(3, "round " + std::to_string(round)), manifest);
    clock->advance(1500ms);
    poll_autosave(a());
    EXPECT_EQ(a().restarts, static_cast<uint32_t>(round));
    settle(a());
    poll_autosave(a());
    EXPECT_EQ(a().status, SaveStatus::Saved);
  }
  end_worker(a());
  queue_page_save(a(), page_titled(3, "round 4"), manifest);
  clock->advance(1500ms);
  poll_autosave(a());
  clock->advance(20s);
  poll_autosave(a());
  EXPECT_EQ(GetCapturedStderr(),
            "[Autosave] Worker beendet! Starte Worker neu (Versuch 1/3)...\n"
            "[Autosave] Worker beendet! Starte Worker neu (Versuch 2/3)...\n"
            "[Autosave] Worker beendet! Starte Worker neu (Versuch 3/3)...\n");
  EXPECT_EQ(a().restarts, 3u);
  EXPECT_EQ(a().in_flight, 0u);
  EXPECT_EQ(a().pending_pages.at(3).title, "round 4");
  EXPECT_TRUE(a().pending_manifest.has_value());
  EXPECT_EQ(a().status, SaveStatus::SaveError);
  EXPECT_EQ(store->pages().size(), 3u);
}

// The old worker took page 3's job and ended before running it. The restart must put the
// snapshot back into the queue, so that a later success is not reported over a lost page.
TEST_F(AutosaveQueueTest, ARestartQueuesTheSnapshotsOfUnansweredJobsAgain) {
  CaptureStderr();
  store->hold_page(1);
  queue_page_save(a(), page_titled(1, "first"), manifest);
  clock->advance(1500ms);
  poll_autosave(a());
  store->wait_until_holding();
  a().requests.send(AutosaveRequest{AutosaveRequest::Stop{}});  // queued behind the held save
  queue_page_save(a(), page_titled(3, "lost?"), manifest);
  dispatch_pending(a());  // accepted by the channel, never run: the worker stops first
  store->release();
  for (int i = 0; i < 10000 && !a().worker->has_finished(); ++i) std::this_thread::sleep_for(1ms);
  ASSERT_TRUE(a().worker->has_finished());

  queue_page_save(a(), page_titled(5, "later"), manifest);
  clock->advance(1500ms);
  poll_autosave(a());  // page 1's answer, then a dispatch that restarts the worker
  settle(a());
  poll_autosave(a());
  GetCapturedStderr();
  std::vector<std::string> titles;
  for (const PageData& p : store->pages()) titles.push_back(*p.title);
  EXPECT_EQ(titles, (std::vector<std::string>{"first", "lost?", "later"}));
  EXPECT_EQ(a().status, SaveStatus::Saved);
}

TEST_F(AutosaveQueueTest, ARequeuedSnapshotNeverReplacesANewerQueuedOne) {
  CaptureStderr();
  store->hold_page(1);
  queue_page_save(a(), page_titled(1, "held"), manifest);
  clock->advance(1500ms);
  poll_autosave(a());
  store->wait_until_holding();
  a().requests.send(AutosaveRequest{AutosaveRequest::Stop{}});
  queue_page_save(a(), page_titled(3, "old"), manifest);
  dispatch_pending(a());
  store->release();
  for (int i = 0; i < 10000 && !a().worker->has_finished(); ++i) std::this_thread::sleep_for(1ms);
  queue_page_save(a(), page_titled(3, "new"), manifest);
  restart_autosave_worker(a());
  GetCapturedStderr();
  EXPECT_EQ(a().pending_pages.at(3).title, "new");
  EXPECT_EQ(a().in_flight, 0u);
  EXPECT_TRUE(a().unanswered.empty());
}

TEST_F(AutosaveQueueTest, TouchingTheCurrentPageQueuesItWithTheRebuiltPageList) {
  Document doc = Document::from_pages({page_titled(4, "a"), page_titled(9, "b")}, 1, 1, 10);
  touch_current_page(a(), doc, manifest);
  EXPECT_EQ(a().pending_pages.size(), 1u);
  EXPECT_TRUE(a().pending_pages.count(9));
  ASSERT_TRUE(a().pending_manifest.has_value());
  EXPECT_EQ(a().pending_manifest->page_ids, (std::vector<uint64_t>{4, 9}));
  EXPECT_EQ(a().pending_manifest->current_page_index, 1u);
  EXPECT_EQ(a().status, SaveStatus::Unsaved);
}

}  // namespace
}  // namespace tavrin::test
