// Disconnecting: what is removed at once, the revocation on its own thread against the fake
// Nextcloud, and the removals that fail being named.
#include "sync/disconnect.h"

#include <gtest/gtest.h>

#include <thread>

#include "i18n/i18n.h"
#include "sync/account_file.h"
#include "sync/login_flow.h"
#include "support/fake_nextcloud.h"
#include "support/fake_nextcloud_login.h"
#include "support/memory_secret_store.h"
#include "support/temp_dir.h"

namespace tavrin {
namespace {

using namespace std::chrono_literals;

// Every test starts connected on disk and on the server: "issued" is valid for anna, the account
// file is written, and the data folder holds a state file and a share file to remove. The handle
// itself has no account yet, so a test that needs one there sets handle.account first.
class Disconnect : public ::testing::Test {
 protected:
  void SetUp() override {
    // The expected texts further down are German ("App-Passwort", "nicht widerrufen"), so the
    // language has to be fixed before any message is made.
    set_ui_is_english(false);
    ASSERT_TRUE(test::fake_control(server, "POST", "/_test/add_app_password?login=anna&password=issued"));
    account = Account{server.base_url(), "anna", "anna-id", "issued", std::nullopt};
    ASSERT_TRUE(write_account_file(config(), account, secrets));
    std::filesystem::create_directories(data() / "nextcloud-shares");
    test::write_file(data() / "nextcloud-sync.json", "{}");
    test::write_file(data() / "nextcloud-shares" / "@share-bert.json", "{}");
  }

  std::filesystem::path config() const { return dir / "config"; }
  std::filesystem::path data() const { return dir / "data"; }

  // Waits up to 20 s for the server to stop accepting the app password.
  bool revoked() {
    // The steady clock keeps the limit at 20 s even if the system time is changed meanwhile. The
    // loop ends early once the server's list is the empty JSON array.
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < end) {
      if (test::valid_app_passwords(server, "anna") == "[]") return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }

  // Members are destroyed in reverse order: the handle goes first, while the server, the secret
  // store and the folder it worked with still exist.
  test::TempDir dir;
  test::FakeNextcloud server{{{"anna", "main-pw", "anna-id", "Anna"}}};
  test::MemorySecretStore secrets;
  Account account;
  SyncHandle handle;
};

TEST_F(Disconnect, RemovesTheAccountAndTheSyncStateAndRevokesThePassword) {
  ASSERT_TRUE(std::filesystem::exists(data() / "nextcloud-sync.json"));
  handle.account = account;
  // A thread that returns at once is enough here: the check is that the handle no longer holds one
  // after disconnecting.
  handle.thread.emplace([] {});
  // The overview is filled first, so that the checks below show values being cleared and not
  // merely never set.
  handle.shared->overview.display_name = "Anna";
  handle.shared->overview.own_shares["n"] = {OwnShare{"1", "Bert", false}};
  handle.shared->overview.shares_loaded = true;
  handle.shared->status = sync_status::Idle{};

  EXPECT_TRUE(nextcloud_disconnect(handle, secrets, {config(), data()}).empty());
  EXPECT_FALSE(handle.account);
  EXPECT_FALSE(handle.thread);
  EXPECT_TRUE(handle.shared->stop);
  EXPECT_TRUE(std::holds_alternative<sync_status::NotConnected>(handle.shared->status));
  EXPECT_FALSE(handle.shared->overview.display_name);
  EXPECT_TRUE(handle.shared->overview.own_shares.empty());
  EXPECT_FALSE(handle.shared->overview.shares_loaded);
  EXPECT_FALSE(std::filesystem::exists(config() / "nextcloud.json"));
  EXPECT_FALSE(std::filesystem::exists(data() / "nextcloud-sync.json"));
  EXPECT_FALSE(std::filesystem::exists(data() / "nextcloud-shares"));
  EXPECT_TRUE(secrets.items.empty());
  // The only check that polls, because the call above may return before the server has handled the
  // revocation.
  EXPECT_TRUE(revoked());
}

TEST_F(Disconnect, WhileALoginWaitsWithoutAccountTheLoginEndsAndNothingIsRevoked) {
  LoginOptions options;
  options.poll_interval = 20ms;
  // Reports success without opening anything. Nobody grants the login, so it is still polling when
  // the disconnect comes.
  options.open_browser = [](const std::string&) -> Status<std::string> { return Unit{}; };
  nextcloud_connect(handle, server.base_url(), std::nullopt, options);
  // Copied before the call, so the flag can still be read afterwards, whatever the handle does
  // with its own copy.
  CancelFlag flag = *handle.login_cancel;
  EXPECT_TRUE(nextcloud_disconnect(handle, secrets, {config(), data()}).empty());
  EXPECT_TRUE(flag->load());
  EXPECT_TRUE(std::holds_alternative<sync_status::NotConnected>(handle.shared->status));
  const std::string log = test::fake_control(server, "GET", "/_test/log").value_or("");
  EXPECT_EQ(log.find("apppassword"), std::string::npos) << log;
  // The server's own list confirms what the log shows: the password issued in SetUp still works.
  EXPECT_EQ(test::valid_app_passwords(server, "anna"), R"(["issued"])");
}

TEST_F(Disconnect, RemovalsThatFailAreNamed) {
  handle.account = account;
  // Causes the second expected failure, the one about the app password.
  secrets.reachable = false;
  // A folder in the file's place cannot be removed as a file.
  std::filesystem::remove(config() / "nextcloud.json");
  std::filesystem::create_directories(config() / "nextcloud.json");
  // std::filesystem::remove also deletes an empty folder, so the folder needs content for the
  // removal to fail.
  test::write_file(config() / "nextcloud.json" / "inside", "x");
  const std::vector<std::string> failed = nextcloud_disconnect(handle, secrets, {config(), data()});
  ASSERT_EQ(failed.size(), 2u) << testing::PrintToString(failed);
  EXPECT_NE(failed[0].find("nextcloud.json"), std::string::npos) << failed[0];
  EXPECT_NE(failed[1].find("App-Passwort"), std::string::npos) << failed[1];
  EXPECT_EQ(failed[1].find("issued"), std::string::npos) << "never the password itself";
  EXPECT_FALSE(std::filesystem::exists(data() / "nextcloud-sync.json"));  // the others still went
  EXPECT_TRUE(std::holds_alternative<sync_status::NotConnected>(handle.shared->status));
}

TEST_F(Disconnect, ARevocationThatFailsIsWrittenToStandardError) {
  Account gone = account;
  gone.server = "http://127.0.0.1:9";
  testing::internal::CaptureStderr();
  auto revoked_there = revoke_app_password(gone);
  // Fetched before the assertions, since an ASSERT that returns early would otherwise leave
  // standard error captured.
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_FALSE(revoked_there);
  EXPECT_EQ(revoked_there.error().kind, NextcloudErrorKind::Unreachable);
  // rfind with position 0 can match only at the start, so this tests the prefix and leaves the
  // cause after it open.
  EXPECT_EQ(err.rfind("[Nextcloud] App-Passwort nicht widerrufen: Server nicht erreichbar: ", 0), 0u) << err;

  Account wrong = account;
  // Here the server answers but does not know the password, which must give a different kind of
  // error than an unreachable server.
  wrong.app_password = "never-issued";
  auto refused = revoke_app_password(wrong);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, NextcloudErrorKind::AuthRejected);
}

}  // namespace
}  // namespace tavrin
