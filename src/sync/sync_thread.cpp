// Placeholder until the sync thread lands: the account is kept, no round runs.
#include "sync/sync_thread.h"

namespace tavrin {

void start_sync_thread(SyncHandle& handle, const Account& account) {
  stop_sync_thread(handle);
  {
    std::lock_guard lock(handle.shared->mutex);
    handle.shared->stop = false;
    handle.shared->generation += 1;
    handle.shared->status = sync_status::Idle{};
  }
  handle.account = account;
}

}  // namespace tavrin
