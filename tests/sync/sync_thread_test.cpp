/*
 * Checks the loop that runs sync rounds on a background thread: when a round starts, what it
 * publishes, and how a thread is stopped or replaced. The SyncThread cases feed the loop a fake
 * round that counts itself and can be held; the SyncThreadWithServer cases run the real store and
 * round against a fake Nextcloud. Thread and test meet in the record behind handle.shared, which
 * has its own mutex, while the rig's round counters are guarded by m. The callbacks refer to
 * objects of the test, so a thread has to be stopped and must have dropped its reference to the
 * record before those objects go.
 */
#include "sync/sync_thread.h"

#include "sync/dav_client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <thread>

#include "i18n/i18n.h"
#include "support/fake_nextcloud.h"
#include "support/loopback_server.h"
#include "support/temp_dir.h"
#include "support/unused_store.h"

namespace tavrin {
namespace {

using namespace std::chrono_literals;

// Polls the program's own record until `done` holds; fails the test after 10 s.
template <typename F>
bool eventually(F done) {
  // The condition is tested before the first sleep, so one that already holds returns at once. At
  // the deadline the result is just false, and the caller's ASSERT or EXPECT turns it into a
  // failure. The condition runs on the test's thread and takes its own locks, so the caller must
  // not hold a mutex that it locks.
  const auto give_up = std::chrono::steady_clock::now() + 10s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// The loop with a round of the test's: counts rounds, can hold one until released, and
// answers with `answer`.
struct Rig {
  test::TempDir dir;
  SyncHandle handle;
  Account account{"https://cloud.example", "anna", "anna-id", "pw", std::nullopt};

  // Guards the plain counters, hold, starts and, once a thread runs, answer. It is not recursive:
  // a test that holds it reads rounds directly, since round_count() would lock it again.
  std::mutex m;
  std::condition_variable cv;
  int rounds = 0;
  int inside = 0;  // rounds now running, of any thread of this rig
  // The highest value inside has reached. It stays 1 as long as no two rounds overlapped, even
  // across a replaced thread.
  int most_inside = 0;
  bool hold = false;
  std::vector<SyncClock::time_point> starts;
  Result<Report, NextcloudError> answer = Report{};
  std::optional<Result<Report, NextcloudError>> first_answer;  // of the first round only
  // Atomic because the thread counts these outside m while the test polls them.
  std::atomic<int> user_fetches = 0;
  std::atomic<int> share_passes = 0;
  // By default the name lookup fails, so a test that cares about the display name has to set this
  // before start().
  Result<JsonValue, NextcloudError> user = make_error(nextcloud_error(NextcloudErrorKind::Unreachable, "x"));
  std::function<void(ShareOverview&)> shares_do = [](ShareOverview&) {};

  Rig() { handle.shared->local_root = dir.path() / "root"; }
  // The thread holds the record until it ends; it must not outlive the rig it calls back.
  ~Rig() {
    // Stop comes before release, so that a held round finds its thread already stopped when it
    // returns. Without the release the round would wait on cv for good and the thread would never
    // end.
    stop_sync_thread(handle);
    release();
    EXPECT_TRUE(thread_ended());
  }
  bool thread_ended() {
    // The rig owns one reference and a running thread another. After a second start() two threads
    // may be alive, and the count reaches 1 only when both are gone.
    return eventually([&] { return handle.shared.use_count() == 1; });
  }

  // The callbacks capture this, so what they count adds up over successive threads of one rig.
  SyncThreadParts parts() {
    SyncThreadParts p;
    p.data_folder = [this] { return std::optional<std::filesystem::path>(dir.path() / "data"); };
    p.make_store = [](const Account&) -> Result<std::unique_ptr<RemoteStore>, NextcloudError> {
      return std::unique_ptr<RemoteStore>(std::make_unique<test::UnusedStore>());
    };
    p.round = [this](RemoteStore&, const std::filesystem::path&, SyncState&, const RoundOptions&) {
      std::unique_lock lock(m);
      rounds += 1;
      inside += 1;
      most_inside = std::max(most_inside, inside);
      starts.push_back(SyncClock::now());
      cv.notify_all();
      // Waiting gives m up, so the test can still read the counters, call release() or let another
      // round enter while this one is held.
      cv.wait(lock, [this] { return !hold; });
      inside -= 1;
      // Evaluated after the wait, so rounds is the count at the time of leaving. The first round
      // gets first_answer only if no second round has entered in the meantime; later rounds get
      // answer.
      return rounds == 1 && first_answer ? *first_answer : answer;
    };
    p.fetch_user = [this](const Account&) {
      user_fetches += 1;
      return user;
    };
    p.shares = [this](const Account&, const std::filesystem::path&, const RoundOptions&, ShareOverview& o) {
      share_passes += 1;
      shares_do(o);
      return false;
    };
    return p;
  }

  // Calling this again on the same rig replaces the running thread, as a new login would.
  void start() { start_sync_thread(handle, account, parts()); }
  void release() {
    std::lock_guard lock(m);
    hold = false;
    cv.notify_all();
  }
  int round_count() {
    std::lock_guard lock(m);
    return rounds;
  }
  bool wait_rounds_inside(int n) {
    std::unique_lock lock(m);
    // Meant for use with hold set: a round that is not held can enter and leave before this waiter
    // gets the mutex, and inside would be 0 again.
    return cv.wait_for(lock, 10s, [&] { return rounds >= n && inside > 0; });
  }
  SyncStatus status() {
    std::lock_guard lock(handle.shared->mutex);
    return handle.shared->status;
  }
  bool idle_after_round() {
    SyncStatus s = status();
    auto* idle = std::get_if<sync_status::Idle>(&s);
    // Idle alone is not enough, because a thread that has just been started shows Idle too;
    // last_round is set only once a round has finished.
    return idle && idle->last_round;
  }
};

TEST(SyncThread, ARequestDuringARoundStartsTheNextRightAfterIt) {
  Rig rig;
  rig.hold = true;
  rig.start();
  ASSERT_TRUE(rig.wait_rounds_inside(1));
  EXPECT_TRUE(std::holds_alternative<sync_status::Syncing>(rig.status()));
  request_sync(rig.handle, 0);
  rig.release();
  // Without the request the next round would be 30 s away.
  ASSERT_TRUE(eventually([&] { return rig.round_count() >= 2; }));
  // Declared after rig and therefore unlocked before ~Rig, whose release() needs the same mutex.
  std::lock_guard lock(rig.m);
  EXPECT_LT(rig.starts[1] - rig.starts[0], 5s);
}

// The first round is held while a second thread starts. Its answer is an error, so anything the
// old thread published would show up as a failed status instead of Idle.
TEST(SyncThread, AReplacedThreadPublishesNothingAndItsRoundNeverOverlapsTheNewOne) {
  Rig rig;
  rig.hold = true;
  rig.first_answer = make_error(nextcloud_error(NextcloudErrorKind::Other, "old round"));
  rig.start();
  ASSERT_TRUE(rig.wait_rounds_inside(1));

  // A new login while the round runs: the new thread's first round waits for the old one.
  rig.start();
  EXPECT_TRUE(std::holds_alternative<sync_status::Idle>(rig.status()));
  rig.release();
  ASSERT_TRUE(eventually([&] { return rig.idle_after_round(); }));
  std::lock_guard lock(rig.m);
  // Exactly two: one round of the old thread and one of the new. With nothing special found, the
  // next is about 30 s away and cannot slip in here.
  EXPECT_EQ(rig.rounds, 2);
  EXPECT_EQ(rig.most_inside, 1);
  // Only the new thread fetched the name and ran the shares pass; the old one's error never showed.
  EXPECT_EQ(rig.user_fetches, 1);
  EXPECT_EQ(rig.share_passes, 1);
}

// The held round returns a report with a downloaded file, which would normally give Idle and set
// the changed flag. Neither may appear once the thread has been stopped.
TEST(SyncThread, AStoppedThreadEndsWithoutPublishing) {
  Rig rig;
  rig.hold = true;
  Report downloaded;
  downloaded.downloaded = {"Mathe/page_1.json"};
  rig.answer = downloaded;
  rig.start();
  ASSERT_TRUE(rig.wait_rounds_inside(1));
  stop_sync_thread(rig.handle);
  // Set by the test after the stop, so that any later write by the thread would visibly replace
  // it.
  set_sync_status(*rig.handle.shared, sync_status::NotConnected{});
  rig.release();
  // Waiting for the end makes the checks below final: no thread is left that could still publish.
  ASSERT_TRUE(rig.thread_ended());
  EXPECT_EQ(rig.round_count(), 1);
  EXPECT_EQ(rig.share_passes, 0);
  EXPECT_EQ(rig.user_fetches, 0);
  std::lock_guard lock(rig.handle.shared->mutex);
  EXPECT_TRUE(std::holds_alternative<sync_status::NotConnected>(rig.handle.shared->status));
  EXPECT_FALSE(rig.handle.shared->changed);
}

// When the next round is due after one round, by what the round found and what is open.
TEST(SyncThread, TheNextRoundIsDueAfter30Or10Or4Seconds) {
  // Deferred files take precedence over an open share: the last case has both and expects 4 s, not
  // 10 s.
  struct Case {
    const char* name;
    std::optional<std::string> open;
    bool own_share_of_open;
    uint64_t deferred;
    std::chrono::seconds next;
  };
  const Case cases[] = {
      {"nothing special", "Mathe", false, 0, 30s},
      {"a received share is open", "@share-5", false, 0, 10s},
      {"an own shared notebook is open", "Mathe", true, 0, 10s},
      {"files were deferred", std::nullopt, false, 2, 4s},
      {"deferred in an open share", "@share-5", false, 1, 4s},
  };
  for (const Case& c : cases) {
    Rig rig;
    // Written without the lock, which is fine only because no thread has been started yet.
    rig.handle.shared->open_notebook = c.open;
    Report report;
    report.deferred = c.deferred;
    rig.answer = report;
    if (c.own_share_of_open) rig.shares_do = [](ShareOverview& o) { o.own_shares["Mathe"].push_back({"7", "Ben", false}); };
    rig.start();
    ASSERT_TRUE(eventually([&] { return rig.idle_after_round(); })) << c.name;
    SyncClock::time_point deadline;
    {
      // Copied out in a scope of its own, so the record's mutex is free again before m is taken.
      std::lock_guard lock(rig.handle.shared->mutex);
      deadline = rig.handle.shared->deadline;
    }
    std::lock_guard lock(rig.m);
    const auto after = deadline - rig.starts.at(0);
    // The second of slack on either side covers scheduling and still keeps the cases apart: an
    // expected 10 s accepts more than 9 s and up to 11 s, far from both 4 s and 30 s.
    EXPECT_GT(after, c.next - 1s) << c.name;
    EXPECT_LE(after, c.next + 1s) << c.name;
  }
}

// What a round's outcome prints, and whether the interface must reload local files.
TEST(SyncThread, ReportLineAndChangedFlag) {
  // Uploading prints a line but leaves the local files as they were, so changed stays false;
  // downloads, conflict copies and files moved to the trash set it.
  struct Case {
    const char* name;
    Report report;
    bool prints;
    bool changed;
  };
  Report uploaded;
  uploaded.uploaded = 1;
  Report downloaded;
  downloaded.downloaded = {"Mathe/page_2.json"};
  Report conflict;
  conflict.conflicts = 1;
  Report trashed;
  trashed.deleted_local = 3;
  const Case cases[] = {
      {"nothing to do", Report{}, false, false},
      {"only uploaded", uploaded, true, false},
      {"downloaded", downloaded, true, true},
      {"conflict copy", conflict, true, true},
      {"moved to the trash", trashed, true, true},
  };
  for (const Case& c : cases) {
    Rig rig;
    rig.answer = c.report;
    testing::internal::CaptureStdout();
    rig.start();
    const bool idle = eventually([&] { return rig.idle_after_round(); });
    stop_sync_thread(rig.handle);
    // Fetched before the ASSERT on idle, which may leave the function: the capture would otherwise
    // stay open, and googletest allows only one at a time.
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(idle) << c.name;
    EXPECT_EQ(out, c.prints ? "[Nextcloud] " + report_text(c.report) + "\n" : "") << c.name;
    std::lock_guard lock(rig.handle.shared->mutex);
    EXPECT_EQ(rig.handle.shared->changed, c.changed) << c.name;
  }
}

// Only an unreachable server counts as Offline, and a rejected login or another failure becomes
// Error. The shown text is the error's own where one was given.
TEST(SyncThread, FailedRoundsGiveOfflineOrErrorAndNoSharesPass) {
  struct Case {
    NextcloudError error;
    SyncStatus status;
  };
  const Case cases[] = {
      {nextcloud_error(NextcloudErrorKind::Unreachable, "Connection refused"), sync_status::Offline{"Connection refused"}},
      {nextcloud_error(NextcloudErrorKind::AuthRejected),
       sync_status::Error{nextcloud_error_message(nextcloud_error(NextcloudErrorKind::AuthRejected))}},
      {nextcloud_error(NextcloudErrorKind::Other, "Die Ablage ist leer"), sync_status::Error{"Die Ablage ist leer"}},
  };
  for (const Case& c : cases) {
    Rig rig;
    rig.answer = make_error(c.error);
    rig.start();
    // Idle and Syncing are passed on the way to the result, so the wait skips both and stops at
    // the first outcome.
    ASSERT_TRUE(eventually([&] {
      SyncStatus s = rig.status();
      return !std::holds_alternative<sync_status::Idle>(s) && !std::holds_alternative<sync_status::Syncing>(s);
    }));
    SyncStatus s = rig.status();
    if (auto* offline = std::get_if<sync_status::Offline>(&c.status)) {
      ASSERT_TRUE(std::holds_alternative<sync_status::Offline>(s));
      EXPECT_EQ(std::get<sync_status::Offline>(s).message, offline->message);
    } else {
      ASSERT_TRUE(std::holds_alternative<sync_status::Error>(s));
      EXPECT_EQ(std::get<sync_status::Error>(s).message, std::get<sync_status::Error>(c.status).message);
    }
    EXPECT_EQ(rig.share_passes, 0);
  }
}

// How long the changes have stayed here only: from the first round that found the server
// unreachable, kept through further such rounds, ended by one that gets through.
TEST(SyncThread, OfflineSinceHoldsFromTheFirstUnreachableRoundUntilOneGetsThrough) {
  Rig rig;
  const auto offline_since = [&] {
    std::lock_guard lock(rig.handle.shared->mutex);
    return rig.handle.shared->offline_since;
  };
  const auto answer_next = [&](Result<Report, NextcloudError> answer) {
    // Taken before the request, because the status alone may still be the one the previous round
    // left.
    const int before = rig.round_count();
    {
      // The thread reads answer under m when a round returns, so it is exchanged under the same
      // lock.
      std::lock_guard lock(rig.m);
      rig.answer = std::move(answer);
    }
    request_sync(rig.handle, 0);
    return eventually([&] {
      SyncStatus s = rig.status();
      return rig.round_count() > before && !std::holds_alternative<sync_status::Syncing>(s);
    });
  };
  const auto unreachable = make_error(nextcloud_error(NextcloudErrorKind::Unreachable, "Connection refused"));
  rig.answer = unreachable;
  const int64_t started = static_cast<int64_t>(std::time(nullptr));
  rig.start();
  ASSERT_TRUE(eventually([&] { return offline_since().has_value(); }));
  // offline_since is in whole seconds of the system clock; one second of tolerance on both sides
  // absorbs rounding.
  EXPECT_GE(*offline_since(), started - 1);
  EXPECT_LE(*offline_since(), static_cast<int64_t>(std::time(nullptr)) + 1);
  EXPECT_EQ(sync_view_snapshot(rig.handle).offline_since, offline_since());
  {
    // As if the first unreachable round had been long ago.
    std::lock_guard lock(rig.handle.shared->mutex);
    // A value that cannot be mistaken for the present: if a further unreachable round set the time
    // anew, the comparison with 1000 below would fail.
    rig.handle.shared->offline_since = 1000;
  }
  ASSERT_TRUE(answer_next(unreachable));
  EXPECT_EQ(offline_since(), std::optional<int64_t>(1000));
  ASSERT_TRUE(answer_next(Report{}));
  EXPECT_TRUE(rig.idle_after_round());
  EXPECT_FALSE(offline_since());
  // Goes offline once more, so that the rejected login that follows has a value to clear.
  ASSERT_TRUE(answer_next(unreachable));
  ASSERT_TRUE(offline_since());
  ASSERT_TRUE(answer_next(make_error(nextcloud_error(NextcloudErrorKind::AuthRejected))));
  EXPECT_FALSE(offline_since()) << "another failure is not being offline";
}

// Both failures come before the first round. Each block replaces one part of a fresh rig and
// leaves the others as they are.
TEST(SyncThread, WithoutDataFolderOrStoreTheThreadEndsWithAnError) {
  {
    Rig rig;
    SyncThreadParts p = rig.parts();
    p.data_folder = [] { return std::optional<std::filesystem::path>(); };
    start_sync_thread(rig.handle, rig.account, std::move(p));
    ASSERT_TRUE(eventually([&] { return std::holds_alternative<sync_status::Error>(rig.status()); }));
    EXPECT_EQ(std::get<sync_status::Error>(rig.status()).message, "Kein Datenordner");
    EXPECT_EQ(rig.round_count(), 0);
  }
  {
    Rig rig;
    SyncThreadParts p = rig.parts();
    p.make_store = [](const Account&) -> Result<std::unique_ptr<RemoteStore>, NextcloudError> {
      return make_error(nextcloud_error(NextcloudErrorKind::Other, "keine Adresse"));
    };
    start_sync_thread(rig.handle, rig.account, std::move(p));
    ASSERT_TRUE(eventually([&] { return std::holds_alternative<sync_status::Error>(rig.status()); }));
    EXPECT_EQ(std::get<sync_status::Error>(rig.status()).message, "keine Adresse");
  }
}

TEST(SyncThread, TheDisplayNameIsFetchedOnceAndFollowsItsRules) {
  auto user = [](std::vector<JsonMember> members) { return JsonValue::make_object(std::move(members)); };
  struct Case {
    JsonValue data;
    const char* name;
  };
  // A display-name that is a string decides alone: if it is empty the user id is used, not
  // displayname. Only when it is missing or not a string, like the number 3, does displayname
  // count, and an empty one again gives the user id. Data that is no object, such as null, gives
  // the user id as well.
  const Case cases[] = {
      {user({{"display-name", JsonValue::make_string("Anna A.")}, {"displayname", JsonValue::make_string("B")}}),
       "Anna A."},
      {user({{"display-name", JsonValue::make_string("")}, {"displayname", JsonValue::make_string("B")}}), "anna-id"},
      {user({{"display-name", JsonValue::make_u64(3)}, {"displayname", JsonValue::make_string("B")}}), "B"},
      {user({{"displayname", JsonValue::make_string("")}}), "anna-id"},
      {user({}), "anna-id"},
      {JsonValue::make_null(), "anna-id"},
  };
  for (const Case& c : cases) EXPECT_EQ(display_name_of(c.data, "anna-id"), c.name);

  Rig rig;
  rig.user = user({{"display-name", JsonValue::make_string("Anna A.")}});
  rig.start();
  ASSERT_TRUE(eventually([&] { return rig.idle_after_round(); }));
  request_sync(rig.handle, 0);
  // Waits for the second shares pass as well as the second round, then checks that the name was
  // still asked for only once.
  ASSERT_TRUE(eventually([&] { return rig.round_count() >= 2 && rig.share_passes >= 2; }));
  EXPECT_EQ(rig.user_fetches, 1);
  EXPECT_EQ(sync_view_snapshot(rig.handle).overview.display_name, "Anna A.");
}

// The real thread, store and round against the fake Nextcloud: the first round uploads the
// library, and a page changed on the server afterwards arrives on the disk.
TEST(SyncThreadWithServer, APageChangedOnTheServerArrivesLocally) {
  namespace fs = std::filesystem;
  test::FakeNextcloud server{{{"anna", "pw", "anna-id", "Anna A."}}};
  test::TempDir dir;
  const fs::path root = dir / "root";
  fs::create_directories(root / "Mathe");
  test::write_file(root / "Mathe" / "manifest.json", R"({"id":"Mathe"})");
  const std::string old_page = R"({"id":1,"strokes":[]})";
  test::write_file(root / "Mathe" / "page_1.json", old_page);

  const Account account{server.base_url(), "anna", "anna-id", "pw", std::nullopt};
  SyncHandle handle;
  handle.shared->local_root = root;
  SyncThreadParts parts = sync_thread_parts();
  // The one part replaced: the thread's own data goes to the temporary directory, while store,
  // round and shares pass are the real ones.
  parts.data_folder = [&] { return std::optional<fs::path>(dir / "data"); };
  start_sync_thread(handle, account, std::move(parts));
  auto idle_since = [&](int64_t after) {
    return eventually([&] {
      SyncView v = sync_view_snapshot(handle);
      auto* idle = std::get_if<sync_status::Idle>(&v.status);
      // Needs a finished round no older than after and loaded shares; with 0, any finished round
      // will do.
      return idle && idle->last_round && *idle->last_round >= after && v.overview.shares_loaded;
    });
  };
  // Evaluated only on failure. The visitor prints the message of states that have one and a fixed
  // text for the others, which would not compile without the requires test.
  ASSERT_TRUE(idle_since(0)) << std::visit([](const auto& s) {
    if constexpr (requires { s.message; }) return s.message;
    return std::string("no message");
  }, sync_view_snapshot(handle).status);

  auto client = dav_url(account, "tavrin");
  ASSERT_TRUE(client.ok());
  auto uploaded = client->get("Mathe/page_1.json");
  ASSERT_TRUE(uploaded.ok());
  EXPECT_EQ(uploaded->bytes, old_page);

  const std::string new_page = R"({"id":1,"strokes":[],"title":"vom Server"})";
  // The etag makes the upload conditional: it replaces the page only if the server still has the
  // version just read.
  ASSERT_TRUE(client->put("Mathe/page_1.json", new_page, uploaded->etag).ok());
  request_sync(handle, 0);
  ASSERT_TRUE(eventually([&] { return test::read_file(root / "Mathe" / "page_1.json") == new_page; }));
  // Waited for separately, since the new page can be on the disk before the round has ended and
  // the flag is set.
  ASSERT_TRUE(eventually([&] {
    std::lock_guard lock(handle.shared->mutex);
    return handle.shared->changed;
  }));
  stop_sync_thread(handle);
  // The data_folder callback refers to dir, and the thread talks to server, so it must be gone
  // before these locals are destroyed.
  EXPECT_TRUE(eventually([&] { return handle.shared.use_count() == 1; }));
}

// The server shows another certificate than the one the user trusted: the status says so plainly.
TEST(SyncThreadWithServer, ACertificateOtherThanTheTrustedOneIsNamedAsSuch) {
  namespace fs = std::filesystem;
  // The message compared below is the German one.
  set_ui_is_english(false);
  test::TempDir dir;
  const test::TestCertificates certs = test::make_test_certificates(dir.path());
  test::FakeNextcloud server{{{"anna", "pw", "anna-id", "Anna A."}}, certs.other_cert, certs.other_key};
  fs::create_directories(dir / "root");
  // The account trusts the fingerprint of server_cert, while the server above presents other_cert,
  // so the two cannot match.
  const Account account{server.base_url(), "anna", "anna-id", "pw", test::openssl_fingerprint(certs.server_cert)};
  SyncHandle handle;
  handle.shared->local_root = dir / "root";
  SyncThreadParts parts = sync_thread_parts();
  parts.data_folder = [&] { return std::optional<fs::path>(dir / "data"); };
  start_sync_thread(handle, account, std::move(parts));
  std::string shown;
  ASSERT_TRUE(eventually([&] {
    SyncView v = sync_view_snapshot(handle);
    const auto* error = std::get_if<sync_status::Error>(&v.status);
    // Copied out because the snapshot, and the message in it, lives only for this one call.
    if (error) shown = error->message;
    return error != nullptr;
  }));
  // The fingerprint named is that of the certificate the server presented, not of the trusted one.
  EXPECT_EQ(shown, "Das Zertifikat des Servers ist nicht das, dem du vertraut hast (SHA-256 " +
                       test::openssl_fingerprint(certs.other_cert) + ") – vielleicht fängt jemand die Verbindung ab");
  stop_sync_thread(handle);
  EXPECT_TRUE(eventually([&] { return handle.shared.use_count() == 1; }));
}

}  // namespace
}  // namespace tavrin
