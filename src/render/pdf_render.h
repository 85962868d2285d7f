// The "pdf-render" thread: PDF background pages are rasterised off the UI thread, in an order
// the frame sets anew every frame, and handed back as mipmap chains ready for upload.
//
// The UI thread owns a PdfRenderClient and asks for pages by key; the thread serves the shared
// queue by priority (smallest first) and sends each outcome back over a channel, then asks the
// window for a redraw. The frame re-ranks the queue every frame: the pages it asked for first,
// in the order asked, the next page's prefetch last, everything else dropped before rendering.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/channel.h"
#include "base/result.h"
#include "media/pdf_doc.h"

namespace tavrin {

struct Document;

// The priority of the next page's prefetch: after everything the frame asked for.
inline constexpr uint64_t kPdfPrefetchPriority = std::numeric_limits<uint64_t>::max();
// The pixel length of the longer side of a PDF background page without a size in its key.
inline constexpr uint32_t kPdfPageTargetPx = 2560;

// One queued render request.
struct PdfRenderJob {
  std::string key;                // the caller's name for the render, opaque here
  std::filesystem::path source;   // the PDF file
  uint64_t page = 0;              // page index in the PDF, from 0
  uint64_t priority = 0;          // smallest is rendered first
  uint32_t target_px = 0;         // pixel length of the page's longer side
};

// Shared by the client and the thread: `jobs` (no two with the same key) and `stop`, guarded
// by `mutex`; `wake` tells the thread that a job or the stop arrived.
struct PdfRenderQueue {
  std::mutex mutex;
  std::condition_variable wake;
  std::vector<PdfRenderJob> jobs;
  bool stop = false;
};

// A finished render: the mip chain (level 0 first) or a translated message.
using PdfRenderOutcome = Result<std::vector<MipLevel>, std::string>;

// One message from the thread to the client.
struct PdfRenderResult {
  std::string key;
  PdfRenderOutcome outcome;
};

// How the thread asks the window for a redraw; called on the render thread, so it must be
// thread-safe. May be empty.
using PdfRedrawRequest = std::function<void()>;

// The UI thread's end. A default-constructed client has no thread: every request fails as if
// the thread had ended. Dropping the client (also by its destructor) stops the thread without
// waiting for it.
struct PdfRenderClient {
  PdfRenderClient() = default;
  PdfRenderClient(PdfRenderClient&&) = default;
  PdfRenderClient& operator=(PdfRenderClient&& other) noexcept;
  ~PdfRenderClient();

  Receiver<PdfRenderResult> results;
  std::vector<std::string> requested;       // keys asked for in this frame, in order
  std::optional<std::string> prefetch_key;  // the page asked for ahead of time
  std::shared_ptr<PdfRenderQueue> queue;
  std::thread thread;
  // Set by the thread as its last act: the thread function has returned.
  std::shared_ptr<std::atomic<bool>> thread_ended;
  std::unordered_set<std::string> pending;  // sent to the thread, not yet answered
  std::unordered_map<std::string, PdfRenderOutcome> ready;  // finished, not yet taken
};

// Starts the "pdf-render" thread with an empty queue and an unbounded result channel. Error:
// "PDF-Render-Thread konnte nicht gestartet werden: " and the system's error text.
Result<PdfRenderClient, std::string> start_pdf_renderer(PdfRedrawRequest redraw);

// True while the render thread runs.
bool pdf_renderer_running(const PdfRenderClient& client);

enum class PdfPollKind : uint8_t { Ready, Failed, Pending };

struct PdfPoll {
  PdfPollKind kind = PdfPollKind::Pending;
  std::vector<MipLevel> levels;  // Ready
  std::string message;           // Failed, translated
};

// A page to be drawn in this frame: Ready with its levels once rendered (the result is taken
// out of the client), Failed with a message, or Pending (the page is asked for, with the
// priority of its position among this frame's requests).
PdfPoll poll_pdf_renders(PdfRenderClient& client, const std::string& key, const std::filesystem::path& source,
                         uint64_t page, uint32_t target_px);

// Queues a render or lowers the priority of the queued one; nothing when the key is being
// rendered already. False when the render thread has ended.
bool request_pdf_render(PdfRenderClient& client, const std::string& key, const std::filesystem::path& source,
                        uint64_t page, uint32_t target_px, uint64_t priority);

// Moves the results that have arrived into `ready`, without waiting.
void drain_pdf_results(PdfRenderClient& client);

// The frame's bookkeeping, in this order each frame: begin_pdf_frame before the first poll;
// prefetch_pdf_page after the pages on screen were asked for (the caller calls it only when no
// texture of the pages on screen is missing); prune_pdf_requests right after that.
void begin_pdf_frame(PdfRenderClient& client);
// Asks, last in line, for the PDF background of the page after the document's current one
// (at 2560 px, key "{asset}#{page}"), when it has one naming a valid asset file in `assets_dir`.
void prefetch_pdf_page(PdfRenderClient& client, const Document& doc, const std::filesystem::path& assets_dir);
// Re-ranks the queue by this frame's requests, drops the jobs and results nobody asked for.
void prune_pdf_requests(PdfRenderClient& client);

// Level 0 followed by halved levels down to 1 x 1; each pixel the rounded mean of a 2 x 2 block
// of the previous level (edge pixels repeated). An empty level 0 gives just itself.
std::vector<MipLevel> build_mip_chain(MipLevel level0);

// Stops the thread (it ends after its current render) and detaches it; releases the channel and
// the bookkeeping. Safe to call more than once.
void drop_pdf_render_client(PdfRenderClient& client);

}  // namespace tavrin
