/*
 * Checks which account label and insecure flag a view snapshot derives from a handle's account,
 * and how requests and stopping act on the deadline, the stop flag and the thread that the handle
 * holds.
 */
#include "sync/sync_shared.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

TEST(SyncShared, AccountLabelNamesLoginHostPortAndPath) {
  struct Case {
    const char* server;
    const char* label;
    bool insecure;
  };
  // A trailing slash is dropped from the path while an explicit port stays, and text that is no
  // URL follows the login unchanged. Only the plain http row counts as insecure.
  const Case cases[] = {
      {"https://cloud.example:8443/cloud/", "anna@cloud.example:8443/cloud", false},
      {"https://cloud.example/", "anna@cloud.example", false},
      {"http://127.0.0.1:8080", "anna@127.0.0.1:8080", true},
      {"not a url", "anna@not a url", false},
  };
  for (const Case& c : cases) {
    SyncHandle handle;
    handle.account = Account{c.server, "anna", "anna", "pw", std::nullopt};
    SyncView view = sync_view_snapshot(handle);
    EXPECT_EQ(view.account_label, c.label) << c.server;
    EXPECT_EQ(view.insecure, c.insecure) << c.server;
  }
  SyncHandle none;
  EXPECT_FALSE(sync_view_snapshot(none).account_label);
}

TEST(SyncShared, RequestsMoveTheDeadlineOnlyForwardAndNeedAThread) {
  SyncHandle handle;
  auto far = SyncClock::now() + std::chrono::hours(1);
  handle.shared->deadline = far;
  request_sync(handle, 0);  // no thread: nothing happens
  EXPECT_EQ(handle.shared->deadline, far);
  stop_sync_thread(handle);  // no thread: not even `stop` changes
  EXPECT_FALSE(handle.shared->stop);

  // An empty body is enough: the handle only has to hold a thread for the same request to move the
  // deadline.
  handle.thread.emplace([] {});
  request_sync(handle, 0);
  auto soon = handle.shared->deadline;
  EXPECT_LT(soon, far);
  request_sync(handle, 60);  // a later request with a longer delay does not move it back
  EXPECT_EQ(handle.shared->deadline, soon);
  stop_sync_thread(handle);
  EXPECT_TRUE(handle.shared->stop);
  EXPECT_FALSE(handle.thread);
}

}  // namespace
}  // namespace tavrin
