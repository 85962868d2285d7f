// Self-update from the user's side, against a release server the test runs on loopback with its
// own CA (trusted through the program's CA-file setting) and its own signing key: the release
// check at start finds nothing newer; the further-functions area's update button opens the
// update centre; after a release appears, "Nach Updates suchen" shows it with its notes, the
// tool bar's menu button gets its update dot and the status row its update text; the starred
// AppImage is downloaded and verified, and installing it puts the new file in place of the
// AppImage the program was started from, the old one kept as its backup.
#include <functional>

#include "gui/update_centre_view.h"
#include "update/fake_release_server.h"

#ifndef TAVRIN_SHIPPED_EXECUTABLE
#define TAVRIN_SHIPPED_EXECUTABLE ""
#endif

namespace tavrin::gui_test {
namespace {

namespace fs = std::filesystem;

const std::string kAsset = "tavrin_0.53.0_x86_64.AppImage";
const std::string kNewAppImage = "#!/bin/sh\necho tavrin 0.53.0\n";
const std::string kOldAppImage = "#!/bin/sh\necho tavrin 0.52.1\n";

class Update : public NotebookSession {
 protected:
  void SetUp() override {
    NotebookSession::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(TAVRIN_BUILT_FOR_TESTS) << "the test's server is named by the environment: configure with "
                                           "-DTAVRIN_TEST_OVERRIDES=ON (make test does)";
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

  // with_key: the signing key given to the build, as a packager's setting would.
  void start(bool with_key = true) {
    auto e = x11_env();
    e["APPIMAGE"] = appimage.string();
    e["TAVRIN_UPDATE_SERVER"] = server->base();
    e["TAVRIN_UPDATE_CA_FILE"] = certs.ca.string();
    if (with_key) e["TAVRIN_UPDATE_PUBLIC_KEY"] = key.public_key;
    rest_pointer();
    launch(e);
  }

  test::TempDir site;
  test::TestCertificates certs;
  test::MinisignKey key;
  std::unique_ptr<test::FakeReleaseServer> server;
  fs::path appimage = dir / "apps" / "tavrin-x86_64.AppImage";
};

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
  // The download goes last, after the new AppImage took the old one's place.
  ASSERT_TRUE(until(30s, [&] { return test::read_file(appimage) == kNewAppImage && !fs::exists(downloaded); }))
      << stderr_text();
  EXPECT_EQ(test::read_file(fs::path(appimage.string() + ".bak")), kOldAppImage);
  EXPECT_EQ(fs::status(appimage).permissions() & fs::perms::all, static_cast<fs::perms>(0755));
  EXPECT_EQ(test::list_dir(appimage.parent_path()),
            (std::vector<std::string>{appimage.filename().string(), appimage.filename().string() + ".bak"}));

  // The status row now reads that the update is ready: a shorter text than before.
  click_and_rest(kMenuButton);
  int ready_left = 0;
  ASSERT_TRUE(screen_within(30s, [&](const std::string& s) { return popover_shown(s) && (ready_left = status_button_left(s)) > 0; }));
  EXPECT_GT(ready_left, available_left + 10);
}

// A build without a signing key would refuse every download: the check still tells of the new
// version in the status row, but the centre says that this build installs no updates and offers
// no artefact, and the tool bar shows no update dot.
TEST_F(Update, ABuildWithoutAKeyTellsOfTheReleaseButOffersNoInstall) {
  const Rgb no_key_note{241, 196, 15};
  server->publish("v0.53.0", {{kAsset, kNewAppImage}}, key, "Schneller beim Blättern");
  ASSERT_NO_FATAL_FAILURE(start(false));
  ASSERT_TRUE(screen_within(30s, [](const std::string& s) { return page_shown(s); }));
  ASSERT_TRUE(until(30s, [&] { return server->request_log().find("/releases/latest") != std::string::npos; }));

  click_and_rest(kMenuButton);
  int button_left = 0;
  ASSERT_TRUE(screen_within(30s, [&](const std::string& s) {
    return popover_shown(s) && (button_left = status_button_left(s)) > 0;
  }));
  click_and_rest({(button_left + kStatusButtonRight) / 2, kStatusRowY});
  // The centre with the release's notes and the note in place of the artefacts.
  ASSERT_TRUE(screen_within(30s, [&](const std::string& s) {
    return !popover_shown(s) && count_colour(s, 440, 150, 840, 260, no_key_note, 6) > 40 &&
           count_colour(s, 440, 300, 840, 420, kNotes, 4) > 10;
  })) << stderr_text();
  EXPECT_EQ(count_colour(*last_shot, 440, 300, 840, 520, kRecommended, 6), 0) << "an artefact is offered";
  EXPECT_FALSE(update_dot(*last_shot));
  EXPECT_EQ(server->request_log().find("/files/"), std::string::npos) << "something was downloaded";
}

// A download the program refuses (its checksum list is signed with a key this build does not
// trust) is reported under its own heading, wider than the "Abfrage fehlgeschlagen:" that a
// failed check shows afterwards in the same place.
TEST_F(Update, ARefusedDownloadIsNotReportedAsAFailedCheck) {
  const Rgb error_red{231, 76, 60};
  fs::create_directories(dir / "other-keys");
  const test::MinisignKey stranger = test::make_minisign_key(dir / "other-keys", "stranger");
  server->publish("v0.53.0", {{kAsset, kNewAppImage}}, stranger, "Schneller beim Blättern");
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_TRUE(screen_within(30s, [](const std::string& s) { return page_shown(s); }));
  click_and_rest(kMenuButton);
  int button_left = 0;
  ASSERT_TRUE(screen_within(30s, [&](const std::string& s) { return popover_shown(s) && (button_left = status_button_left(s)) > 0; }));
  click_and_rest({(button_left + kStatusButtonRight) / 2, kStatusRowY});
  ASSERT_TRUE(screen_within(30s, [](const std::string& s) { return !popover_shown(s) && release_shown(s); })) << stderr_text();

  // The right end of the red heading; 0 while there is none.
  const auto heading_end = [&](const std::string& s) {
    if (count_colour(s, 440, 270, 840, 300, error_red, 6) < 30) return 0;
    int end = 0;
    for (int x = 440; x < 840; ++x) {
      if (count_colour(s, x, 270, x, 300, error_red, 6) > 0) end = x;
    }
    return end;
  };
  click_and_rest(kStarredAsset);
  int refused = 0;
  ASSERT_TRUE(screen_within(30s, [&](const std::string& s) { return (refused = heading_end(s)) > 0; }))
      << keep_last_shot("refused-download") << "; stderr: " << stderr_text();
  EXPECT_FALSE(fs::exists(dir / "cache" / "tavrin" / "updates" / kAsset));

  // Now a check that fails: the server is gone.
  server.reset();
  click_and_rest(kCheckButton);
  int failed_check = 0;
  ASSERT_TRUE(screen_within(30s, [&](const std::string& s) {
    failed_check = heading_end(s);
    return failed_check > 0 && failed_check != refused;
  })) << keep_last_shot("failed-check") << "; heading end " << refused;
  EXPECT_GT(refused, failed_check + 20) << "the refused download's heading is the failed check's";
}

// The AppImage comes over a slow line: the progress panel shows with "Abbrechen", whose click
// ends the download; a toast says so, the centre offers the release again and the update cache
// holds no file of it.
TEST_F(Update, ASlowDownloadIsCancelledFromTheProgressPanel) {
  server->publish("v0.53.0",
                  {{kAsset, kNewAppImage + std::string(200000, '#'), -1, R"("chunk_delay_ms": 100, "chunk_size": 2000)"}},
                  key, "Schneller beim Blättern");
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_TRUE(screen_within(30s, [](const std::string& s) { return page_shown(s); }));
  click_and_rest(kMenuButton);
  int button_left = 0;
  ASSERT_TRUE(screen_within(30s, [&](const std::string& s) { return popover_shown(s) && (button_left = status_button_left(s)) > 0; }));
  click_and_rest({(button_left + kStatusButtonRight) / 2, kStatusRowY});
  ASSERT_TRUE(screen_within(30s, [](const std::string& s) { return !popover_shown(s) && release_shown(s); })) << stderr_text();

  click_and_rest(kStarredAsset);
  std::optional<Point> cancel;
  ASSERT_TRUE(screen_within(60s, [&](const std::string& s) { return (cancel = progress_cancel_button(s)).has_value(); }))
      << "no progress panel; screenshot " << keep_last_shot("update_progress") << "; stderr: " << stderr_text();
  click_at(*cancel);
  bool toast_seen = false;
  EXPECT_TRUE(screen_within(60s, [&](const std::string& s) {
    toast_seen = toast_seen || success_toast_outline(s);
    return toast_seen && !progress_cancel_button(s) && release_shown(s);
  })) << "screenshot " << keep_last_shot("update_cancelled") << "; stderr: " << stderr_text();
  EXPECT_NE(server->request_log().find("/files/" + kAsset), std::string::npos);
  EXPECT_TRUE(test::list_dir(dir / "cache" / "tavrin" / "updates").empty())
      << testing::PrintToString(test::list_dir(dir / "cache" / "tavrin" / "updates"));
}

// The program as it ships takes no trust from its environment: pointed at the test's server,
// with the test's key and certificate authority, it still asks its built-in server (which is
// not reachable here, or refuses), and the test's server hears nothing.
TEST_F(Update, AShippedBuildIgnoresTheEnvironmentsServerKeyAndAuthority) {
  const Rgb error_red{231, 76, 60};
  server->publish("v0.53.0", {{kAsset, kNewAppImage}}, key, "Schneller beim Blättern");
  program = TAVRIN_SHIPPED_EXECUTABLE;
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_TRUE(screen_within(30s, [](const std::string& s) { return page_shown(s); }));
  click_and_rest(kMenuButton);
  int button_left = 0;
  ASSERT_TRUE(screen_within(30s, [&](const std::string& s) { return popover_shown(s) && (button_left = status_button_left(s)) > 0; }));
  click_and_rest({(button_left + kStatusButtonRight) / 2, kStatusRowY});
  // The check of the start has ended in the centre's error heading.
  ASSERT_TRUE(screen_within(90s, [&](const std::string& s) {
    return !popover_shown(s) && count_colour(s, 440, 270, 840, 300, error_red, 6) > 30;
  })) << stderr_text();
  EXPECT_EQ(server->request_log(), "");
  EXPECT_FALSE(update_dot(*last_shot));
}

}  // namespace
}  // namespace tavrin::gui_test
