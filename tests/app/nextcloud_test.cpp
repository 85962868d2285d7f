// The Nextcloud account inside the application: the idle step stores the account a finished
// login left (or shows why it could not) and tells the sync record about the open notebook; the
// start-up reads the stored account back, and says so when the keyring cannot be reached.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "app/sync_step.h"
#include "app_fixture.h"
#include "i18n/i18n.h"
#include "support/fake_nextcloud.h"
#include "support/fake_nextcloud_login.h"
#include "support/memory_secret_store.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;

// Runs the idle step and the start-up against an in-memory keyring and a config directory inside
// the fixture's temporary folder. The tests play the login's part: they leave an account in the
// sync record's login_result, and sync_step takes it out and either connects or reports the reason
// in the status. An account is kept in two halves: the JSON file has server, login name and user
// id, and the keyring has the password under server and login name. The secrets pointer is shared
// with the state, so a test can make the keyring unreachable or look at its items.
struct SyncInApp : ::testing::Test {
  void SetUp() override {
    set_ui_is_english(false);
    ::setenv("XDG_CONFIG_HOME", (f.dir / "config").c_str(), 1);
    f.state.workers.secrets = secrets;
  }
  // The environment belongs to the whole process; left set, it would send later tests to this
  // fixture's config directory.
  void TearDown() override { ::unsetenv("XDG_CONFIG_HOME"); }

  fs::path account_file() const { return f.dir / "config" / "tavrin" / "nextcloud.json"; }

  test::AppFixture f;
  std::shared_ptr<test::MemorySecretStore> secrets = std::make_shared<test::MemorySecretStore>();
  // A loopback port that refuses at once: the sync thread these tests start reaches no network.
  const Account anna{"https://127.0.0.1:9", "anna", "anna-id", "issued", std::nullopt};
};

TEST_F(SyncInApp, ALoginResultIsStoredAndConnects) {
  f.state.workers.sync.shared->login_result = anna;
  f.state.workers.sync.shared->changed = true;
  sync_step(f.state);
  EXPECT_FALSE(f.state.workers.sync.shared->login_result);
  EXPECT_FALSE(f.state.workers.sync.shared->changed);
  EXPECT_EQ(f.state.workers.sync.shared->open_notebook, std::optional<std::string>("nb"));
  EXPECT_FALSE(f.state.workers.sync.shared->editing);
  // The file names the account but leaves out the password, which goes to the keyring instead.
  EXPECT_EQ(test::read_file(account_file()), R"({"server":"https://127.0.0.1:9","login_name":"anna","user_id":"anna-id"})");
  EXPECT_EQ(secrets->items.at({"https://127.0.0.1:9", "anna"}), "issued");
  ASSERT_TRUE(f.state.workers.sync.account);
  EXPECT_EQ(f.state.workers.sync.account->app_password, "issued");
}

TEST_F(SyncInApp, WithoutAKeyringTheAccountIsNotStoredAndTheStatusSaysWhy) {
  secrets->reachable = false;
  f.state.workers.sync.shared->login_result = anna;
  sync_step(f.state);
  EXPECT_FALSE(f.state.workers.sync.account);
  // No file may be left behind: at the next start it would name an account whose password was
  // never kept.
  EXPECT_FALSE(fs::exists(account_file()));
  const auto* error = std::get_if<sync_status::Error>(&f.state.workers.sync.shared->status);
  ASSERT_NE(error, nullptr);
  // Searching backwards from position 0 can match only at the start, so this tests the prefix and
  // leaves open the reason that follows it.
  EXPECT_EQ(error->message.rfind("Zugang nicht gespeichert: ", 0), 0u) << error->message;
}

TEST_F(SyncInApp, AnAccountThatCannotBeStoredHasItsPasswordRevokedOnTheServer) {
  test::FakeNextcloud server{{{"anna", "main-pw", "anna-id", "Anna A."}}};
  ASSERT_TRUE(test::fake_control(server, "POST", "/_test/add_app_password?login=anna&password=issued"));
  // Checked beforehand, since the wait below would end at once if the server had never known the
  // password.
  ASSERT_NE(test::valid_app_passwords(server, "anna").find("issued"), std::string::npos);
  secrets->reachable = false;
  f.state.workers.sync.shared->login_result = Account{server.base_url(), "anna", "anna-id", "issued", std::nullopt};
  sync_step(f.state);
  EXPECT_FALSE(f.state.workers.sync.account);
  // The revocation may still be under way when sync_step returns, so the server is asked again
  // every 20 ms, for about 20 s at most.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (test::valid_app_passwords(server, "anna").find("issued") != std::string::npos &&
         std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(test::valid_app_passwords(server, "anna").find("issued"), std::string::npos)
      << test::valid_app_passwords(server, "anna");
}

TEST_F(SyncInApp, TheStoredAccountIsReadAtStartOrTheUserIsTold) {
  secrets->items[{"https://127.0.0.1:9", "anna"}] = "issued";
  fs::create_directories(account_file().parent_path());
  test::write_file(account_file(), R"({"server":"https://127.0.0.1:9","login_name":"anna","user_id":"anna-id"})");
  start_sync_from_account_file(f.state);
  ASSERT_TRUE(f.state.workers.sync.account);
  EXPECT_EQ(f.state.workers.sync.account->user_id, "anna-id");
  EXPECT_FALSE(f.state.ui.overlays.toast);

  // XDG_CONFIG_HOME still points into the first fixture, so this second state finds the same
  // account file; what differs is the keyring.
  test::AppFixture other;
  auto unreachable = std::make_shared<test::MemorySecretStore>();
  unreachable->reachable = false;
  other.state.workers.secrets = unreachable;
  start_sync_from_account_file(other.state);
  EXPECT_FALSE(other.state.workers.sync.account);
  ASSERT_TRUE(other.state.ui.overlays.toast);
  EXPECT_NE(other.state.ui.overlays.toast->text.find("Schlüsselbund"), std::string::npos);
}

TEST_F(SyncInApp, AnOldFileKeepingThePasswordBecauseNoKeyringAnswersSaysSoAtStart) {
  secrets->reachable = false;
  fs::create_directories(account_file().parent_path());
  const std::string legacy =
      R"({"server":"https://127.0.0.1:9","login_name":"anna","user_id":"anna-id","app_password":"legacy-pw"})";
  test::write_file(account_file(), legacy);
  start_sync_from_account_file(f.state);
  ASSERT_TRUE(f.state.workers.sync.account);  // still connected, with the password it had
  EXPECT_EQ(f.state.workers.sync.account->app_password, "legacy-pw");
  ASSERT_TRUE(f.state.ui.overlays.toast);
  EXPECT_TRUE(f.state.ui.overlays.toast->error);
  EXPECT_EQ(f.state.ui.overlays.toast->text.rfind("Das App-Passwort liegt noch unverschlüsselt in nextcloud.json: ", 0), 0u)
      << f.state.ui.overlays.toast->text;
  EXPECT_EQ(f.state.ui.overlays.toast->text.find("legacy-pw"), std::string::npos);
  // The file must stay as it was, byte for byte: with the keyring out of reach, it holds the only
  // stored copy of the password.
  EXPECT_EQ(test::read_file(account_file()), legacy);
}

}  // namespace
}  // namespace tavrin
