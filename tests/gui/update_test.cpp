// Self-update from the user's side, against a release server the test runs on loopback with its
// own CA (trusted through the program's CA-file setting) and its own signing key: the release
// check at start finds nothing newer; the further-functions area's update button opens the
// update centre; after a release appears, "Nach Updates suchen" shows it with its notes, the
// tool bar's menu button gets its update dot and the status row its update text; the starred
// AppImage is downloaded and verified, and installing it puts the new file in place of the
// AppImage the program was started from, the old one kept as its backup.
#include <functional>

#include "gui/notebook_session.h"
#include "update/fake_release_server.h"

namespace tavrin::gui_test {
namespace {

namespace fs = std::filesystem;

const std::string kAsset = "tavrin_0.53.0_x86_64.AppImage";
const std::string kNewAppImage = "#!/bin/sh\necho tavrin 0.53.0\n";
const std::string kOldAppImage = "#!/bin/sh\necho tavrin 0.52.1\n";

// Window points of the widgets (1280 × 850 window, tool bar on the left, the further-functions
// area beside it, the update centre at the top centre).
constexpr int kStatusRowY = 629;          // the status row at the further-functions area's foot
constexpr int kStatusButtonRight = 358;   // its update button's right edge
constexpr Point kCheckButton{525, 226};
constexpr Point kStarredAsset{566, 422};  // the first artefact of the release
constexpr Point kInstallButton{569, 350};

const Rgb kGreen{46, 204, 113};
const Rgb kRecommended{110, 195, 255};
const Rgb kNotes{210, 210, 210};
const Rgb kUpdateDot{52, 152, 219};

class Update : public NotebookSession {
 protected:
  void SetUp() override {
    NotebookSession::SetUp();
    if (HasFatalFailure()) return;
    if (find_program("minisign").empty()) GTEST_FAIL() << "minisign is not installed";
    if (find_program("openssl").empty()) GTEST_FAIL() << "openssl is not installed";
    fs::create_directories(dir / "certs");
    fs::create_directories(dir / "keys");
    certs = test::make_test_certificates(dir / "certs");
    key = test::make_minisign_key(dir / "keys", "release");
    server = std::make_unique<test::FakeReleaseServer>(site, certs);
    fs::create_directories(appimage.parent_path());
    test::write_file(appimage, kOldAppImage);
    fs::permissions(appimage, fs::perms::owner_all);
  }

  void start() {
    auto e = x11_env();
    e["APPIMAGE"] = appimage.string();
    e["TAVRIN_UPDATE_SERVER"] = server->base();
    e["TAVRIN_UPDATE_CA_FILE"] = certs.ca.string();
    e["TAVRIN_UPDATE_PUBLIC_KEY"] = key.public_key;
    rest_pointer();
    launch(e);
  }

  test::TempDir site;
  test::TestCertificates certs;
  test::MinisignKey key;
  std::unique_ptr<test::FakeReleaseServer> server;
  fs::path appimage = dir / "apps" / "tavrin-x86_64.AppImage";
};

// The left edge of the status row's update button, which stands at the row's right end and is
// as wide as its text; 0 while the row is not drawn.
int status_button_left(const std::string& s) {
  const int y = kStatusRowY - 11;  // inside the button, above its text
  if (!near(pixel(s, kWidth, kStatusButtonRight - 4, y), kButtonFill, 3)) return 0;
  int x = kStatusButtonRight - 4;
  while (x > 100 && near(pixel(s, kWidth, x - 1, y), kButtonFill, 3)) --x;
  return x;
}

// The update centre's state section (below its check button) in the green of "✔ …": up to date,
// or the downloaded file.
bool state_row_green(const std::string& s) { return count_colour(s, 440, 280, 840, 295, kGreen, 4) > 30; }

// The release view: its first artefact starred in blue, and the notes under "Änderungen:".
bool release_shown(const std::string& s) {
  return count_colour(s, 440, 412, 700, 432, kRecommended, 6) > 40 && count_colour(s, 440, 350, 600, 365, kNotes, 4) > 10;
}

bool update_dot(const std::string& s) { return near(pixel(s, kWidth, 23, 637), kUpdateDot, 4); }

TEST_F(Update, ACheckFindsTheReleaseAndInstallingReplacesTheAppImage) {
  // At start the server has nothing newer.
  server->publish("v0.52.1", {{"tavrin_0.52.1_x86_64.AppImage", kOldAppImage}}, key);
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_TRUE(screen_within(30s, [](const std::string& s) { return page_shown(s); }));

  // The further-functions area's update button opens the update centre, which shows the start's
  // check: up to date, and no update dot on the menu button.
  const auto open_centre_from_status_row = [&](int& button_left) {
    click_and_rest(kMenuButton);
    ASSERT_TRUE(screen_within(30s, [&](const std::string& s) { return popover_shown(s) && (button_left = status_button_left(s)) > 0; }));
    click_and_rest({(button_left + kStatusButtonRight) / 2, kStatusRowY});
  };
  int neutral_left = 0;
  open_centre_from_status_row(neutral_left);
  ASSERT_TRUE(screen_within(30s, [](const std::string& s) { return !popover_shown(s) && state_row_green(s); }))
      << stderr_text();
  EXPECT_FALSE(update_dot(*last_shot));
  EXPECT_NE(server->request_log().find("/api/v1/repos/tavrin/tavrin/releases/latest"), std::string::npos);
  // Measured again now that the check is over: the neutral text.
  open_centre_from_status_row(neutral_left);
  ASSERT_TRUE(screen_within(30s, [](const std::string& s) { return !popover_shown(s) && state_row_green(s); }));

  // A release appears; the user checks and sees it with its notes and its AppImage starred.
  std::vector<test::FakeAsset> assets{{kAsset, kNewAppImage}, {"tavrin_0.53.0_amd64.deb", "a package"}};
  server->publish("v0.53.0", assets, key, "Schneller beim Blättern");
  click_and_rest(kCheckButton);
  ASSERT_TRUE(screen_within(30s, release_shown));
  EXPECT_TRUE(update_dot(*last_shot));

  // The status row says so too: its button grew with the text of an update waiting.
  int available_left = 0;
  open_centre_from_status_row(available_left);
  EXPECT_LT(available_left, neutral_left - 10);
  ASSERT_TRUE(screen_within(30s, [](const std::string& s) { return !popover_shown(s) && release_shown(s); }));

  // Choosing the starred artefact downloads and verifies it; installing puts it in place.
  click_and_rest(kStarredAsset);
  ASSERT_TRUE(screen_within(30s, [](const std::string& s) { return state_row_green(s) && !release_shown(s); }))
      << stderr_text();
  const fs::path downloaded = dir / "cache" / "tavrin" / "updates" / kAsset;
  ASSERT_TRUE(fs::exists(downloaded));
  click_and_rest(kInstallButton);
  ASSERT_TRUE(until(30s, [&] { return test::read_file(appimage) == kNewAppImage; })) << stderr_text();
  EXPECT_EQ(test::read_file(fs::path(appimage.string() + ".bak")), kOldAppImage);
  EXPECT_EQ(fs::status(appimage).permissions() & fs::perms::all, static_cast<fs::perms>(0755));
  EXPECT_FALSE(fs::exists(downloaded));
  EXPECT_EQ(test::list_dir(appimage.parent_path()),
            (std::vector<std::string>{appimage.filename().string(), appimage.filename().string() + ".bak"}));

  // The status row now reads that the update is ready: a shorter text than before.
  click_and_rest(kMenuButton);
  int ready_left = 0;
  ASSERT_TRUE(screen_within(30s, [&](const std::string& s) { return popover_shown(s) && (ready_left = status_button_left(s)) > 0; }));
  EXPECT_GT(ready_left, available_left + 10);
}

}  // namespace
}  // namespace tavrin::gui_test
