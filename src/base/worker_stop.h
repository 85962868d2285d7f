// Stopping a worker thread that is never waited for: its shared queue is told to stop (with
// anything else the caller clears under the same lock), the thread is woken and let go. The
// thread ends after its current job, at the latest when it next looks at the queue or finds
// its result channel closed. The queue needs `mutex`, `wake` and `stop`.
#pragma once

#include <memory>
#include <mutex>
#include <thread>

namespace tavrin {

template <typename Queue, typename UnderLock>
void stop_and_detach_worker(const std::shared_ptr<Queue>& queue, std::thread& thread, UnderLock&& under_lock) {
  if (queue) {
    {
      std::lock_guard<std::mutex> lock(queue->mutex);
      queue->stop = true;
      under_lock(*queue);
    }
    queue->wake.notify_all();
  }
  if (thread.joinable()) thread.detach();
}

template <typename Queue>
void stop_and_detach_worker(const std::shared_ptr<Queue>& queue, std::thread& thread) {
  stop_and_detach_worker(queue, thread, [](Queue&) {});
}

}  // namespace tavrin
