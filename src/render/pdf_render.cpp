/*
 * Runs PDF page renders on one background thread and hands each outcome back to the client that
 * asked. A poll or prefetch puts a job into the mutex-guarded queue; the worker takes it, opens or
 * reuses the document, renders, builds the mip levels and sends them over a channel, from which
 * the client drains them into `ready` for a later poll. Only `jobs` and `stop` are shared under
 * the lock; `requested`, `pending` and `ready` belong to the client's side and are used without
 * one. Pruning relies on the keys collected since begin_pdf_frame, so it has to come after the
 * frame's polls.
 */
#include "render/pdf_render.h"

#include <pthread.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <system_error>
#include <utility>

#include "base/worker_stop.h"
#include "storage/assets.h"
#include "model/document.h"
#include "i18n/i18n.h"
#include "render/page_render_data.h"
#include "storage/read_file.h"

namespace tavrin {
namespace {


// What the render thread owns besides the shared queue.
struct WorkerState {
  Sender<PdfRenderResult> results;
  std::shared_ptr<PdfRenderQueue> queue;
  PdfRedrawRequest redraw;
  // Shared with the client, so the worker can still set it after a dropped client has released its
  // own pointer.
  std::shared_ptr<std::atomic<bool>> ended;
  // The last opened document and the path it came from; none after a failure.
  std::optional<PdfDocument> cached;
  // Means something only while `cached` holds a document; the two are set and cleared together.
  std::filesystem::path cached_path;
};

// Waits for a job and takes the one with the smallest priority (the front-most among equals);
// none once `stop` is set.
std::optional<PdfRenderJob> take_job(PdfRenderQueue& queue) {
  std::unique_lock<std::mutex> lock(queue.mutex);
  for (;;) {
    // Checked before the jobs, so a stop abandons whatever is still queued.
    if (queue.stop) return std::nullopt;
    if (!queue.jobs.empty()) break;
    // The loop tests both conditions again after each wake-up, because a condition variable may
    // wake without a notification.
    queue.wake.wait(lock);
  }
  size_t best = 0;
  for (size_t i = 1; i < queue.jobs.size(); ++i) {
    if (queue.jobs[i].priority < queue.jobs[best].priority) best = i;
  }
  PdfRenderJob job = std::move(queue.jobs[best]);
  // Fills the gap with the last job instead of shifting the rest: taking slot 0 of three moves
  // slot 2 there. The test avoids moving a job onto itself. Queue order is therefore not arrival
  // order.
  if (best + 1 != queue.jobs.size()) queue.jobs[best] = std::move(queue.jobs.back());
  queue.jobs.pop_back();
  return job;
}

// The document of the job's file: the cached one, or the file read and opened anew. On failure
// the reason goes to standard error and the cache stays empty.
const PdfDocument* job_document(WorkerState& st, const std::filesystem::path& source) {
  // Consecutive pages of one file skip reading and parsing. The pointer returned here is valid
  // only until `cached` is next reset or replaced.
  if (st.cached && st.cached_path == source) return &*st.cached;
  st.cached.reset();
  st.cached_path.clear();
  std::string reason;
  try {
    auto bytes = read_file_bytes(source);
    if (!bytes) {
      reason = bytes.error().display();
    } else {
      auto opened = open_pdf(*bytes);
      if (opened) {
        st.cached.emplace(std::move(opened).value());
        st.cached_path = source;
        return &*st.cached;
      }
      reason = opened.error();
    }
  } catch (...) {
    // Assigning the path can throw after the document was stored; this keeps a document from
    // staying behind under the wrong path.
    st.cached.reset();
    reason = pdf_internal_error();
  }
  std::fprintf(stderr, "[PDF] '%s': %s\n", source.c_str(), reason.c_str());
  return nullptr;
}

// Turns a failure to open or render into an error outcome, so the key still gets its answer and
// the thread goes on to the next job.
PdfRenderOutcome render_job(WorkerState& st, const PdfRenderJob& job) {
  const PdfDocument* doc = job_document(st, job.source);
  if (doc == nullptr) return make_error(std::string(tr("PDF kann nicht geöffnet werden")));
  try {
    auto image = render_pdf_page_fit(*doc, job.page, job.target_px);
    // The levels are averaged here, on the worker, so the client receives them finished.
    if (image) return build_mip_chain(std::move(image).value());
    // The document may be in a bad state after a failed page: open the file again next time.
    st.cached.reset();
    st.cached_path.clear();
    return make_error(std::move(image).error());
  } catch (...) {
    st.cached.reset();
    st.cached_path.clear();
    return make_error(pdf_internal_error());
  }
}

void pdf_render_worker(WorkerState st) {
  pthread_setname_np(pthread_self(), "pdf-render");
  try {
    for (;;) {
      std::optional<PdfRenderJob> job = take_job(*st.queue);
      if (!job) break;
      PdfRenderOutcome outcome = render_job(st, *job);
      if (!st.results.send(PdfRenderResult{std::move(job->key), std::move(outcome)})) break;
      // Comes after the send, so that the frame it triggers can find the result in the channel.
      if (st.redraw) st.redraw();
    }
  } catch (...) {
    // Nothing may escape a thread; the client sees the thread as ended.
  }
  st.cached.reset();
  // The release store pairs with the acquire load in pdf_renderer_running. It also runs after an
  // exception, so that later requests fail instead of waiting for an answer.
  st.ended->store(true, std::memory_order_release);
}

bool contains(const std::vector<std::string>& keys, const std::string& key) {
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

}  // namespace

// The old worker has to be detached first: assigning to a std::thread that is still joinable calls
// std::terminate.
PdfRenderClient& PdfRenderClient::operator=(PdfRenderClient&& other) noexcept {
  if (this != &other) {
    drop_pdf_render_client(*this);
    results = std::move(other.results);
    requested = std::move(other.requested);
    prefetch_key = std::move(other.prefetch_key);
    queue = std::move(other.queue);
    thread = std::move(other.thread);
    thread_ended = std::move(other.thread_ended);
    pending = std::move(other.pending);
    ready = std::move(other.ready);
  }
  return *this;
}

PdfRenderClient::~PdfRenderClient() { drop_pdf_render_client(*this); }

Result<PdfRenderClient, std::string> start_pdf_renderer(PdfRedrawRequest redraw) {
  PdfRenderClient client;
  client.queue = std::make_shared<PdfRenderQueue>();
  client.thread_ended = std::make_shared<std::atomic<bool>>(false);
  auto [tx, rx] = make_channel<PdfRenderResult>();
  client.results = std::move(rx);
  WorkerState st;
  st.results = std::move(tx);
  // Client and worker share ownership of the queue, since the detached worker may outlive the
  // client.
  st.queue = client.queue;
  st.redraw = std::move(redraw);
  st.ended = client.thread_ended;
  try {
    client.thread = std::thread(pdf_render_worker, std::move(st));
  } catch (const std::system_error& e) {
    // No worker exists, so the client destroyed on return has no queue to signal.
    client.queue.reset();
    return make_error(std::string("PDF-Render-Thread konnte nicht gestartet werden: ") + e.code().message());
  }
  return client;
}

bool pdf_renderer_running(const PdfRenderClient& client) {
  return client.queue && client.thread_ended && !client.thread_ended->load(std::memory_order_acquire);
}

PdfPoll poll_pdf_renders(PdfRenderClient& client, const std::string& key, const std::filesystem::path& source,
                         uint64_t page, uint32_t target_px) {
  drain_pdf_results(client);
  // The page is now wanted on screen, so it is ranked by its position in `requested` and no longer
  // as a prefetch.
  if (client.prefetch_key == key) client.prefetch_key.reset();
  if (auto it = client.ready.find(key); it != client.ready.end()) {
    PdfRenderOutcome outcome = std::move(it->second);
    // A result is handed out once. Polling the same key again queues a new render, so the caller
    // has to keep the levels.
    client.ready.erase(it);
    PdfPoll poll;
    if (outcome) {
      poll.kind = PdfPollKind::Ready;
      poll.levels = std::move(outcome).value();
    } else {
      poll.kind = PdfPollKind::Failed;
      poll.message = std::move(outcome).error();
    }
    return poll;
  }
  // Taken before the push: the frame's first outstanding page gets 0, the second 1.
  const uint64_t priority = client.requested.size();
  client.requested.push_back(key);
  if (request_pdf_render(client, key, source, page, target_px, priority)) return PdfPoll{};
  PdfPoll failed;
  failed.kind = PdfPollKind::Failed;
  failed.message = std::string(tr("PDF-Render-Thread beendet"));
  return failed;
}

bool request_pdf_render(PdfRenderClient& client, const std::string& key, const std::filesystem::path& source,
                        uint64_t page, uint32_t target_px, uint64_t priority) {
  if (!pdf_renderer_running(client)) {
    // An ended thread will not answer, so the key must not go on counting as under way.
    client.pending.erase(key);
    return false;
  }
  PdfRenderQueue& queue = *client.queue;
  {
    // The search and the `pending` test need the same lock; otherwise the worker could take the
    // job between them.
    std::lock_guard<std::mutex> lock(queue.mutex);
    auto job = std::find_if(queue.jobs.begin(), queue.jobs.end(), [&](const PdfRenderJob& j) { return j.key == key; });
    // Taken by the thread already: its result is on the way.
    if (job == queue.jobs.end() && client.pending.count(key) != 0) return true;
    client.pending.insert(key);
    if (job != queue.jobs.end()) {
      // Only ever raises the urgency: a prefetch queued with the maximum value and then polled
      // first in a frame drops to 0, while a later prefetch request leaves it at 0.
      job->priority = std::min(job->priority, priority);
    } else {
      queue.jobs.push_back(PdfRenderJob{key, source, page, priority, target_px});
    }
  }
  queue.wake.notify_one();
  return true;
}

void drain_pdf_results(PdfRenderClient& client) {
  std::optional<PdfRenderResult> message;
  while (client.results.try_recv(message) == TryRecv::Message) {
    // From here on the key lives in `ready` instead of `pending`.
    client.pending.erase(message->key);
    client.ready.insert_or_assign(std::move(message->key), std::move(message->outcome));
  }
}

// Restarts the priorities at 0; `pending` and `ready` carry over from earlier frames.
void begin_pdf_frame(PdfRenderClient& client) { client.requested.clear(); }

void prefetch_pdf_page(PdfRenderClient& client, const Document& doc, const std::filesystem::path& assets_dir) {
  const size_t next = doc.current + 1;
  // On the last page there is nothing to fetch: with 3 pages and `current` 2, `next` is 3.
  if (next >= doc.pages.size()) return;
  const std::optional<PdfBackground>& background = doc.pages[next].pdf_background;
  if (!background || !is_asset_file_name(background->asset)) return;
  std::string key = pdf_page_key(*background);
  drain_pdf_results(client);
  // Set before the `ready` test, because prune_pdf_requests keeps an already finished prefetch
  // only while this key names it.
  client.prefetch_key = key;
  if (client.ready.count(key) != 0) return;
  (void)request_pdf_render(client, key, assets_dir / background->asset, background->page, kPdfPageTargetPx,
                           kPdfPrefetchPriority);
}

void prune_pdf_requests(PdfRenderClient& client) {
  std::vector<std::string> dropped;
  if (client.queue) {
    std::lock_guard<std::mutex> lock(client.queue->mutex);
    std::vector<PdfRenderJob>& jobs = client.queue->jobs;
    size_t kept = 0;
    for (size_t i = 0; i < jobs.size(); ++i) {
      PdfRenderJob& job = jobs[i];
      auto first = std::find(client.requested.begin(), client.requested.end(), job.key);
      if (first != client.requested.end()) {
        // A key polled twice in a frame takes its first, more urgent position.
        job.priority = static_cast<uint64_t>(first - client.requested.begin());
      } else if (client.prefetch_key == job.key) {
        job.priority = kPdfPrefetchPriority;
      } else {
        dropped.push_back(std::move(job.key));
        continue;
      }
      // Compacts in place: with A, B, C queued and B dropped, C moves to slot 1 and the resize
      // cuts the list to two.
      if (kept != i) jobs[kept] = std::move(job);
      ++kept;
    }
    jobs.resize(kept);
  }
  // Without this, request_pdf_render would take a dropped key for one being rendered and never
  // queue it again. A job the worker has already taken is not in the queue, so its key stays
  // pending.
  for (const std::string& key : dropped) client.pending.erase(key);
  // Also discards results of renders that were under way when their page stopped being wanted.
  for (auto it = client.ready.begin(); it != client.ready.end();) {
    if (contains(client.requested, it->first) || client.prefetch_key == it->first) {
      ++it;
    } else {
      it = client.ready.erase(it);
    }
  }
}

std::vector<MipLevel> build_mip_chain(MipLevel level0) {
  std::vector<MipLevel> levels;
  levels.push_back(std::move(level0));
  const MipLevel& first = levels.front();
  // A level without pixels, or whose bytes do not match its size, has nothing to average.
  if (first.width == 0 || first.height == 0 ||
      first.pixels.size() != static_cast<size_t>(first.width) * first.height * 4) {
    return levels;
  }
  // Goes on until both sides are 1, halving downwards: 5 x 3 gives 2 x 1, then 1 x 1.
  while (levels.back().width >= 2 || levels.back().height >= 2) {
    // This reference and `src` hold only until the push_back below, which may move the vector's
    // elements.
    const MipLevel& prev = levels.back();
    const uint32_t w = prev.width;
    const uint32_t h = prev.height;
    MipLevel next;
    next.width = std::max<uint32_t>(w / 2, 1);
    next.height = std::max<uint32_t>(h / 2, 1);
    next.pixels.resize(static_cast<size_t>(next.width) * next.height * 4);
    const uint8_t* src = prev.pixels.data();
    uint8_t* out = next.pixels.data();
    for (uint32_t y = 0; y < next.height; ++y) {
      const size_t row0 = static_cast<size_t>(std::min(2 * y, h - 1)) * w;
      // The clamp matters when the height is 1: both rows are then row 0. From height 2 up, 2y + 1
      // stays within h - 1. Columns work the same way.
      const size_t row1 = static_cast<size_t>(std::min(2 * y + 1, h - 1)) * w;
      for (uint32_t x = 0; x < next.width; ++x) {
        const size_t col0 = std::min(2 * x, w - 1);
        const size_t col1 = std::min(2 * x + 1, w - 1);
        const uint8_t* a = src + (row0 + col0) * 4;
        const uint8_t* b = src + (row0 + col1) * 4;
        const uint8_t* c = src + (row1 + col0) * 4;
        const uint8_t* d = src + (row1 + col1) * 4;
        // Adding 2 rounds to nearest: 10, 11, 11, 11 sum to 43, and 45 / 4 gives 11. Four times
        // 255 gives 1022 / 4 = 255, so the byte cannot overflow.
        for (int ch = 0; ch < 4; ++ch) {
          *out++ = static_cast<uint8_t>((unsigned{a[ch]} + b[ch] + c[ch] + d[ch] + 2) / 4);
        }
      }
    }
    levels.push_back(std::move(next));
  }
  return levels;
}

void drop_pdf_render_client(PdfRenderClient& client) {
  // Needs the queue and the thread handle, so it precedes the resets; the worker keeps its own
  // references to the queue and the flag.
  stop_and_detach_worker(client.queue, client.thread);
  client.results = Receiver<PdfRenderResult>();
  client.requested.clear();
  client.prefetch_key.reset();
  client.pending.clear();
  client.ready.clear();
  client.queue.reset();
  client.thread_ended.reset();
}

}  // namespace tavrin
