#include "storage/page_loader.h"

#include <pthread.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <optional>
#include <system_error>
#include <utility>

#include "base/worker_stop.h"

namespace tavrin {
namespace {

// What the thread owns besides the shared queue.
struct WorkerState {
  Sender<PageLoadResult> results;
  std::shared_ptr<PageLoadQueue> queue;
  PageLoadedSignal delivered;
  std::shared_ptr<std::atomic<bool>> ended;
  const TextLayouter* text = nullptr;
  uint64_t max_vertices = kMaxPageVertices;
};

// Waits for a job and takes the front one; none once `stop` is set. A new job is wanted until
// cancelled.
std::optional<PageLoadJob> take_job(PageLoadQueue& queue) {
  std::unique_lock<std::mutex> lock(queue.mutex);
  queue.wake.wait(lock, [&] { return queue.stop || !queue.jobs.empty(); });
  if (queue.stop) return std::nullopt;
  PageLoadJob job = std::move(queue.jobs.front());
  queue.jobs.pop_front();
  queue.abandon.store(false, std::memory_order_relaxed);
  return job;
}

Result<ReadNotebookPage, StorageError> read_job(const WorkerState& st, const PageLoadJob& job) {
  try {
    PageBuildLimits limits{st.max_vertices, &st.queue->abandon};
    // A dense page comes counted: the canvas makes its ink stroke by stroke as it uploads it.
    limits.count_ink_from = kCountedInkVertices;
    return read_notebook_page(job.dir, job.page_id, *st.text, limits);
  } catch (const std::bad_alloc&) {
    // A page that does not fit into memory is a page that cannot be read; the thread goes on.
    return make_error(StorageError(IoError::from_errno(ENOMEM)));
  }
}

void page_load_worker(WorkerState st) {
  pthread_setname_np(pthread_self(), "page-load");
  try {
    for (;;) {
      std::optional<PageLoadJob> job = take_job(*st.queue);
      if (!job) break;
      Result<ReadNotebookPage, StorageError> read = read_job(st, *job);
      if (st.queue->abandon.load(std::memory_order_relaxed)) continue;
      if (!st.results.send(PageLoadResult{std::move(job->dir), job->page_id, std::move(read)})) break;
      if (st.delivered) st.delivered();
    }
  } catch (...) {
    // Nothing may escape a thread; the client sees the thread as ended.
  }
  st.ended->store(true, std::memory_order_release);
}

// Current and Neighbour jobs go before the others of their priority (the newest request is the
// one the user looks at); Background jobs go last, in the order they were asked for.
void insert_job(std::deque<PageLoadJob>& jobs, PageLoadJob job) {
  const PageLoadPriority p = job.priority;
  const auto at = std::find_if(jobs.begin(), jobs.end(), [p](const PageLoadJob& j) {
    return p == PageLoadPriority::Background ? j.priority > p : j.priority >= p;
  });
  jobs.insert(at, std::move(job));
}

}  // namespace

PageLoaderClient& PageLoaderClient::operator=(PageLoaderClient&& other) noexcept {
  if (this != &other) {
    drop_page_loader(*this);
    results = std::move(other.results);
    queue = std::move(other.queue);
    thread = std::move(other.thread);
    thread_ended = std::move(other.thread_ended);
    dir = std::move(other.dir);
    outstanding = std::move(other.outstanding);
  }
  return *this;
}

PageLoaderClient::~PageLoaderClient() { drop_page_loader(*this); }

Result<PageLoaderClient, std::string> start_page_loader(PageLoadedSignal delivered, const TextLayouter& text,
                                                        uint64_t max_vertices) {
  PageLoaderClient client;
  client.queue = std::make_shared<PageLoadQueue>();
  client.thread_ended = std::make_shared<std::atomic<bool>>(false);
  auto [tx, rx] = make_channel<PageLoadResult>();
  client.results = std::move(rx);
  WorkerState st;
  st.results = std::move(tx);
  st.queue = client.queue;
  st.delivered = std::move(delivered);
  st.ended = client.thread_ended;
  st.text = &text;
  st.max_vertices = max_vertices;
  try {
    client.thread = std::thread(page_load_worker, std::move(st));
  } catch (const std::system_error& e) {
    client.queue.reset();
    return make_error(std::string("Seiten-Lade-Thread konnte nicht gestartet werden: ") + e.code().message());
  }
  return client;
}

bool page_loader_running(const PageLoaderClient& client) {
  return client.queue && client.thread_ended && !client.thread_ended->load(std::memory_order_acquire);
}

bool request_page_load(PageLoaderClient& client, const std::filesystem::path& dir, uint64_t page_id,
                       PageLoadPriority priority) {
  if (!page_loader_running(client)) return false;
  if (dir != client.dir) {
    cancel_page_loads(client);
    client.dir = dir;
  }
  PageLoadQueue& queue = *client.queue;
  {
    std::lock_guard<std::mutex> lock(queue.mutex);
    auto& jobs = queue.jobs;
    const auto queued = std::find_if(jobs.begin(), jobs.end(), [&](const PageLoadJob& j) { return j.page_id == page_id; });
    if (queued != jobs.end()) {
      // The page the user went to last is read first, even when asked for before.
      if (priority < queued->priority || priority == PageLoadPriority::Current) {
        PageLoadJob job = std::move(*queued);
        jobs.erase(queued);
        job.priority = priority;
        insert_job(jobs, std::move(job));
      }
      return true;
    }
    // Being read, or delivered and not yet taken.
    if (client.outstanding.count(page_id) != 0) return true;
    insert_job(jobs, PageLoadJob{dir, page_id, priority});
    client.outstanding.insert(page_id);
  }
  queue.wake.notify_one();
  return true;
}

void cancel_page_loads(PageLoaderClient& client) {
  client.outstanding.clear();
  if (!client.queue) return;
  std::deque<PageLoadJob> dropped;
  {
    std::lock_guard<std::mutex> lock(client.queue->mutex);
    dropped.swap(client.queue->jobs);
    client.queue->abandon.store(true, std::memory_order_relaxed);
  }
}

std::vector<PageLoadResult> take_loaded_pages(PageLoaderClient& client) {
  std::vector<PageLoadResult> taken;
  std::optional<PageLoadResult> got;
  while (client.results.try_recv(got) == TryRecv::Message) {
    if (got->dir != client.dir) continue;
    client.outstanding.erase(got->page_id);
    taken.push_back(std::move(*got));
  }
  return taken;
}

void drop_page_loader(PageLoaderClient& client) {
  stop_and_detach_worker(client.queue, client.thread, [](PageLoadQueue& q) {
    q.jobs.clear();
    q.abandon.store(true, std::memory_order_relaxed);
  });
  client.results = Receiver<PageLoadResult>();
  client.queue.reset();
  client.thread_ended.reset();
  client.outstanding.clear();
  client.dir.clear();
}

}  // namespace tavrin
