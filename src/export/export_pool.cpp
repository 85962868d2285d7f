/*
 * Runs an export's jobs on helper threads and gives them back in the order they came. The
 * exporting thread asks export_pool_has_room, calls hand_over and later take_back_oldest; a helper
 * takes the front of the queue, runs it without the lock and marks it finished. The deques of
 * bytes and finished flags run in parallel, and a job's slot in them is its number minus
 * first_job. They change only under the pool's mutex.
 */
#include "export/export_pool.h"

#include "base/cores.h"

#include <pthread.h>

#include <algorithm>
#include <system_error>

namespace tavrin {
namespace {

// The caller holds the mutex. The estimate gives way to what the result really holds: with 10 MB
// pending, 4 of them this job's, a result of 1 MB leaves 7.
void finish_job(ExportPool& pool, uint64_t number, uint64_t bytes) {
  const size_t at = static_cast<size_t>(number - pool.first_job);
  pool.pending_bytes = pool.pending_bytes - pool.bytes[at] + bytes;
  pool.peak_pending_bytes = std::max(pool.peak_pending_bytes, pool.pending_bytes);
  pool.bytes[at] = bytes;
  pool.finished[at] = true;
}

void run_helper(ExportPool& pool) {
  pthread_setname_np(pthread_self(), "pdf-export");
  std::unique_lock<std::mutex> lock(pool.mutex);
  while (true) {
    pool.work_ready.wait(lock, [&] { return !pool.queue.empty() || pool.closing; });
    // Closing alone does not end a helper: the jobs still queued are run first.
    if (pool.queue.empty()) return;
    ExportWork work = std::move(pool.queue.front());
    // The number is worked out after this pop: with 5 handed over and 2 still queued it is 5 - 2 -
    // 1 = 2.
    pool.queue.pop_front();
    // The queue holds the jobs not yet started in the order they were handed over.
    const uint64_t number = pool.handed - pool.queue.size() - 1;
    lock.unlock();
    const uint64_t bytes = work();
    // Frees what the job captured while the lock is not held, and before the job counts as
    // finished.
    work = nullptr;
    lock.lock();
    finish_job(pool, number, bytes);
    pool.work_done.notify_all();
  }
}

}  // namespace

size_t export_helper_count() {
  return std::clamp<size_t>(usable_cores(), 2, kExportMaxHelpers);
}

ExportPool::~ExportPool() {
  {
    std::lock_guard<std::mutex> lock(mutex);
    // Set under the mutex, so a helper about to sleep cannot miss the wake-up.
    closing = true;
  }
  work_ready.notify_all();
  for (std::thread& t : helpers) t.join();
}

void start_export_pool(ExportPool& pool, size_t helpers) {
  for (size_t k = 0; k < helpers; ++k) {
    try {
      pool.helpers.emplace_back([&pool] { run_helper(pool); });
    } catch (const std::system_error&) {
      return;  // fewer helpers, or none: the jobs run on the calling thread
    }
  }
}

bool export_pool_has_room(ExportPool& pool, uint64_t bytes) {
  std::lock_guard<std::mutex> lock(pool.mutex);
  if (pool.bytes.empty()) return true;
  const size_t max_jobs = pool.max_jobs ? pool.max_jobs : 2 * std::max<size_t>(pool.helpers.size(), 1);
  return pool.bytes.size() < max_jobs && pool.pending_bytes + bytes <= pool.budget;
}

uint64_t hand_over(ExportPool& pool, uint64_t bytes, ExportWork work) {
  std::unique_lock<std::mutex> lock(pool.mutex);
  const uint64_t number = pool.handed++;
  pool.bytes.push_back(bytes);
  pool.finished.push_back(false);
  pool.pending_bytes += bytes;
  pool.peak_pending_bytes = std::max(pool.peak_pending_bytes, pool.pending_bytes);
  if (pool.helpers.empty()) {
    lock.unlock();
    const uint64_t held = work();
    lock.lock();
    finish_job(pool, number, held);
    return number;
  }
  pool.queue.push_back(std::move(work));
  lock.unlock();
  pool.work_ready.notify_one();
  return number;
}

bool take_back_oldest(ExportPool& pool) {
  std::unique_lock<std::mutex> lock(pool.mutex);
  if (pool.bytes.empty()) return false;
  // Later jobs may be done already; waiting for the front one keeps the order.
  pool.work_done.wait(lock, [&] { return pool.finished.front(); });
  pool.pending_bytes -= pool.bytes.front();
  pool.bytes.pop_front();
  pool.finished.pop_front();
  ++pool.first_job;
  return true;
}

size_t export_jobs_out(ExportPool& pool) {
  std::lock_guard<std::mutex> lock(pool.mutex);
  return pool.bytes.size();
}

}  // namespace tavrin
