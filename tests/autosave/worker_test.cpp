// The worker alone, on its two channels: order of jobs, answers, flush replies, the end, and
// saves that fail or throw.
#include <gtest/gtest.h>

#include "autosave/fakes.h"
#include "autosave/worker.h"
#include "i18n/i18n.h"

namespace tavrin::test {
namespace {

// The test keeps the outer ends of both channels, the request sender and the result receiver; the
// other two ends move into the worker. worker stays the last member because its initialiser uses
// store and moves out of both pairs. store is shared, so a test can set up failures and read back
// the calls.
struct WorkerTest : ::testing::Test {
  std::shared_ptr<FakeStore> store = std::make_shared<FakeStore>();
  std::pair<Sender<AutosaveRequest>, Receiver<AutosaveRequest>> requests = make_channel<AutosaveRequest>();
  std::pair<Sender<AutosaveResult>, Receiver<AutosaveResult>> results = make_channel<AutosaveResult>();
  AutosaveWorker worker = spawn_autosave_worker(std::move(requests.second), std::move(results.first), store);

  ~WorkerTest() override {
    // This has to come before the join, as a worker still waiting for requests would never return.
    requests.first = Sender<AutosaveRequest>();  // closing the channel ends the worker
    // A test that has already joined the worker leaves the thread not joinable, and a second join
    // would throw.
    if (worker.thread.joinable()) worker.thread.join();
  }

  void send_page(uint64_t id) {
    PageData p;
    p.id = id;
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_TRUE(requests.first.send(AutosaveRequest{AutosaveRequest::SavePage{"/nb", p}}));
  }
  void send_manifest() {
    ASSERT_TRUE(requests.first.send(AutosaveRequest{AutosaveRequest::SaveManifest{"/nb", std::make_shared<const NotebookManifest>(manifest_titled("m"))}}));
  }
  // Blocks until the worker answers or its sender is gone. In the second case the expectation
  // fails and an empty Manifest result stands in, so the caller has something to inspect.
  AutosaveResult next_result() {
    std::optional<AutosaveResult> r = results.second.recv();
    EXPECT_TRUE(r.has_value());
    return r ? std::move(*r) : AutosaveResult{AutosaveResult::Manifest{}};
  }
};

// The error text of a page result, "" for a success.
std::string page_outcome(const AutosaveResult& r, uint64_t id) {
  const auto* page = std::get_if<AutosaveResult::Page>(&r.v);
  EXPECT_NE(page, nullptr);
  // "?" matches none of the expected texts, so a result of the wrong kind also fails the caller's
  // comparison.
  if (!page) return "?";
  EXPECT_EQ(page->id, id);
  if (!page->error) return "";
  EXPECT_EQ(page->error->snapshot.id, id) << "the snapshot comes back";
  return page->error->message;
}

std::string manifest_outcome(const AutosaveResult& r) {
  const auto* m = std::get_if<AutosaveResult::Manifest>(&r.v);
  EXPECT_NE(m, nullptr);
  if (!m) return "?";
  if (!m->error) return "";
  EXPECT_EQ(m->error->snapshot.title, "m");
  return m->error->message;
}

TEST_F(WorkerTest, AnswersEveryJobInOrder) {
  // The failures are set before the first send, since the worker may take a job as soon as it is
  // queued.
  store->fail_page(4, 1);
  store->throw_on_page(5);
  send_page(3);
  send_page(4);
  send_page(5);
  send_page(6);
  send_manifest();
  EXPECT_EQ(page_outcome(next_result(), 3), "");
  EXPECT_EQ(page_outcome(next_result(), 4), kNoAccessText);
  EXPECT_EQ(page_outcome(next_result(), 5), "Worker panic beim Speichern der Seite");
  EXPECT_EQ(page_outcome(next_result(), 6), "") << "the job after a throwing one is served";
  EXPECT_EQ(manifest_outcome(next_result()), "");
  // Read after the last answer, when all five jobs have been through the store; the failed and the
  // throwing page are listed too.
  EXPECT_EQ(store->calls(), (std::vector<std::string>{"page 3", "page 4", "page 5", "page 6", "manifest"}));
}

TEST_F(WorkerTest, AThrowingManifestSaveIsReportedInTheLanguageOfTheMoment) {
  store->throw_on_manifest();
  set_ui_is_english(true);
  send_manifest();
  EXPECT_EQ(manifest_outcome(next_result()), "Worker panic while saving the manifest");
  // The language changes only after the first answer has arrived, so the first message cannot be
  // built in the second language.
  set_ui_is_english(false);
  send_manifest();
  EXPECT_EQ(manifest_outcome(next_result()), "Worker panic beim Speichern des Manifests");
}

TEST_F(WorkerTest, FlushIsAnsweredAfterTheEarlierJobs) {
  send_page(3);
  auto [tx, rx] = make_channel<Unit>();
  // tx moves into the request, so no reply sender stays with the test; otherwise the last recv
  // below would block instead of ending.
  ASSERT_TRUE(requests.first.send(AutosaveRequest{AutosaveRequest::Flush{std::move(tx)}}));
  EXPECT_TRUE(rx.recv().has_value());
  std::optional<AutosaveResult> r;
  // try_recv does not wait, so a message here shows that the page's result was queued before the
  // flush reply.
  EXPECT_EQ(results.second.try_recv(r), TryRecv::Message) << "the job's answer is already there";
  EXPECT_FALSE(rx.recv().has_value()) << "one reply, then the reply channel is closed";
}

TEST_F(WorkerTest, StopEndsTheWorkerAndLaterJobsAreDropped) {
  ASSERT_TRUE(requests.first.send(AutosaveRequest{AutosaveRequest::Stop{}}));
  // Joining first settles the checks below: the worker's channel ends are gone by then. The
  // fixture's destructor then skips its own join.
  worker.thread.join();
  EXPECT_TRUE(worker.has_finished());
  EXPECT_FALSE(requests.first.send(AutosaveRequest{AutosaveRequest::Stop{}}));
  std::optional<AutosaveResult> r;
  // Disconnected rather than Empty means that Stop left no result behind and that the result
  // sender is gone.
  EXPECT_EQ(results.second.try_recv(r), TryRecv::Disconnected);
}

TEST_F(WorkerTest, GoesOnWhenNobodyReadsTheResults) {
  // Drops the only result receiver, so the worker can no longer deliver its answers. The flush
  // reply then tells the test that both pages have been handled.
  results.second = Receiver<AutosaveResult>();
  send_page(3);
  send_page(4);
  auto [tx, rx] = make_channel<Unit>();
  ASSERT_TRUE(requests.first.send(AutosaveRequest{AutosaveRequest::Flush{std::move(tx)}}));
  EXPECT_TRUE(rx.recv().has_value());
  EXPECT_EQ(store->pages().size(), 2u);
}

}  // namespace
}  // namespace tavrin::test
