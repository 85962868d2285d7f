// Where the app asks the sync thread for a round, and its wake-up while the sync is busy.
#include <gtest/gtest.h>

#include "app/about_to_wait.h"
#include "app/focus.h"
#include "app/app_state.h"

namespace tavrin {
namespace {

using namespace std::chrono_literals;

// A sync thread that is there (request_sync asks only a running thread) and does nothing.
void pretend_sync_thread(AppState& state) {
  state.workers.sync.thread.emplace([] {});
  state.workers.sync.shared->deadline = SyncClock::now() + 1h;
}

TEST(SyncRequests, GainingTheFocusAsksForARoundWithinTwoSeconds) {
  AppState state;
  pretend_sync_thread(state);
  focus_gained(state, system_monotonic_clock().now());
  EXPECT_LE(state.workers.sync.shared->deadline, SyncClock::now() + 2s);
  stop_sync_thread(state.workers.sync);

  AppState unconnected;  // no sync thread: nothing to ask
  const auto before = unconnected.workers.sync.shared->deadline;
  focus_gained(unconnected, system_monotonic_clock().now());
  EXPECT_EQ(unconnected.workers.sync.shared->deadline, before);
}

TEST(SyncRequests, TheIdleStepWakesWithin500msWhileALoginOrARoundIsUnderWay) {
  struct Case {
    SyncStatus status;
    bool busy;
  };
  const Case cases[] = {
      {sync_status::NotConnected{}, false},      {sync_status::Connecting{}, true},
      {sync_status::WaitingForLogin{"https://x"}, true}, {sync_status::Syncing{}, true},
      {sync_status::Idle{5}, false},             {sync_status::Offline{"weg"}, false},
      {sync_status::Error{"kaputt"}, false},
  };
  for (const Case& c : cases) {
    AppState state;
    set_sync_status(*state.workers.sync.shared, c.status);
    EXPECT_EQ(wakeup_inputs(state, system_monotonic_clock().now()).sync_busy, c.busy) << c.status.index();
  }
}

}  // namespace
}  // namespace tavrin
