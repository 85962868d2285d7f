/*
 * Decodes pictures on one background thread, oldest request first, and keeps the outcomes until
 * the client polls for them. A poll drains the result channel, then either hands out a finished
 * outcome or queues the key, unless that key is already under way. The mutex guards only the
 * queue; `requested`, `pending` and `ready` are used on the client's side alone. Each frame begins
 * by clearing `requested`, polls the pictures it needs and then prunes, which discards queued jobs
 * and finished outcomes that were not polled for.
 */
#include "render/picture_decode.h"

#include <pthread.h>

#include <algorithm>
#include <exception>
#include <optional>
#include <system_error>
#include <utility>

#include "base/worker_stop.h"
#include "i18n/i18n.h"

namespace tavrin {
namespace {

// What the thread owns besides the shared queue.
struct WorkerState {
  Sender<PictureDecodeResult> results;
  std::shared_ptr<PictureDecodeQueue> queue;
  // Supplied by whoever starts the decoder and called on the worker thread.
  PictureDecodeFn decode;
  PictureRedrawRequest redraw;
  std::shared_ptr<std::atomic<bool>> ended;
};

// Waits for a job and takes the oldest; none once `stop` is set.
std::optional<PictureDecodeJob> take_job(PictureDecodeQueue& queue) {
  std::unique_lock<std::mutex> lock(queue.mutex);
  // The predicate covers both a notification sent before the wait began and a wake-up without one.
  queue.wake.wait(lock, [&] { return queue.stop || !queue.jobs.empty(); });
  // Stop wins over waiting jobs, which are left undone.
  if (queue.stop) return std::nullopt;
  PictureDecodeJob job = std::move(queue.jobs.front());
  queue.jobs.pop_front();
  return job;
}

// Exceptions derived from std::exception become a failed outcome for this key; anything else
// reaches the worker's outer catch and ends the thread.
PictureDecodeOutcome decode_job(const WorkerState& st, const PictureDecodeJob& job) {
  try {
    return st.decode(job.source);
  } catch (const std::exception& e) {
    // Out of memory while scaling, for one: this picture fails, the thread goes on.
    return make_error(format_named(tr("Bild kann nicht gelesen werden: {msg}"), {NamedArg("msg", e.what())}));
  }
}

void picture_decode_worker(WorkerState st) {
  pthread_setname_np(pthread_self(), "picture-decode");
  try {
    for (;;) {
      std::optional<PictureDecodeJob> job = take_job(*st.queue);
      if (!job) break;
      PictureDecodeOutcome outcome = decode_job(st, *job);
      // The result has to be in the channel before the redraw is asked for, or the new frame could
      // miss it.
      if (!st.results.send(PictureDecodeResult{std::move(job->key), std::move(outcome)})) break;
      if (st.redraw) st.redraw();
    }
  } catch (...) {
    // Nothing may escape a thread; the client sees the thread as ended.
  }
  // Reached on every way out of the loop; the release store pairs with the acquire load in
  // picture_decoder_running.
  st.ended->store(true, std::memory_order_release);
}

bool request_picture_decode(PictureDecodeClient& client, const std::string& key, const std::filesystem::path& source) {
  if (!picture_decoder_running(client)) {
    client.pending.erase(key);
    return false;
  }
  // Queued or being decoded: its result is on the way.
  if (client.pending.contains(key)) return true;
  {
    std::lock_guard<std::mutex> lock(client.queue->mutex);
    client.queue->jobs.push_back(PictureDecodeJob{key, source});
  }
  // The worker may finish before this insert, but that does no harm: the key is erased only when
  // the client drains the channel, which happens after this call.
  client.pending.insert(key);
  client.queue->wake.notify_one();
  return true;
}

}  // namespace

// Drops the old worker first, because assigning to a joinable std::thread calls std::terminate.
PictureDecodeClient& PictureDecodeClient::operator=(PictureDecodeClient&& other) noexcept {
  if (this != &other) {
    drop_picture_decode_client(*this);
    results = std::move(other.results);
    requested = std::move(other.requested);
    queue = std::move(other.queue);
    thread = std::move(other.thread);
    thread_ended = std::move(other.thread_ended);
    pending = std::move(other.pending);
    ready = std::move(other.ready);
  }
  return *this;
}

PictureDecodeClient::~PictureDecodeClient() { drop_picture_decode_client(*this); }

Result<PictureDecodeClient, std::string> start_picture_decoder(PictureDecodeFn decode, PictureRedrawRequest redraw) {
  PictureDecodeClient client;
  client.queue = std::make_shared<PictureDecodeQueue>();
  client.thread_ended = std::make_shared<std::atomic<bool>>(false);
  auto [tx, rx] = make_channel<PictureDecodeResult>();
  client.results = std::move(rx);
  WorkerState st;
  st.results = std::move(tx);
  // Shared ownership keeps the queue alive for a detached worker after the client is gone.
  st.queue = client.queue;
  st.decode = std::move(decode);
  st.redraw = std::move(redraw);
  st.ended = client.thread_ended;
  try {
    client.thread = std::thread(picture_decode_worker, std::move(st));
  } catch (const std::system_error& e) {
    client.queue.reset();
    return make_error(format_named(tr("Bilder-Thread konnte nicht gestartet werden: {e}"),
                                   {NamedArg("e", e.code().message())}));
  }
  return client;
}

bool picture_decoder_running(const PictureDecodeClient& client) {
  return client.queue && client.thread_ended && !client.thread_ended->load(std::memory_order_acquire);
}

PicturePoll poll_picture_decode(PictureDecodeClient& client, const std::string& key,
                                const std::filesystem::path& source) {
  drain_picture_results(client);
  // Recorded before the lookup, so the key counts as wanted in this frame whatever the poll
  // returns. The order of keys does not matter here, as jobs run in arrival order.
  client.requested.insert(key);
  if (auto it = client.ready.find(key); it != client.ready.end()) {
    PictureDecodeOutcome outcome = std::move(it->second);
    // The outcome leaves the client; another poll for this key starts a new decode.
    client.ready.erase(it);
    PicturePoll poll;
    if (outcome) {
      poll.kind = PicturePollKind::Ready;
      poll.levels = std::move(outcome).value();
    } else {
      poll.kind = PicturePollKind::Failed;
      poll.message = std::move(outcome).error();
    }
    return poll;
  }
  if (request_picture_decode(client, key, source)) return PicturePoll{};
  PicturePoll failed;
  failed.kind = PicturePollKind::Failed;
  failed.message = std::string(tr("Bilder-Thread beendet"));
  return failed;
}

// True from the request until a poll takes the outcome. It does not drain the channel, so it
// reflects the state at the last drain.
bool picture_awaited(const PictureDecodeClient& client, const std::string& key) {
  return client.pending.contains(key) || client.ready.contains(key);
}

void drain_picture_results(PictureDecodeClient& client) {
  std::optional<PictureDecodeResult> message;
  while (client.results.try_recv(message) == TryRecv::Message) {
    client.pending.erase(message->key);
    client.ready.insert_or_assign(std::move(message->key), std::move(message->outcome));
  }
}

void begin_picture_frame(PictureDecodeClient& client) {
  client.requested.clear();
  // Draining at the start lets picture_awaited and the polls work from what has arrived so far.
  drain_picture_results(client);
}

void prune_picture_requests(PictureDecodeClient& client) {
  std::vector<std::string> dropped;
  if (client.queue) {
    std::lock_guard<std::mutex> lock(client.queue->mutex);
    std::deque<PictureDecodeJob>& jobs = client.queue->jobs;
    const auto unwanted = [&](const PictureDecodeJob& job) { return !client.requested.contains(job.key); };
    // The keys are collected in a pass of their own, since remove_if leaves moved-from jobs at the
    // tail.
    for (const PictureDecodeJob& job : jobs) {
      if (unwanted(job)) dropped.push_back(job.key);
    }
    jobs.erase(std::remove_if(jobs.begin(), jobs.end(), unwanted), jobs.end());
  }
  // A key left in `pending` without a job would make request_picture_decode report it as under way
  // for good. Jobs already taken by the worker keep their entry.
  for (const std::string& key : dropped) client.pending.erase(key);
  // An unwanted picture that was being decoded during an earlier prune is discarded here once its
  // outcome has been drained.
  std::erase_if(client.ready, [&](const auto& entry) { return !client.requested.contains(entry.first); });
}

void drop_picture_decode_client(PictureDecodeClient& client) {
  // Runs while the queue and thread handle are still set; the resets below release only the
  // client's references.
  stop_and_detach_worker(client.queue, client.thread);
  client.results = Receiver<PictureDecodeResult>();
  client.requested.clear();
  client.pending.clear();
  client.ready.clear();
  client.queue.reset();
  client.thread_ended.reset();
}

}  // namespace tavrin
