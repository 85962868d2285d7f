/*
 * Checks how PDF pages are rendered in the background and handed to the frame loop. The first
 * tests cover the chain of halved images, the next the client's bookkeeping with no thread behind
 * it, the last the real thread. A frame runs begin_pdf_frame, then a poll for each visible page,
 * perhaps a prefetch, and prune_pdf_requests at the end. A poll queues a job or collects its
 * result; the client tracks keys as pending or ready, and shares the locked job queue with the
 * thread, which answers through a channel.
 */
#include "render/pdf_render.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "model/document.h"
#include "support/pdf_fixtures.h"

namespace tavrin {
namespace {

using namespace std::chrono_literals;

// A name that passes the asset check of the prefetch, unlike the one with a path in it further
// down.
const std::string kAsset = std::string(64, 'a') + ".pdf";

// ---------------------------------------------------------------------------------------------
// build_mip_chain

MipLevel level(uint32_t w, uint32_t h, uint8_t fill = 0) {
  // Four bytes per pixel. Widening w first makes the whole product size_t, so it cannot overflow
  // in 32 bits.
  return MipLevel{std::vector<uint8_t>(size_t{w} * h * 4, fill), w, h};
}

// Each side is halved and rounded down but stays at 1 once there, until both are 1: 5 x 3 gives 2
// x 1 and then 1 x 1. The side that reaches 1 first waits for the other, as in 1 x 4.
TEST(BuildMipChain, HalvesDownToOneByOne) {
  struct Case {
    uint32_t w, h;
    std::vector<std::pair<uint32_t, uint32_t>> sizes;
  } cases[] = {
      {1, 1, {{1, 1}}},
      {3, 1, {{3, 1}, {1, 1}}},
      {2, 2, {{2, 2}, {1, 1}}},
      {5, 3, {{5, 3}, {2, 1}, {1, 1}}},
      {1, 4, {{1, 4}, {1, 2}, {1, 1}}},
      {1978, 2560, {{1978, 2560}, {989, 1280}, {494, 640}, {247, 320}, {123, 160}, {61, 80}, {30, 40},
                    {15, 20}, {7, 10}, {3, 5}, {1, 2}, {1, 1}}},
  };
  for (const Case& c : cases) {
    const std::vector<MipLevel> chain = build_mip_chain(level(c.w, c.h));
    std::vector<std::pair<uint32_t, uint32_t>> sizes;
    for (const MipLevel& l : chain) {
      sizes.emplace_back(l.width, l.height);
      EXPECT_EQ(l.pixels.size(), size_t{l.width} * l.height * 4);
    }
    EXPECT_EQ(sizes, c.sizes) << c.w << "x" << c.h;
  }
}

TEST(BuildMipChain, AveragesTwoByTwoWithRoundingAndRepeatedEdges) {
  // One channel shown; all four carry the same value. (a + b + c + d + 2) / 4 rounded down.
  struct Case {
    const char* name;
    uint32_t w, h;
    std::vector<uint8_t> values;  // level 0, row by row
    uint8_t mean;                 // the single pixel of level 1
  } cases[] = {
      {"plain mean", 2, 2, {0, 1, 2, 3}, 2},          // (6 + 2) / 4
      {"rounds down past .25", 2, 2, {1, 1, 1, 2}, 1},  // (5 + 2) / 4
      {"rounds up from .75", 2, 2, {1, 2, 2, 2}, 2},  // (7 + 2) / 4
      {"bright stays in range", 2, 2, {255, 255, 255, 255}, 255},
      // 3 x 1: columns 0 and 1 of row 0, counted twice because row 1 repeats row 0.
      {"3x1 repeats its row", 3, 1, {10, 20, 90}, 15},  // (10 + 20 + 10 + 20 + 2) / 4
  };
  // Four bright pixels add up to 255 * 4 + 2 = 1022, which needs more than a byte for the sum and
  // still gives 255.
  for (const Case& c : cases) {
    MipLevel l0 = level(c.w, c.h);
    for (size_t i = 0; i < c.values.size(); ++i) {
      for (int ch = 0; ch < 4; ++ch) l0.pixels[i * 4 + ch] = c.values[i];
    }
    const std::vector<MipLevel> chain = build_mip_chain(std::move(l0));
    ASSERT_EQ(chain.size(), 2u) << c.name;
    EXPECT_EQ(chain[1].pixels, std::vector<uint8_t>(4, c.mean)) << c.name;
  }
}

TEST(BuildMipChain, EdgeColumnIsRepeatedForOddWidths) {
  // 5 x 1 -> 2 x 1: pixel 1 averages columns 2 and 3; column 4 is left out.
  MipLevel l0 = level(5, 1);
  // The 255 in the last column would show at once if it leaked into the mean. Just the first
  // channel is filled, so pixel 1 of the next level is read at byte 4.
  const uint8_t values[] = {0, 0, 40, 80, 255};
  for (int i = 0; i < 5; ++i) l0.pixels[i * 4] = values[i];
  const std::vector<MipLevel> chain = build_mip_chain(std::move(l0));
  ASSERT_EQ(chain.size(), 3u);
  EXPECT_EQ(chain[1].pixels[0], 0);
  EXPECT_EQ(chain[1].pixels[4], 60);  // (40 + 80 + 40 + 80 + 2) / 4
}

TEST(BuildMipChain, EmptyLevelIsKeptAlone) {
  // A level without pixels, or with fewer bytes than its size needs (8 where 4 x 4 takes 64),
  // comes back alone. Averaging it would read past the end of its data.
  EXPECT_EQ(build_mip_chain(level(0, 7)).size(), 1u);
  MipLevel short_bytes{std::vector<uint8_t>(8), 4, 4};
  EXPECT_EQ(build_mip_chain(std::move(short_bytes)).size(), 1u);
}

// ---------------------------------------------------------------------------------------------
// Client bookkeeping, against a stand-in for the thread: the queue is never served, and the
// test sends the results itself.

struct StandInClient {
  PdfRenderClient client;
  Sender<PdfRenderResult> results;

  StandInClient() {
    // These are the parts the tests need in place of a started thread: the queue, the flag that
    // says whether it has ended, and a channel whose sending end stays with the test.
    client.queue = std::make_shared<PdfRenderQueue>();
    client.thread_ended = std::make_shared<std::atomic<bool>>(false);
    auto [tx, rx] = make_channel<PdfRenderResult>();
    client.results = std::move(rx);
    results = std::move(tx);
  }

  // A copy of the queue in its own order, taken under the lock. The mutex is not recursive, so
  // this must not be called while the caller holds it.
  std::vector<std::pair<std::string, uint64_t>> jobs() {
    std::lock_guard<std::mutex> lock(client.queue->mutex);
    std::vector<std::pair<std::string, uint64_t>> out;
    for (const PdfRenderJob& job : client.queue->jobs) out.emplace_back(job.key, job.priority);
    return out;
  }

  // The thread takes the job (its key stays pending) and later answers.
  void take(const std::string& key) {
    // client.pending is left alone on purpose: a key that is pending but not queued is how the
    // client knows a page is being rendered.
    std::lock_guard<std::mutex> lock(client.queue->mutex);
    std::erase_if(client.queue->jobs, [&](const PdfRenderJob& j) { return j.key == key; });
  }
  // Sends without looking at the queue, so a result can also be made for a key nobody has asked
  // for yet.
  void answer(const std::string& key) {
    std::vector<MipLevel> levels;
    levels.push_back(level(1, 1, 7));
    ASSERT_TRUE(results.send(PdfRenderResult{key, std::move(levels)}));
  }

  PdfPollKind poll(const std::string& key) { return poll_pdf_renders(client, key, "/x.pdf", 0, 2560).kind; }
};

using Jobs = std::vector<std::pair<std::string, uint64_t>>;

// The first poll of a frame gets priority 0, the next 1, and so on. a#0 asked again at position 2
// keeps its 0, and for c#0 the requests 9, 4, 6 leave 4. A repeated request still returns true.
TEST(PdfRenderClient, SameKeyTwiceIsOneJobWithTheSmallerPriority) {
  StandInClient t;
  begin_pdf_frame(t.client);
  EXPECT_EQ(t.poll("a#0"), PdfPollKind::Pending);
  EXPECT_EQ(t.poll("b#0"), PdfPollKind::Pending);
  EXPECT_EQ(t.poll("a#0"), PdfPollKind::Pending);  // asked again at position 2
  EXPECT_EQ(t.jobs(), (Jobs{{"a#0", 0}, {"b#0", 1}}));

  EXPECT_TRUE(request_pdf_render(t.client, "c#0", "/x.pdf", 0, 2560, 9));
  EXPECT_TRUE(request_pdf_render(t.client, "c#0", "/x.pdf", 0, 2560, 4));
  EXPECT_TRUE(request_pdf_render(t.client, "c#0", "/x.pdf", 0, 2560, 6));
  EXPECT_EQ(t.jobs(), (Jobs{{"a#0", 0}, {"b#0", 1}, {"c#0", 4}}));
}

TEST(PdfRenderClient, KeyBeingRenderedIsNotQueuedAgain) {
  StandInClient t;
  begin_pdf_frame(t.client);
  t.poll("a#0");
  t.take("a#0");
  // The queue is empty now, so the pending set alone keeps the page from being rendered a second
  // time.
  EXPECT_EQ(t.poll("a#0"), PdfPollKind::Pending);
  EXPECT_TRUE(t.jobs().empty());
  t.answer("a#0");
  EXPECT_EQ(t.poll("a#0"), PdfPollKind::Ready);
  EXPECT_TRUE(t.client.pending.empty());
}

// Pruning removes queued jobs that the current frame did not ask for, together with their pending
// entry. Without the latter, a later poll for a#0 would wait for a job that no longer exists.
TEST(PdfRenderClient, JobNotAskedForInTheNextFrameIsDroppedAndQueuedAnewLater) {
  StandInClient t;
  begin_pdf_frame(t.client);
  t.poll("a#0");
  t.poll("b#0");
  prune_pdf_requests(t.client);
  EXPECT_EQ(t.jobs(), (Jobs{{"a#0", 0}, {"b#0", 1}}));

  begin_pdf_frame(t.client);
  t.poll("b#0");
  prune_pdf_requests(t.client);
  EXPECT_EQ(t.jobs(), (Jobs{{"b#0", 0}}));  // re-ranked by this frame's order
  EXPECT_EQ(t.client.pending, (std::unordered_set<std::string>{"b#0"}));

  begin_pdf_frame(t.client);
  t.poll("b#0");
  t.poll("a#0");
  prune_pdf_requests(t.client);
  EXPECT_EQ(t.jobs(), (Jobs{{"b#0", 0}, {"a#0", 1}}));
}

TEST(PdfRenderClient, StrayResultIsDroppedAtTheEndOfTheNextFrame) {
  StandInClient t;
  begin_pdf_frame(t.client);
  t.poll("a#0");
  t.take("a#0");  // rendering now
  prune_pdf_requests(t.client);

  begin_pdf_frame(t.client);  // the page went off screen
  prune_pdf_requests(t.client);
  // Dropping the key here would let the next poll queue a second render of the same page while the
  // first is still running.
  EXPECT_EQ(t.client.pending.count("a#0"), 1u);  // not in the queue, so still on its way

  t.answer("a#0");
  begin_pdf_frame(t.client);
  // A poll collects whatever has arrived, not just its own key. a#0 then sits in ready, and as
  // nobody asks for it in this frame, the prune discards it.
  t.poll("b#0");  // drains the result into `ready`
  EXPECT_EQ(t.client.ready.count("a#0"), 1u);
  EXPECT_TRUE(t.client.pending.count("a#0") == 0);
  prune_pdf_requests(t.client);
  EXPECT_EQ(t.client.ready.count("a#0"), 0u);
}

// The first page has no background, so a prefetch can come just from the page after it.
Document two_pages(std::optional<PdfBackground> next_background) {
  std::vector<Page> pages(2);
  for (Page& p : pages) p.loaded = true;
  pages[1].pdf_background = std::move(next_background);
  return Document::from_pages(std::move(pages), 0, 1, 1);
}

// A prefetched page is not polled, yet the prune at the end of the frame must keep its job;
// prefetch_key marks it for that. Once the page is polled the mark is cleared and the job is
// ranked like the others, here from kPdfPrefetchPriority to 1.
TEST(PdfRenderClient, PrefetchGoesLastAndTakesItsFramePositionOnceVisible) {
  StandInClient t;
  const Document doc = two_pages(PdfBackground{kAsset, 4, 612, 792});
  const std::string key = kAsset + "#4";

  begin_pdf_frame(t.client);
  t.poll("a#0");
  prefetch_pdf_page(t.client, doc, "/nb/assets");
  prune_pdf_requests(t.client);
  EXPECT_EQ(t.client.prefetch_key, key);
  EXPECT_EQ(t.jobs(), (Jobs{{"a#0", 0}, {key, kPdfPrefetchPriority}}));
  {
    std::lock_guard<std::mutex> lock(t.client.queue->mutex);
    // The reference points into the shared queue and is valid just while the lock is held, hence
    // the inner block.
    const PdfRenderJob& job = t.client.queue->jobs[1];
    EXPECT_EQ(job.source, std::filesystem::path("/nb/assets") / kAsset);
    EXPECT_EQ(job.page, 4u);
    EXPECT_EQ(job.target_px, 2560u);
  }

  // Next frame: the prefetched page is on screen, second in line.
  begin_pdf_frame(t.client);
  t.poll("a#0");
  EXPECT_EQ(t.poll(key), PdfPollKind::Pending);
  EXPECT_FALSE(t.client.prefetch_key.has_value());
  prune_pdf_requests(t.client);
  EXPECT_EQ(t.jobs(), (Jobs{{"a#0", 0}, {key, 1}}));
}

TEST(PdfRenderClient, PrefetchOnlyForAValidAssetOnTheNextPage) {
  struct Case {
    const char* name;
    Document doc;
  } cases[] = {
      {"no next page", Document::from_pages(std::vector<Page>(1), 0, 1, 1)},
      {"next page without PDF", two_pages(std::nullopt)},
      {"asset name not valid", two_pages(PdfBackground{"../secret.pdf", 0, 612, 792})},
  };
  for (const Case& c : cases) {
    StandInClient t;
    // An earlier mark shows that a prefetch with nothing to fetch leaves the state untouched. The
    // third name would lead out of the assets directory when joined to it.
    t.client.prefetch_key = "earlier#1";
    begin_pdf_frame(t.client);
    prefetch_pdf_page(t.client, c.doc, "/nb/assets");
    EXPECT_EQ(t.client.prefetch_key, "earlier#1") << c.name;
    EXPECT_TRUE(t.jobs().empty()) << c.name;
  }
}

TEST(PdfRenderClient, PrefetchOfAFinishedPageAsksNothing) {
  StandInClient t;
  const Document doc = two_pages(PdfBackground{kAsset, 0, 612, 792});
  const std::string key = kAsset + "#0";
  // The result is still in the channel when the frame begins. It has to be taken out before the
  // prefetch decides, or the finished page would be queued once more.
  t.answer(key);
  begin_pdf_frame(t.client);
  prefetch_pdf_page(t.client, doc, "/nb/assets");
  prune_pdf_requests(t.client);
  EXPECT_TRUE(t.jobs().empty());
  EXPECT_EQ(t.client.ready.count(key), 1u);  // kept for the frame that shows it
}

TEST(PdfRenderClient, EndedThreadFailsEveryRequest) {
  StandInClient t;
  // With the thread gone nobody would answer, so the poll fails at once and leaves no pending key
  // that would wait forever.
  t.client.thread_ended->store(true);
  const PdfPoll poll = poll_pdf_renders(t.client, "a#0", "/x.pdf", 0, 2560);
  EXPECT_EQ(poll.kind, PdfPollKind::Failed);
  EXPECT_EQ(poll.message, "PDF-Render-Thread beendet");
  EXPECT_TRUE(t.client.pending.empty());

  // A client that start_pdf_renderer has not filled in must fail in the same way.
  PdfRenderClient never_started;
  EXPECT_EQ(poll_pdf_renders(never_started, "a#0", "/x.pdf", 0, 2560).kind, PdfPollKind::Failed);
}

// ---------------------------------------------------------------------------------------------
// The real thread.

// Counts the thread's redraw requests; a test may hold the thread inside one.
struct RedrawProbe {
  // Guards requests and hold. Both are signalled through the one condition variable, so each
  // waiter checks its own condition again after waking.
  std::mutex mutex;
  std::condition_variable changed;
  int requests = 0;
  bool hold = false;

  PdfRedrawRequest request() {
    return [this] {
      std::unique_lock<std::mutex> lock(mutex);
      // The count goes up before the thread may block, so the test can see that it is inside the
      // request. Waiting gives the mutex back, which lets count and release run meanwhile.
      ++requests;
      changed.notify_all();
      changed.wait(lock, [this] { return !hold; });
    };
  }
  int count() {
    std::lock_guard<std::mutex> lock(mutex);
    return requests;
  }
  bool wait_for(int count) {
    std::unique_lock<std::mutex> lock(mutex);
    // A redraw that came before the wait already satisfies the condition and is not missed. After
    // 20 seconds the answer is false, so a silent thread cannot hang the test.
    return changed.wait_for(lock, 20s, [&] { return requests >= count; });
  }
  void release() {
    std::lock_guard<std::mutex> lock(mutex);
    hold = false;
    changed.notify_all();
  }
};

// Asks for the page once a frame until it is no longer pending; a frame follows each redraw.
PdfPoll poll_until_done(PdfRenderClient& client, RedrawProbe& probe, const std::string& key,
                        const std::filesystem::path& source, uint64_t page, uint32_t target) {
  PdfPoll poll;
  for (int frame = 0; frame < 100; ++frame) {
    // Read before the poll: a redraw that arrives between poll and wait has then raised the count
    // to seen + 1, and the wait returns at once. Read afterwards, it would be taken as old and the
    // full timeout would pass.
    const int seen = probe.count();
    begin_pdf_frame(client);
    poll = poll_pdf_renders(client, key, source, page, target);
    prune_pdf_requests(client);
    if (poll.kind != PdfPollKind::Pending) break;
    // The result is ignored; after a timeout the next frame asks again, and after 100 frames the
    // caller gets Pending back.
    probe.wait_for(seen + 1);
  }
  return poll;
}

TEST(PdfRenderThread, RendersPagesAndOpensTheFileAgainAfterAFailedPage) {
  test::TempDir dir;
  const std::filesystem::path pdf = dir / "doc.pdf";
  test::write_file(pdf, test::cairo_pdf({{612, 792}, {612, 792}, {612, 792}}));
  auto probe = std::make_shared<RedrawProbe>();
  auto started = start_pdf_renderer(probe->request());
  ASSERT_TRUE(started) << started.error();
  PdfRenderClient client = std::move(started).value();
  EXPECT_TRUE(pdf_renderer_running(client));

  PdfPoll page = poll_until_done(client, *probe, "doc#0", pdf, 0, 2560);
  ASSERT_EQ(page.kind, PdfPollKind::Ready) << page.message;
  // 2560 is the longer side: 612 * 2560 / 792 = 1978.2, so the page is 1978 wide.
  EXPECT_EQ(page.levels.front().width, 1978u);
  EXPECT_EQ(page.levels.front().height, 2560u);
  EXPECT_EQ(page.levels.back().width, 1u);

  // The file changes; the thread keeps the document it opened, so it still renders the old one.
  test::write_file(pdf, test::cairo_pdf({{10, 10}}));
  // The new file has a single page, so page index 1 can be rendered just from the document opened
  // earlier.
  page = poll_until_done(client, *probe, "doc#1@256", pdf, 1, 256);
  ASSERT_EQ(page.kind, PdfPollKind::Ready) << page.message;
  EXPECT_EQ(page.levels.front().height, 256u);

  page = poll_until_done(client, *probe, "doc#5", pdf, 5, 2560);
  EXPECT_EQ(page.kind, PdfPollKind::Failed);
  // The message counts pages from 1, so index 5 is page 6.
  EXPECT_EQ(page.message, "Seite 6 fehlt im PDF");

  // After the failure the file is opened again: now it is the 10 x 10 page.
  page = poll_until_done(client, *probe, "doc#0", pdf, 0, 2560);
  ASSERT_EQ(page.kind, PdfPollKind::Ready) << page.message;
  // 10 points become 160 pixels, a factor of 16, and not the 2560 asked for: small pages are not
  // enlarged without limit.
  EXPECT_EQ(page.levels.front().width, 160u);
  EXPECT_TRUE(client.pending.empty());
}

TEST(PdfRenderThread, UnreadableFileFailsToOpen) {
  test::TempDir dir;
  test::write_file(dir / "junk.pdf", "not a pdf");
  auto probe = std::make_shared<RedrawProbe>();
  auto started = start_pdf_renderer(probe->request());
  ASSERT_TRUE(started);
  PdfRenderClient client = std::move(started).value();
  // One client serves both names, so the thread has to survive the first failure to answer for the
  // second.
  for (const char* name : {"junk.pdf", "missing.pdf"}) {
    const PdfPoll poll = poll_until_done(client, *probe, name, dir / name, 0, 2560);
    EXPECT_EQ(poll.kind, PdfPollKind::Failed) << name;
    EXPECT_EQ(poll.message, "PDF kann nicht geöffnet werden") << name;
  }
}

TEST(PdfRenderThread, DroppingTheClientDoesNotWaitForTheThread) {
  test::TempDir dir;
  const std::filesystem::path pdf = dir / "doc.pdf";
  test::write_file(pdf, test::cairo_pdf({{612, 792}}));
  auto probe = std::make_shared<RedrawProbe>();
  probe->hold = true;  // the thread stays inside its first redraw request until released
  // The probe outlives the detached thread: the request holds a reference.
  PdfRedrawRequest held = [probe, inner = probe->request()] { inner(); };
  auto started = start_pdf_renderer(std::move(held));
  ASSERT_TRUE(started);
  PdfRenderClient client = std::move(started).value();
  // The flag is shared, and this copy keeps it readable after the client has been dropped.
  const std::shared_ptr<std::atomic<bool>> ended = client.thread_ended;

  begin_pdf_frame(client);
  EXPECT_EQ(poll_pdf_renders(client, "doc#0", pdf, 0, 64).kind, PdfPollKind::Pending);
  // Past this point the thread is stuck in the redraw request and cannot notice `stop` until the
  // probe lets it go.
  ASSERT_TRUE(probe->wait_for(1));  // the thread is busy

  const auto before = std::chrono::steady_clock::now();
  // Joining the thread here would block for good, because the release comes later in this same
  // test.
  drop_pdf_render_client(client);
  EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);
  // Still false, so the drop did return while the thread was running.
  EXPECT_FALSE(ended->load());
  EXPECT_FALSE(pdf_renderer_running(client));

  probe->release();  // the thread looks at the queue again, finds `stop` and ends
  // Polls for at most 400 * 10 ms, about 4 seconds, as a detached thread cannot be joined.
  for (int i = 0; i < 400 && !ended->load(); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(ended->load());
}

}  // namespace
}  // namespace tavrin
