// Sharing the open notebook from the user's side: an account already stored the way the program
// stores it (nextcloud.json in the configuration directory, the app password in the keyring of
// a session bus the test runs), the fake Nextcloud with a second user, the library row's share
// button, a name typed into the search, the sharee's button, the share listed in the window and
// held by the server, then its removal, seen in both places.
#include <cstdlib>
#include <functional>

// Before the harness, whose X11 headers define Status as a macro.
#include "support/fake_nextcloud.h"
#include "support/fake_nextcloud_login.h"
#include "sync/account_file.h"
#include "sync/secret_store.h"

#include "gui/keyring_session.h"

namespace tavrin::gui_test {
namespace {

namespace fs = std::filesystem;

// Window points (1280 × 850 window, tool bar on the left): the library button, the open
// notebook's share button in its library row, the share window's search field, the first
// sharee's button, the first share's remove button.
constexpr Point kNotebooksButton{29, 29};
constexpr Point kShareButton{758, 336};
constexpr Point kSearchField{670, 225};
constexpr Point kShareeButton{505, 266};
constexpr Point kRemoveShare{558, 220};
// Beside the first share's name, and where the search field moves to below one share.
constexpr Point kFirstShareButton{545, 212};
constexpr Point kFieldBelowOneShare{860, 269};
constexpr Point kSharee{540, 258};

bool is(const std::string& s, Point p, const Rgb& colour) {
  return near(pixel(s, kWidth, static_cast<uint32_t>(p.x), static_cast<uint32_t>(p.y)), colour, 3);
}

// A window (the library's, then the share window in its place) stands over the canvas.
bool window_shown(const std::string& s) { return is(s, {700, 102}, kWindowFill); }

// The share window without shares: the search field right below "Noch mit niemandem geteilt.".
bool not_shared_shown(const std::string& s) {
  return window_shown(s) && is(s, {860, 225}, kFieldFill) && is(s, kFirstShareButton, kFieldFill);
}

// One share listed: its remove button beside the name, the search field below.
bool shared_shown(const std::string& s) {
  return window_shown(s) && is(s, kFirstShareButton, kButtonFill) && is(s, kFieldBelowOneShare, kFieldFill);
}

class Share : public KeyringSession {
 protected:
  // The account as a connect leaves it; written from a child, which talks to the bus.
  void store_account() {
    const fs::path config = dir / "config" / "tavrin";
    const fs::path failure = dir / "store-failure.txt";
    const int code = test::in_child(keyring->address(), [&] {
      Account account{server.base_url(), "anna", "anna-id", "anna-pw", std::nullopt};
      auto secrets = make_secret_service_store();
      auto written = write_account_file(config, account, *secrets);
      if (!written) {
        test::write_file(failure, written.error());
        return 1;
      }
      return 0;
    });
    ASSERT_EQ(code, 0) << test::read_file(failure);
  }

  void start() {
    rest_pointer();
    launch(keyring_env());
  }

  std::string server_shares() { return test::fake_control(server, "GET", "/_test/shares").value_or("?"); }

  test::FakeNextcloud server{{{"anna", "anna-pw", "anna-id", "Anna A."}, {"bert", "bert-pw", "bert-id", "Bert Brot"}}};
};

TEST_F(Share, ShareTheOpenNotebookWithASecondUserThenStop) {
  ASSERT_NO_FATAL_FAILURE(store_account());
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_TRUE(screen_within(30s, page_shown));
  click_and_rest(kNotebooksButton);
  ASSERT_TRUE(screen_within(30s, window_shown)) << "the library did not open";
  click_and_rest(kShareButton);
  ASSERT_TRUE(screen_within(30s, not_shared_shown)) << "the share window did not open; stderr: " << stderr_text();

  click_and_rest(kSearchField);
  // The click and the letters reach the program in order, and it takes them a frame apart.
  type("Bert");
  ASSERT_TRUE(screen_within(30s, [](const std::string& s) { return not_shared_shown(s) && is(s, kSharee, kButtonFill); }))
      << "no sharee; stderr: " << stderr_text();

  click_and_rest(kShareeButton);
  ASSERT_TRUE(until(30s, [&] { return server_shares().find("\"share_with\": \"bert-id\"") != std::string::npos; }))
      << server_shares();
  const std::string held = server_shares();
  EXPECT_NE(held.find("\"uid_owner\": \"anna-id\""), std::string::npos) << held;
  EXPECT_NE(held.find("\"path\": \"/tavrin/default\""), std::string::npos) << held;
  ASSERT_TRUE(screen_within(30s, shared_shown)) << "the share is not listed";

  click_and_rest(kRemoveShare);
  ASSERT_TRUE(until(30s, [&] { return server_shares() == "[]"; })) << server_shares();
  EXPECT_TRUE(screen_within(30s, not_shared_shown)) << "the share is still listed";
}

}  // namespace
}  // namespace tavrin::gui_test
