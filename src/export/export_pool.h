// The helper threads of one export: they draw and deflate pages (and warm the font cache) while
// the export's own thread builds the next pages, and the export takes the work back in the
// order it handed it over. What has been handed over and not yet taken back is held to a byte
// budget of uncompressed data and to a few jobs per helper, so memory stays the same whatever
// the number of pages and cores; a job bigger than the whole budget runs alone. Without helpers
// each job runs at once on the calling thread, which gives the same results in the same order.
//
// Handed over, queued and taken back on one thread (the export's); the helpers only run jobs.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tavrin {

// The uncompressed bytes that may wait in an export's helpers at a time.
inline constexpr uint64_t kExportPendingBytes = 48ull * 1024 * 1024;
// Helpers of one export: one per core the process may run on, at least 2, at most 8.
inline constexpr size_t kExportMaxHelpers = 8;
size_t export_helper_count();

// A job's work returns the bytes its results hold until they are taken back.
using ExportWork = std::function<uint64_t()>;

struct ExportPool {
  uint64_t budget = kExportPendingBytes;
  size_t max_jobs = 0;  // handed over and not taken back; 0: two per helper

  std::mutex mutex;
  std::condition_variable work_ready, work_done;
  std::deque<ExportWork> queue;      // handed over, not yet started
  std::deque<uint64_t> bytes;        // per job not taken back, oldest first
  std::deque<bool> finished;         // likewise
  uint64_t first_job = 0;            // the number of the oldest job not taken back
  uint64_t handed = 0;               // jobs handed over so far
  uint64_t pending_bytes = 0;        // the sum of `bytes`
  uint64_t peak_pending_bytes = 0;   // the most `pending_bytes` has been
  bool closing = false;
  std::vector<std::thread> helpers;

  ExportPool() = default;
  ExportPool(const ExportPool&) = delete;
  ExportPool& operator=(const ExportPool&) = delete;
  ~ExportPool();  // lets the helpers finish what they hold and joins them
};

// Starts up to `helpers` threads named "pdf-export"; fewer when the system refuses more.
void start_export_pool(ExportPool& pool, size_t helpers);

// Whether a job of `bytes` may be handed over now: nothing is waiting, or it stays within the
// budget and the job limit.
bool export_pool_has_room(ExportPool& pool, uint64_t bytes);

// Hands over a job estimated at `bytes` (its work then says what it really holds); its number.
uint64_t hand_over(ExportPool& pool, uint64_t bytes, ExportWork work);

// Waits for the oldest job handed over and not taken back, and takes it back; false when
// there is none.
bool take_back_oldest(ExportPool& pool);

// Jobs handed over and not taken back.
size_t export_jobs_out(ExportPool& pool);

}  // namespace tavrin
