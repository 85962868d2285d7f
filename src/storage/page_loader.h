// The "page-load" thread: page files of the open notebook are read, parsed and built into pages
// off the UI thread, so that a large page neither freezes the window nor holds up quitting.
//
// The UI thread owns a PageLoaderClient and asks for pages by notebook directory and page id.
// The thread takes the front of a shared queue: the pages the user went to first, newest first,
// then the neighbours on screen, newest first, then the pages asked for in the background, in
// the order they were asked for. A page asked for again while queued, being read
// or delivered but not yet taken, is not read twice. Asking for a page of another notebook
// drops what was queued for the previous one and abandons the page being built. Each finished
// page goes back over a channel, and the thread asks the window for a redraw; the UI thread
// takes the results and installs them (install_loaded_page in notebook_dir.h), which does
// nothing for a page that was loaded meanwhile.
//
// Dropping the client stops the thread without waiting for it: a parse under way runs to its
// end on the detached thread, building stops before the next stroke, and nothing is delivered.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "base/channel.h"
#include "base/result.h"
#include "model/record_build.h"
#include "model/text_layout.h"
#include "storage/error.h"
#include "storage/page_load.h"

namespace tavrin {

// The page the user is on goes before the neighbours drawn around it, and both before the pages
// that are merely wanted some time (all pages of the notebook, say).
enum class PageLoadPriority : uint8_t { Current, Neighbour, Background };

struct PageLoadJob {
  std::filesystem::path dir;
  uint64_t page_id = 0;
  PageLoadPriority priority = PageLoadPriority::Neighbour;
};

// Shared by the client and the thread, guarded by `mutex`: the queue (front first, every
// Current job before every Neighbour job, every Neighbour job before every Background job, no
// page twice) and `stop`. `abandon` tells the build
// under way that its page is no longer wanted; the thread clears it when it takes a job.
struct PageLoadQueue {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<PageLoadJob> jobs;
  bool stop = false;
  std::atomic<bool> abandon{false};
};

// One finished page, or why it could not be read (read_notebook_page's errors; ENOMEM when it
// did not fit into memory).
struct PageLoadResult {
  std::filesystem::path dir;
  uint64_t page_id = 0;
  Result<ReadNotebookPage, StorageError> read;
};

// Called on the page-load thread after each delivered page, so it must be thread-safe. May be
// empty.
using PageLoadedSignal = std::function<void()>;

// The UI thread's end. A default-constructed client has no thread: every request fails.
// Dropping the client (also by its destructor) stops the thread without waiting for it.
struct PageLoaderClient {
  PageLoaderClient() = default;
  PageLoaderClient(PageLoaderClient&&) = default;
  PageLoaderClient& operator=(PageLoaderClient&& other) noexcept;
  ~PageLoaderClient();

  Receiver<PageLoadResult> results;
  std::shared_ptr<PageLoadQueue> queue;
  std::thread thread;
  // Set by the thread as its last act: the thread function has returned.
  std::shared_ptr<std::atomic<bool>> thread_ended;
  std::filesystem::path dir;                // the notebook of the pages asked for
  std::unordered_set<uint64_t> outstanding;  // asked for, not yet taken by take_loaded_pages
};

// Starts the "page-load" thread. `text` must outlive the thread (a process-wide layouter);
// `limits.stop` is ignored (the thread has its own). Error: "Seiten-Lade-Thread konnte nicht
// gestartet werden: " and the system's error text.
Result<PageLoaderClient, std::string> start_page_loader(PageLoadedSignal delivered, const TextLayouter& text,
                                                        uint64_t max_vertices = kMaxPageVertices);

// True while the thread runs.
bool page_loader_running(const PageLoaderClient& client);

// Asks for page `page_id` of the notebook in `dir`. A page already outstanding is not asked for
// again; a Current request, or one of a higher priority than the queued job's, moves that job
// up to where a new one of its priority would go. A directory other than the last
// one cancels everything first (cancel_page_loads). False when the thread has ended.
bool request_page_load(PageLoaderClient& client, const std::filesystem::path& dir, uint64_t page_id,
                       PageLoadPriority priority);

// Drops the queued jobs, abandons the page being built and forgets what was outstanding;
// results still arriving for it are dropped by take_loaded_pages.
void cancel_page_loads(PageLoaderClient& client);

// The results that have arrived for the client's notebook, in the order they were finished,
// without waiting. Their pages are no longer outstanding.
std::vector<PageLoadResult> take_loaded_pages(PageLoaderClient& client);

// Stops the thread (it ends after its current page; a build stops before its next stroke) and
// detaches it; releases the channel and the bookkeeping. Safe to call more than once.
void drop_page_loader(PageLoaderClient& client);

}  // namespace tavrin
