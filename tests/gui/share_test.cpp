// Sharing the open notebook from the user's side: an account already stored the way the program
// stores it (nextcloud.json in the configuration directory, the app password in the keyring of
// a session bus the test runs), the fake Nextcloud with a second user, the library row's share
// button, a name typed into the search, the sharee's button, the share listed in the window and
// held by the server, then its removal, seen in both places.
#include <cstdlib>
#include <ctime>
#include <functional>

// Before the harness, whose X11 headers define Status as a macro.
#include "support/fake_nextcloud.h"
#include "support/fake_nextcloud_login.h"
#include "sync/account_file.h"
#include "sync/secret_store.h"
#include "interface/badge.h"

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
constexpr Point kCloseShareWindow{862, 103};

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

  // The open notebook shared with Bert from its library row's share window.
  void share_with_bert() {
    ASSERT_TRUE(screen_within(30s, page_shown));
    click_and_rest(kNotebooksButton);
    ASSERT_TRUE(screen_within(30s, window_shown)) << "the library did not open";
    click_and_rest(kShareButton);
    ASSERT_TRUE(screen_within(30s, not_shared_shown)) << "the share window did not open; stderr: " << stderr_text();

    click_and_rest(kSearchField);
    // The click and the letters reach the program in order, and it takes them a frame apart.
    type("Bert");
    ASSERT_TRUE(
        screen_within(30s, [](const std::string& s) { return not_shared_shown(s) && is(s, kSharee, kButtonFill); }))
        << "no sharee; stderr: " << stderr_text();

    click_and_rest(kShareeButton);
    ASSERT_TRUE(until(30s, [&] { return server_shares().find("\"share_with\": \"bert-id\"") != std::string::npos; }))
        << server_shares();
  }

  std::string server_shares() { return test::fake_control(server, "GET", "/_test/shares").value_or("?"); }

  test::FakeNextcloud server{{{"anna", "anna-pw", "anna-id", "Anna A."}, {"bert", "bert-pw", "bert-id", "Bert Brot"}}};
};

TEST_F(Share, ShareTheOpenNotebookWithASecondUserThenStop) {
  ASSERT_NO_FATAL_FAILURE(store_account());
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(share_with_bert());
  const std::string held = server_shares();
  EXPECT_NE(held.find("\"uid_owner\": \"anna-id\""), std::string::npos) << held;
  EXPECT_NE(held.find("\"path\": \"/tavrin/default\""), std::string::npos) << held;
  ASSERT_TRUE(screen_within(30s, shared_shown)) << "the share is not listed";

  click_and_rest(kRemoveShare);
  ASSERT_TRUE(until(30s, [&] { return server_shares() == "[]"; })) << server_shares();
  EXPECT_TRUE(screen_within(30s, not_shared_shown)) << "the share is still listed";
}

// Bert has the shared notebook open on its first page (his device's presence file beside the
// pages): his badge stands on the page scrollbar and in the row at the top, which takes Anna to
// his page.
TEST_F(Share, ThePresenceRowShowsWhoElseIsInTheNotebookAndGoesToTheirPage) {
  ASSERT_NO_FATAL_FAILURE(store_account());
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(share_with_bert());
  // The share window closes, then the library window it came from (their close buttons stand
  // in the same place).
  click_and_rest(kCloseShareWindow);
  ASSERT_TRUE(screen_within(30s, [](const std::string& s) { return !not_shared_shown(s) && !shared_shown(s); }));
  if (!screen_within(5s, [](const std::string& s) { return !window_shown(s); })) click_and_rest(kCloseShareWindow);
  ASSERT_TRUE(screen_within(30s, [](const std::string& s) { return !window_shown(s); })) << "the windows did not close";
  key("n");  // a second page, where Anna stays
  ASSERT_TRUE(until(30s, [&] { return title().find("Seite 2 / 2") != std::string::npos; }, 100ms)) << title();
  const std::optional<std::string> before = shot_when(30s, page_shown);
  ASSERT_TRUE(before);

  const uint64_t now = static_cast<uint64_t>(std::time(nullptr));
  test::write_file(notebook() / "presence_b0b0b0b0b0b0.json",
                   "{\"name\":\"Bert Brot\",\"device\":\"bert-laptop\",\"page\":1,\"updated\":" +
                       std::to_string(now) + "}");
  // Bert's colour, green: the row's button at the top centre and the badge on the scroll bar.
  ASSERT_EQ(badge_colour("Bert Brot"), rgb8(39, 174, 96));
  const auto green = [](const Rgb& p) { return p[1] > 120 && p[1] > p[0] + 50 && p[1] > p[2] + 30; };
  const auto row_shown = [&](const std::string& s) { return count_where(s, 500, 0, 780, 40, green) > 150; };
  const std::optional<std::string> shown = shot_when(60s, row_shown);
  ASSERT_TRUE(shown) << "no presence row; stderr: " << stderr_text();
  // His disc (radius 8) on the track, where before there was none.
  EXPECT_GT(count_where(*shown, 0, 30, 28, 430, green), count_where(*before, 0, 30, 28, 430, green) + 100)
      << "no badge on the scroll bar";

  // His button takes Anna to his page.
  std::optional<Point> button;
  for (int y = 0; y <= 40 && !button; ++y) {
    for (int x = 500; x <= 780 && !button; ++x) {
      if (green(pixel(*shown, kWidth, uint32_t(x), uint32_t(y)))) button = Point{x + 6, y + 6};
    }
  }
  ASSERT_TRUE(button);
  click_and_rest(*button);
  EXPECT_TRUE(until(30s, [&] { return title().find("Seite 1 / 2") != std::string::npos; }, 100ms)) << title();
}

}  // namespace
}  // namespace tavrin::gui_test
