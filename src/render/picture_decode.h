// The "picture-decode" thread: picture files are read, decoded, scaled and given their mip
// levels off the UI thread, so a slow or hostile picture never holds up a frame.
//
// The UI thread owns a PictureDecodeClient and asks for pictures by key; the thread takes the
// jobs in the order asked, runs the decode function it was started with on each file and sends
// the outcome back over a channel, then asks the window for a redraw. A key asked for again
// while its job waits or runs is not queued twice. Each frame says which keys it still wants
// (begin_picture_frame, then a poll per key, then prune_picture_requests); queued jobs and
// results nobody asked for in that frame are dropped.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/channel.h"
#include "base/result.h"
#include "media/pdf_doc.h"

namespace tavrin {

struct PictureDecodeJob {
  std::string key;               // the caller's name for the picture, opaque here
  std::filesystem::path source;  // the picture file
};

// Shared by the client and the thread: `jobs` (no two with the same key) and `stop`, guarded
// by `mutex`; `wake` tells the thread that a job or the stop arrived.
struct PictureDecodeQueue {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<PictureDecodeJob> jobs;
  bool stop = false;
};

// A decoded picture as mip levels (level 0 first), or a translated message.
using PictureDecodeOutcome = Result<std::vector<MipLevel>, std::string>;

struct PictureDecodeResult {
  std::string key;
  PictureDecodeOutcome outcome;
};

// What the thread does with a file; called on the thread.
using PictureDecodeFn = std::function<PictureDecodeOutcome(const std::filesystem::path&)>;
// How the thread asks the window for a redraw; called on the thread. May be empty.
using PictureRedrawRequest = std::function<void()>;

// The UI thread's end. A default-constructed client has no thread: every request fails as if
// the thread had ended. Dropping the client (also by its destructor) stops the thread without
// waiting for it.
struct PictureDecodeClient {
  PictureDecodeClient() = default;
  PictureDecodeClient(PictureDecodeClient&&) = default;
  PictureDecodeClient& operator=(PictureDecodeClient&& other) noexcept;
  ~PictureDecodeClient();

  Receiver<PictureDecodeResult> results;
  std::unordered_set<std::string> requested;  // keys asked for in this frame
  std::shared_ptr<PictureDecodeQueue> queue;
  std::thread thread;
  // Set by the thread as its last act: the thread function has returned.
  std::shared_ptr<std::atomic<bool>> thread_ended;
  std::unordered_set<std::string> pending;                      // sent to the thread, not yet answered
  std::unordered_map<std::string, PictureDecodeOutcome> ready;  // answered, not yet taken
};

// Starts the "picture-decode" thread with an empty queue. Error: "Bilder-Thread konnte nicht
// gestartet werden: {e}" (translated) with the system's error text.
Result<PictureDecodeClient, std::string> start_picture_decoder(PictureDecodeFn decode, PictureRedrawRequest redraw);

// True while the thread runs.
bool picture_decoder_running(const PictureDecodeClient& client);

enum class PicturePollKind : uint8_t { Ready, Failed, Pending };

struct PicturePoll {
  PicturePollKind kind = PicturePollKind::Pending;
  std::vector<MipLevel> levels;  // Ready
  std::string message;           // Failed, translated
};

// A picture wanted in this frame: Ready with its levels once decoded (the result is taken out
// of the client), Failed with the decoder's message ("Bilder-Thread beendet" once the thread
// has ended), or Pending (the job is queued unless it is queued or running already).
PicturePoll poll_picture_decode(PictureDecodeClient& client, const std::string& key,
                                const std::filesystem::path& source);

// Whether the key was asked for and its outcome not yet taken by a poll. Looks only at what
// has been drained (begin_picture_frame and every poll drain the channel).
bool picture_awaited(const PictureDecodeClient& client, const std::string& key);

// Moves the results that have arrived into `ready`, without waiting.
void drain_picture_results(PictureDecodeClient& client);

// The frame's bookkeeping: begin_picture_frame before the first poll (it forgets the last
// frame's keys and drains the channel), prune_picture_requests after the last, which drops the
// queued jobs and the results of keys not asked for in this frame.
void begin_picture_frame(PictureDecodeClient& client);
void prune_picture_requests(PictureDecodeClient& client);

// Stops the thread (it ends after its current picture) and detaches it; releases the channel
// and the bookkeeping. Safe to call more than once.
void drop_picture_decode_client(PictureDecodeClient& client);

}  // namespace tavrin
