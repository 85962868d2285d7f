// The Nextcloud account from the user's side: the server address typed into the app tab's
// connect form, the browser login (a stand-in for the desktop's opener notes the address it is
// given; the test grants the login at the fake Nextcloud), the account panel with the account,
// its app password in the keyring of a session bus the test runs, and the disconnect, after
// which no password is left in the keyring and the server refuses the revoked one. Between
// connect and disconnect, the sync as a user meets it: the first round uploads the notebook,
// another device adds a stroke to the open page on the server, and after "🔄  Jetzt" the
// stroke is on the screen.
#include <cstdlib>
#include <functional>
#include <memory>

// Before the harness, whose X11 headers define Status as a macro.
#include "support/fake_nextcloud.h"
#include "support/fake_nextcloud_login.h"
#include "sync/nextcloud_http.h"
#include "sync/secret_store.h"

#include "gui/keyring_session.h"

namespace tavrin::gui_test {
namespace {

namespace fs = std::filesystem;

// Window points (1280 × 850 window, tool bar on the left, the app tab scrolled to its end).
constexpr Point kServerField{200, 390};
constexpr Point kDisconnect{252, 471};  // "Trennen" in the account view
constexpr Point kSyncNow{140, 471};     // "🔄  Jetzt" beside it
// How far right the full server's warning line reaches (about x 335); a short one such as
// "⚠  Server-Fehler 507" ends near x 190.
constexpr int kFullTextReach = 260;

// The account view: the account's grey label line, and the row of "🔄  Jetzt" and "Trennen".
bool account_shown(const std::string& s) {
  return count_colour(s, 90, 394, 260, 404, Rgb{190, 190, 190}, 40) > 20 && near(pixel(s, kWidth, 300, 462), kButtonFill, 3);
}

// The connect form: the address field where the account's label was, no account row.
bool connect_form_shown(const std::string& s) {
  return near(pixel(s, kWidth, 110, 399), kFieldFill, 3) && !near(pixel(s, kWidth, 300, 462), kButtonFill, 3);
}

// The stroke another device adds: red, thick, zigzagging over the whole A4 sheet so that
// whatever part of the page the window shows crosses it.
std::string red_zigzag() {
  std::string samples;
  int t = 0;
  for (int y = 150; y <= 2850; y += 150) {
    for (int x : {100, 2000}) {
      if (!samples.empty()) samples += ',';
      samples += "{\"x\":" + std::to_string((y / 150) % 2 ? x : 2100 - x) + ",\"y\":" + std::to_string(y) +
                 ",\"p\":1,\"t\":" + std::to_string(t++) + "}";
    }
  }
  return "{\"id\":7001,\"color\":[0.9,0.1,0.1,1],\"width\":24,\"samples\":[" + samples + "]}";
}

// Pixels of the red stroke in the page area right of the open menu.
int red_pixels(const std::string& s) {
  int n = 0;
  for (uint32_t y = 60; y < kHeight - 10; y += 2) {
    for (uint32_t x = 600; x < kWidth - 10; x += 2) {
      const Rgb c = pixel(s, kWidth, x, y);
      n += c[0] > 170 && c[1] < 100 && c[2] < 100;
    }
  }
  return n;
}

class Nextcloud : public KeyringSession {
 protected:
  void SetUp() override {
    KeyringSession::SetUp();
    if (HasFatalFailure()) return;
    // The desktop's opener: notes the address it was asked to open.
    fs::create_directories(dir / "bin");
    test::write_file(dir / "bin" / "xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + opened().string() + "'\n");
    fs::permissions(dir / "bin" / "xdg-open", fs::perms::owner_all);
  }

  fs::path opened() const { return dir / "opened.txt"; }
  fs::path account_file() const { return dir / "config" / "tavrin" / "nextcloud.json"; }

  void start() {
    auto e = keyring_env();
    e["PATH"] = (dir / "bin").string() + ":" + e["PATH"];
    rest_pointer();
    launch(e);
  }

  // The keyring's password for the account, looked up from a child process.
  std::string keyring_password(const std::string& server) {
    const fs::path out = dir / "keyring-lookup.txt";
    const int code = test::in_child(keyring->address(), [&] {
      auto found = make_secret_service_store()->find(server, "anna");
      if (!found) return 2;
      test::write_file(out, found->value_or(""));
      return found->has_value() ? 0 : 1;
    });
    if (code == 2) return "(no secret service)";
    return code == 0 ? test::read_file(out) : "";
  }

  // The DAV paths the program has uploaded so far, from the fake's request log.
  std::vector<std::string> uploaded() const {
    std::vector<std::string> paths;
    const std::string log = test::fake_control(server, "GET", "/_test/log").value_or("");
    const std::string mark = "[\"PUT\", \"";
    for (size_t at = log.find(mark); at != std::string::npos; at = log.find(mark, at + 1)) {
      const size_t begin = at + mark.size();
      paths.push_back(log.substr(begin, log.find('"', begin) - begin));
    }
    return paths;
  }

  // Another device writes `body` at the DAV path, with the user's own password.
  bool put_as_other_device(const std::string& path, const std::string& body) const {
    net::HttpRequest request;
    request.method = "PUT";
    request.url = server.base_url() + path;
    request.headers.push_back({"Authorization", basic_auth_header("anna", "main-pw")});
    request.body = body;
    auto reply = net::http_request(net::HttpSettings{}, request);
    return reply && (reply->head.status == 201 || reply->head.status == 204);
  }

  test::FakeNextcloud server{{{"anna", "main-pw", "anna-id", "Anna A."}}};
};

TEST_F(Nextcloud, ConnectThroughTheBrowserLoginThenDisconnect) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(open_app_tab_at_end());
  ASSERT_TRUE(screen_within(30s, connect_form_shown));
  click_and_rest(kServerField);
  type(server.base_url(), 20);
  xdo("key Return");
  // The login page reaches the desktop's opener (no shell between: the stand-in gets it as its argument).
  ASSERT_TRUE(until(30s, [&] { return test::read_file(opened()).find("/index.php/login/v2/flow/") != std::string::npos; }))
      << "stderr: " << stderr_text();
  EXPECT_EQ(test::read_file(opened()).rfind(server.base_url() + "/index.php/login/v2/flow/", 0), 0u);

  // The user grants the access in the browser.
  ASSERT_TRUE(test::grant_login(server, "anna"));
  ASSERT_TRUE(until(30s, [&] { return fs::exists(account_file()); }));
  EXPECT_EQ(test::read_file(account_file()),
            "{\"server\":\"" + server.base_url() + "\",\"login_name\":\"anna\",\"user_id\":\"anna-id\"}");
  const std::string password = keyring_password(server.base_url());
  ASSERT_FALSE(password.empty());
  EXPECT_EQ(test::valid_app_passwords(server, "anna"), "[\"" + password + "\"]");
  ASSERT_TRUE(screen_within(30s, account_shown)) << "stderr: " << stderr_text();

  // The first round uploads the open page and keeps its bookkeeping in the data folder.
  std::string page_path;
  ASSERT_TRUE(until(30s, [&] {
    for (const std::string& p : uploaded()) {
      if (p.ends_with("/default/page_1.json")) page_path = p;
    }
    return !page_path.empty() && fs::exists(dir / "data" / "tavrin" / "nextcloud-sync.json");
  })) << "uploaded: " << uploaded().size() << " files; stderr: " << stderr_text();
  EXPECT_EQ(red_pixels(*last_shot), 0);

  // Another device adds a stroke to that page on the server.
  std::string page = test::read_file(notebook() / "page_1.json");
  const size_t strokes = page.find("\"strokes\":[]");
  ASSERT_NE(strokes, std::string::npos) << page;
  page.insert(strokes + std::string("\"strokes\":[").size(), red_zigzag());
  ASSERT_TRUE(put_as_other_device(page_path, page));

  // The user asks for a round; the next one shows the stroke. A click while a round still runs
  // finds the button disabled, so it is pushed again until the stroke is there.
  auto next_click = std::chrono::steady_clock::now();
  ASSERT_TRUE(screen_within(30s, [&](const std::string& s) {
    if (red_pixels(s) > 200) return true;
    if (std::chrono::steady_clock::now() >= next_click) {
      click_and_rest(kSyncNow);
      next_click = std::chrono::steady_clock::now() + 3s;
    }
    return false;
  })) << "red pixels: " << red_pixels(*last_shot) << "; page here: " << test::read_file(notebook() / "page_1.json")
      << "; stderr: " << stderr_text();
  EXPECT_NE(test::read_file(notebook() / "page_1.json").find("\"id\":7001"), std::string::npos);

  click_and_rest(kDisconnect);
  ASSERT_TRUE(until(30s, [&] { return !fs::exists(account_file()); }));
  // The keyring's entry may go after the account file.
  EXPECT_TRUE(until(30s, [&] { return keyring_password(server.base_url()).empty(); }))
      << keyring_password(server.base_url());
  ASSERT_TRUE(until(30s, [&] { return test::valid_app_passwords(server, "anna") == "[]"; }));
  EXPECT_TRUE(screen_within(30s, connect_form_shown));
}

// A server that names a login page on another host: nothing is opened until the person, told
// where the server sends them, asks for it with "🌐  Browser öffnen".
TEST_F(Nextcloud, ALoginPageOnAnotherHostIsOpenedOnlyWhenThePersonAsks) {
  const std::string elsewhere = "https://evil.example/sso/start";
  ASSERT_TRUE(test::fake_control(server, "POST", "/_test/login_address?url=" + elsewhere));
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(open_app_tab_at_end());
  ASSERT_TRUE(screen_within(30s, connect_form_shown));
  click_and_rest(kServerField);
  type(server.base_url(), 20);
  xdo("key Return");
  // The warning with the address, and below it the row of "🌐  Browser öffnen" and "Abbrechen".
  const Rgb warning{240, 180, 80};
  std::optional<Point> open_button;
  ASSERT_TRUE(screen_within(30s, [&](const std::string& s) {
    open_button.reset();
    if (count_colour(s, 70, 250, 365, 650, warning, 10) < 100) return false;
    int warning_bottom = 0;
    for (int y = 250; y < 650; ++y) {
      if (count_colour(s, 70, y, 365, y, warning, 10) > 0) warning_bottom = y;
    }
    for (int y = warning_bottom; y < warning_bottom + 120 && !open_button; ++y) {
      if (near(pixel(s, kWidth, 110, uint32_t(y)), kButtonFill, 3) && near(pixel(s, kWidth, 110, uint32_t(y + 12)), kButtonFill, 3)) {
        open_button = Point{110, y + 8};
      }
    }
    return open_button.has_value();
  })) << keep_last_shot("login-elsewhere") << "; stderr: " << stderr_text();
  // The flow polls the server meanwhile; the browser was not asked.
  ASSERT_TRUE(until(30s, [&] { return test::fake_control(server, "GET", "/_test/log").value_or("").find("/login/v2/poll") != std::string::npos; }));
  EXPECT_FALSE(fs::exists(opened())) << test::read_file(opened());
  click_and_rest(*open_button);
  EXPECT_TRUE(until(30s, [&] { return test::read_file(opened()) == elsewhere + "\n"; }))
      << test::read_file(opened()) << keep_last_shot("login-elsewhere-open");
}

// A desktop without a keyring: the account was kept with its password in nextcloud.json (as an
// older version wrote it), so no secret service holds anything. Disconnecting removes the file
// and says so in the success toast, not in a failure about the missing keyring.
class NextcloudWithoutKeyring : public NotebookSession {
 protected:
  fs::path account_file() const { return dir / "config" / "tavrin" / "nextcloud.json"; }
  // The toast's outline in the band above the window's bottom edge, right of the open popover:
  // green for a success, red for a failure.
  static bool toast_band(const std::string& s, const std::function<bool(const Rgb&)>& is) {
    return count_where(s, 450, int(kHeight) - 140, 1040, int(kHeight) - 20, is) > 300;
  }
  static bool success_toast(const std::string& s) {
    return toast_band(s, [](const Rgb& p) { return p[1] - p[0] > 60 && p[1] > 120; });
  }
  static bool error_toast(const std::string& s) {
    return toast_band(s, [](const Rgb& p) { return p[0] - p[1] > 50 && p[0] > 110; });
  }
  test::FakeNextcloud server{{{"anna", "main-pw", "anna-id", "Anna A."}}};
};

TEST_F(NextcloudWithoutKeyring, DisconnectingShowsTheSuccessToast) {
  fs::create_directories(account_file().parent_path());
  test::write_file(account_file(), "{\"server\":\"" + server.base_url() +
                                       "\",\"login_name\":\"anna\",\"user_id\":\"anna-id\",\"app_password\":\"main-pw\"}");
  auto e = x11_env();
  ASSERT_EQ(e.count("DBUS_SESSION_BUS_ADDRESS"), 0u);
  rest_pointer();
  ASSERT_NO_FATAL_FAILURE(launch(e));
  ASSERT_NO_FATAL_FAILURE(open_app_tab_at_end());
  // The account view: its grey account line with the green sync status below it, then the row
  // of "🔄  Jetzt" and "Trennen" (its place depends on the lines above it).
  std::optional<Point> disconnect;
  const auto find_disconnect = [&](const std::string& s) {
    disconnect.reset();
    for (int y = 250; y < 650 && !disconnect; ++y) {
      if (count_colour(s, 90, y, 260, y, Rgb{190, 190, 190}, 40) < 4) continue;
      if (count_where(s, 72, y + 8, 260, y + 30, [](const Rgb& p) { return p[1] > 150 && p[1] - p[0] > 60; }) < 10) {
        continue;
      }
      for (int b = y + 30; b < y + 120; ++b) {
        if (near(pixel(s, kWidth, 252, uint32_t(b)), kButtonFill, 3) && near(pixel(s, kWidth, 140, uint32_t(b)), kButtonFill, 3)) {
          disconnect = Point{252, b + 10};
          break;
        }
      }
    }
    return disconnect.has_value();
  };
  ASSERT_TRUE(screen_within(30s, find_disconnect)) << "no account view; stderr: " << stderr_text();
  // The start's notice about the password in the file has gone first.
  ASSERT_TRUE(screen_within(30s, [](const std::string& s) { return !error_toast(s) && !success_toast(s); }));
  click_and_rest(*disconnect);
  ASSERT_TRUE(until(30s, [&] { return !fs::exists(account_file()); }));
  EXPECT_TRUE(screen_within(60s, success_toast)) << "no success toast";
  EXPECT_FALSE(error_toast(*last_shot)) << "the disconnect is reported as a failure";
  EXPECT_TRUE(screen_within(30s, [&](const std::string& s) { return !find_disconnect(s); })) << "the account stays";
}

// A server whose space is used up answers every upload with 507: the account view says that
// the server is full, in the warning colour, in a line that reaches far further right than a
// bare "Server-Fehler 507" did.
TEST_F(NextcloudWithoutKeyring, AFullServerIsShownAsFull) {
  ASSERT_TRUE(test::fake_control(server, "POST", "/_test/dav/full?on=1").has_value());
  fs::create_directories(account_file().parent_path());
  test::write_file(account_file(), "{\"server\":\"" + server.base_url() +
                                       "\",\"login_name\":\"anna\",\"user_id\":\"anna-id\",\"app_password\":\"main-pw\"}");
  rest_pointer();
  ASSERT_NO_FATAL_FAILURE(launch(x11_env()));
  ASSERT_NO_FATAL_FAILURE(open_app_tab_at_end());
  // The rightmost column of warning-coloured text in the popover.
  const auto warning_reach = [](const std::string& s) {
    int reach = 0;
    for (int y = 200; y < 700; ++y) {
      for (int x = reach + 1; x < 380; ++x) {
        if (near(pixel(s, kWidth, uint32_t(x), uint32_t(y)), Rgb{240, 180, 80}, 40)) reach = x;
      }
    }
    return reach;
  };
  EXPECT_TRUE(screen_within(60s, [&](const std::string& s) { return warning_reach(s) > kFullTextReach; }))
      << "warning text reaches x " << warning_reach(*last_shot) << "; stderr: " << stderr_text();
}

// The server goes away while the person writes: the stroke is saved on this device, and the tool
// bar's menu button and the status row at the foot of the further-functions area tell that it is
// not synchronised (in grey, not the green of everything saved), with the time since when.
class NextcloudOffline : public NotebookSession {
 protected:
  fs::path account_file() const { return dir / "config" / "tavrin" / "nextcloud.json"; }
  bool uploaded_page() const {
    return cloud && test::fake_control(*cloud, "GET", "/_test/log").value_or("").find("/default/page_1.json") !=
                        std::string::npos;
  }
  std::unique_ptr<test::FakeNextcloud> cloud =
      std::make_unique<test::FakeNextcloud>(std::vector<test::FakeNextcloudUser>{{"anna", "main-pw", "anna-id", "Anna A."}});
};

// The menu button's save dot at its top right corner, in a colour.
bool save_dot(const std::string& s, const Rgb& colour) { return count_colour(s, 30, 631, 44, 643, colour, 12) >= 6; }

TEST_F(NextcloudOffline, TheToolBarAndTheMenuTellThatChangesAreNotSynced) {
  const Rgb synced_green{46, 204, 113};
  const Rgb unsynced_grey{149, 165, 166};
  fs::create_directories(account_file().parent_path());
  test::write_file(account_file(), "{\"server\":\"" + cloud->base_url() +
                                       "\",\"login_name\":\"anna\",\"user_id\":\"anna-id\",\"app_password\":\"main-pw\"}");
  rest_pointer();
  ASSERT_NO_FATAL_FAILURE(launch(x11_env()));
  ASSERT_TRUE(screen_within(30s, page_shown));
  // The first round has taken the page to the server: everything saved, in green.
  ASSERT_TRUE(until(30s, [&] { return uploaded_page(); })) << "stderr: " << stderr_text();
  ASSERT_TRUE(screen_within(30s, [&](const std::string& s) { return save_dot(s, synced_green); }))
      << keep_last_shot("offline-before");

  cloud.reset();
  drag(window, 1, line({640, 300}, {760, 380}));
  rest_pointer();
  // The autosave's round finds the server gone.
  ASSERT_TRUE(page_within(30s, [](const std::string& p) { return p.find("\"samples\":[{") != std::string::npos; }));
  EXPECT_TRUE(screen_within(60s, [&](const std::string& s) { return save_dot(s, unsynced_grey); }))
      << keep_last_shot("offline-tool-bar") << "; stderr: " << stderr_text();

  click_and_rest(kMenuButton);
  // The status row and the note under it: "Nur hier gespeichert", "Nicht synchronisiert – Server
  // nicht erreichbar seit …", both grey; no green of "Alles gespeichert".
  EXPECT_TRUE(screen_within(30s, [&](const std::string& s) {
    return popover_shown(s) && count_colour(s, 60, 560, 370, 720, unsynced_grey, 8) > 150 &&
           count_colour(s, 60, 560, 370, 720, synced_green, 8) < 10;
  })) << keep_last_shot("offline-menu");
  end_cleanly();
}

}  // namespace
}  // namespace tavrin::gui_test
