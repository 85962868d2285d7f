// Sharing from the user's side. The own notebook: an account already stored the way the program
// stores it (nextcloud.json in the configuration directory, the app password in the keyring of
// a session bus the test runs), the fake Nextcloud with a second user, the library row's share
// button, a name typed into the search, the sharee's button, the share listed in the window and
// held by the server, the row naming its recipient, then its removal, seen in all three places.
// A notebook received for viewing only: it opens read-only and stays so, says who shared it,
// keeps nothing drawn on it, and its row and share window name the owner.
#include <cstdlib>
#include <functional>
#include <tuple>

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
// The share window's close button in its header.
constexpr Point kCloseShareWindow{861, 103};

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

// The detail line of the library's first and second row (the page count, then the share note):
// text pixels right of where "1 Seite(n)" ends.
bool share_note_in_row(const std::string& s, int row) {
  const int y = row == 0 ? 338 : 394;
  return count_where(s, 528, y, 700, y + 10, [](const Rgb& p) { return p[0] > 110 && std::abs(p[0] - p[2]) < 40; }) > 15;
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

  // The library behind the closed share window names the recipient in the notebook's row.
  click_and_rest(kCloseShareWindow);
  ASSERT_TRUE(screen_within(30s, [](const std::string& s) { return window_shown(s) && share_note_in_row(s, 0); }))
      << "the row does not name the recipient";
  // Opened again, it stands in front of the library window once more.
  click_and_rest(kShareButton);
  ASSERT_TRUE(screen_within(30s, shared_shown)) << "the share window did not open again";

  click_and_rest(kRemoveShare);
  ASSERT_TRUE(until(30s, [&] { return server_shares() == "[]"; })) << server_shares();
  EXPECT_TRUE(screen_within(30s, not_shared_shown)) << "the share is still listed";
  click_and_rest(kCloseShareWindow);
  EXPECT_TRUE(screen_within(30s, [](const std::string& s) { return window_shown(s) && !share_note_in_row(s, 0); }))
      << "the row still names a recipient";
}

// Window points: the eye button of the tool bar, the received notebook's share and rename
// buttons in its library row.
constexpr Point kEyeButton{29, 57};
constexpr Point kReceivedShareButton{711, 336};
constexpr Point kReceivedRenameButton{757, 336};
constexpr Point kRenameFieldEdge{590, 311};  // the top edge of the first row's rename field

const Rgb kActiveFill{44, 75, 135};

// The tool bar of the view-only mode: the eye is on and no drawing tool stands below it.
bool view_only_shown(const std::string& s) {
  return near(pixel(s, kWidth, 20, 50), kActiveFill, 6) && !near(pixel(s, kWidth, 20, 85), kActiveFill, 6);
}

// A refusal's toast above the window's bottom edge: its red outline.
bool toast_shown(const std::string& s) {
  return count_where(s, 240, static_cast<int>(kHeight) - 140, 1040, static_cast<int>(kHeight) - 20,
                     [](const Rgb& p) { return p[0] - p[1] > 50 && p[0] > 110; }) > 300;
}

// Pen ink on the canvas right of the tool bar and above the toast: near-black pixels (the desk,
// the paper and the red band are all lighter).
int pen_ink(const std::string& s) {
  return count_where(s, 70, 0, static_cast<int>(kWidth) - 1, static_cast<int>(kHeight) - 150,
                     [](const Rgb& p) { return p[0] + p[1] + p[2] < 150; });
}

// The share window's form for a received notebook: the leave button below the owner's sentences,
// no search field.
bool received_form_shown(const std::string& s) {
  return window_shown(s) && near(pixel(s, kWidth, 765, 266), kButtonFill, 3) &&
         near(pixel(s, kWidth, 860, 225), kWindowFill, 3) && near(pixel(s, kWidth, 860, 276), kWindowFill, 3);
}

class ReceivedShare : public NotebookSession {
 protected:
  fs::path root() const { return dir / "data" / "tavrin" / "notebooks"; }
  fs::path shared() const { return root() / "@share-88"; }

  // The received notebook, newest, so that the start opens it, and an own one beside it.
  void write_notebooks() const {
    for (const auto& [folder, title, modified] : {std::tuple{"@share-88", "Von Anna", 20}, {"default", "Eigenes", 10}}) {
      fs::create_directories(root() / folder);
      test::write_file(root() / folder / "page_1.json", band_page(1, "0.9,0.05,0.05,1"));
      test::write_file(root() / folder / "manifest.json",
                       std::string("{\"format_version\":9,\"id\":\"") + folder + "\",\"title\":\"" + title +
                           "\",\"created_at\":1,\"modified_at\":" + std::to_string(modified) +
                           ",\"current_page_index\":0,\"next_stroke_id\":3,\"next_page_id\":3,\"page_ids\":[1],"
                           "\"layout\":\"Paged\"}");
    }
    test::write_file(shared() / ".share.json",
                     R"({"share_id":"12","owner":"anna-id","owner_name":"Anna A.","read_only":true})");
  }

  // The eye pressed until the toast it answers with is seen: the toast lives four seconds, a
  // loaded machine may show the first frame of it late.
  bool eye_answers_with_a_toast() {
    for (int i = 0; i < 10; ++i) {
      click_and_rest(kEyeButton);
      if (screen_within(3s, toast_shown)) return true;
    }
    return false;
  }
};

TEST_F(ReceivedShare, AViewOnlyShareOpensReadOnlyAndItsRowAndWindowNameTheOwner) {
  ASSERT_NO_FATAL_FAILURE(write_notebooks());
  const std::string page_before = test::read_file(shared() / "page_1.json");
  const std::string manifest_before = test::read_file(shared() / "manifest.json");
  ASSERT_NO_FATAL_FAILURE(launch_on_page(x11_env()));
  ASSERT_TRUE(screen_within(30s, view_only_shown)) << "the view-only mode is not on";

  // Switching the view-only mode off is refused with the toast that names the owner.
  ASSERT_TRUE(eye_answers_with_a_toast()) << "no toast";
  EXPECT_TRUE(view_only_shown(*last_shot)) << "the view-only mode went off";

  // The mouse only moves the sheet: once the eye's answer shows, the drag was taken, and left
  // no ink.
  drag(window, 1, line({500, 200}, {800, 260}));
  ASSERT_TRUE(eye_answers_with_a_toast());
  EXPECT_TRUE(view_only_shown(*last_shot));
  EXPECT_EQ(pen_ink(*last_shot), 0);

  // The library names the owner in the received notebook's row, not in the own one's.
  click_and_rest(kNotebooksButton);
  ASSERT_TRUE(screen_within(30s, [](const std::string& s) { return window_shown(s) && share_note_in_row(s, 0); }))
      << "the received notebook's row does not name its owner";
  EXPECT_FALSE(share_note_in_row(*last_shot, 1));

  // Its title stays the owner's: the rename is refused with the same notice.
  ASSERT_TRUE(screen_within(30s, [](const std::string& s) { return !toast_shown(s); }));
  click_at(kReceivedRenameButton);
  ASSERT_TRUE(screen_within(30s, [](const std::string& s) { return focus_outline_at(s, kRenameFieldEdge); }))
      << "no rename field";
  ASSERT_TRUE(type("Meins"));
  ASSERT_TRUE(xdo("key Return"));
  EXPECT_TRUE(screen_within(30s, toast_shown)) << "the rename was not refused";

  // Its share window is the received form, with no search even to share further.
  click_and_rest(kReceivedShareButton);
  EXPECT_TRUE(screen_within(30s, received_form_shown)) << "not the received share's window";

  ASSERT_NO_FATAL_FAILURE(end_cleanly());
  EXPECT_EQ(test::read_file(shared() / "page_1.json"), page_before);
  EXPECT_EQ(test::read_file(shared() / "manifest.json"), manifest_before);
}

}  // namespace
}  // namespace tavrin::gui_test
