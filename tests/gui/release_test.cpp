// A release from its making to the user's update, on this machine: the build's own throwaway
// key is built into a second program; CPack packages the build as version 0.53.0 and
// scripts/make-release turns the package, the key and the tests' recognition network into the
// release's assets; a release server of the Gitea form serves them over HTTPS on loopback. The
// program, placed under /usr/local/bin in a mount namespace of its own so that it counts as a
// system package, finds the release at start, downloads the package after checking the signed
// checksum list with its built-in key, and hands it to the desktop's opener (a stub here); then
// it downloads the language pack from the same server and reads a word written with the mouse.
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>

#include "gui/recognition_session.h"
#include "gui/update_centre_view.h"
#include "support/loopback_server.h"
#include "support/test_models.h"

#ifndef TAVRIN_SIGNED_EXECUTABLE
#define TAVRIN_SIGNED_EXECUTABLE ""
#define TAVRIN_TEST_RELEASE_KEY ""
#endif

namespace tavrin::gui_test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kVersion = "0.53.0";
const std::string kDownloads = "/tavrin/tavrin/releases/download/";

// Runs a command line; true when it ended with status 0. Its output goes to `log`.
bool run(const std::string& command, const fs::path& log) {
  return std::system((command + " >" + log.string() + " 2>&1").c_str()) == 0;
}

// The latest release in the form Gitea's API gives it, with every file of `folder` as an asset.
std::string release_json(const std::string& base, const fs::path& folder) {
  // The package first, as the first artefact listed.
  std::vector<std::string> names = test::list_dir(folder);
  std::stable_partition(names.begin(), names.end(), [](const std::string& n) { return n.ends_with(".deb"); });
  std::string assets;
  int id = 1;
  for (const std::string& name : names) {
    if (!fs::is_regular_file(folder / name)) continue;
    if (!assets.empty()) assets += ",";
    assets += "{\"id\":" + std::to_string(id++) + ",\"name\":\"" + name + "\",\"size\":" +
              std::to_string(fs::file_size(folder / name)) + ",\"download_count\":0,\"browser_download_url\":\"" + base +
              kDownloads + "v" + kVersion + "/" + name + "\"}";
  }
  return std::string("{\"id\":53,\"tag_name\":\"v") + kVersion + "\",\"name\":\"tavrin " + kVersion +
         "\",\"body\":\"Schneller beim Blättern\",\"prerelease\":false,\"published_at\":\"2026-12-17T00:00:00Z\","
         "\"html_url\":\"" + base + "/tavrin/tavrin/releases/tag/v" + kVersion + "\",\"assets\":[" + assets + "]}";
}

class Release : public Recognition {
 protected:
  void SetUp() override {
    Recognition::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(TAVRIN_BUILT_FOR_TESTS) << "configure with -DTAVRIN_TEST_OVERRIDES=ON (make test does)";
    for (const char* tool : {"minisign", "openssl", "cpack", "dpkg-deb", "unshare", "mount"}) {
      ASSERT_FALSE(find_program(tool).empty()) << tool << " is not installed";
    }
    ASSERT_TRUE(fs::exists(test::real_recognition_model())) << "missing: run scripts/install-deps";
  }
};

TEST_F(Release, AReleaseMadeHereIsFoundVerifiedOpenedAndItsLanguagePackReadsAWord) {
  // The package and the release's assets.
  const fs::path out = dir / "release";
  ASSERT_TRUE(run("cpack -G DEB --config " + std::string(TAVRIN_CPACK_CONFIG) + " -B " + (dir / "pkg").string() +
                      " -D CPACK_PACKAGE_VERSION=" + kVersion,
                  dir / "cpack.log"))
      << test::read_file(dir / "cpack.log");
  const fs::path deb = dir / "pkg" / (std::string("tavrin_") + kVersion + "_amd64.deb");
  ASSERT_TRUE(fs::exists(deb)) << test::read_file(dir / "cpack.log");
  ASSERT_TRUE(run("TAVRIN_RELEASE_PACKAGE=" + deb.string() + " " + TAVRIN_SOURCE_DIR + "/scripts/make-release " +
                      kVersion + " " + TAVRIN_TEST_RELEASE_KEY + " " + test::test_models_dir() + " " + out.string(),
                  dir / "release.log"))
      << test::read_file(dir / "release.log");
  EXPECT_EQ(test::list_dir(out), (std::vector<std::string>{"SHA256SUMS.txt", "SHA256SUMS.txt.minisig", "ocr-models-v1",
                                                           deb.filename().string()}));
  EXPECT_EQ(test::list_dir(out / "ocr-models-v1"),
            (std::vector<std::string>{"latin_ppocrv5_dict.txt", "latin_ppocrv5_rec.onnx"}));

  // The release server.
  test::TempDir site;
  const test::TestCertificates certs = test::make_test_certificates(site.path());
  test::LoopbackServer server(site / "routes.json", certs.server_cert, certs.server_key, site / "requests.log");
  const std::string base = "https://127.0.0.1:" + std::to_string(server.port());
  test::write_file(site / "release.json", release_json(base, out));
  std::string routes = "{\"/api/v1/repos/tavrin/tavrin/releases/latest\": {\"body_file\": \"" +
                       (site / "release.json").string() + "\"}";
  for (const std::string& name : test::list_dir(out)) {
    if (fs::is_regular_file(out / name)) {
      routes += ", \"" + kDownloads + "v" + kVersion + "/" + name + "\": {\"body_file\": \"" + (out / name).string() + "\"}";
    }
  }
  for (const std::string& name : test::list_dir(out / "ocr-models-v1")) {
    routes += ", \"" + kDownloads + "ocr-models-v1/" + name + "\": {\"body_file\": \"" +
              (out / "ocr-models-v1" / name).string() + "\"}";
  }
  test::write_file(site / "routes.json", routes + "}");

  // The program with the build's key, installed as a system package would put it, and the
  // desktop's opener, which writes down what it was asked to open.
  fs::create_directories(dir / "installed");
  fs::copy_file(TAVRIN_SIGNED_EXECUTABLE, dir / "installed" / "tavrin");
  fs::create_directories(dir / "stub");
  const fs::path opened = dir / "opened.txt";
  test::write_file(dir / "stub" / "xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$@\" > " + opened.string() + ".part && mv " +
                                                 opened.string() + ".part " + opened.string() + "\n");
  fs::permissions(dir / "stub" / "xdg-open", fs::perms::owner_all);
  test::write_file(dir / "run-installed",
                   "#!/bin/sh\nexec unshare --user --map-root-user --mount sh -c "
                   "'mount --bind \"$1\" /usr/local/bin && exec /usr/local/bin/tavrin' sh " +
                       (dir / "installed").string() + "\n");
  fs::permissions(dir / "run-installed", fs::perms::owner_all);
  program = (dir / "run-installed").string();
  ASSERT_NO_FATAL_FAILURE(start({{"PATH", (dir / "stub").string() + ":/usr/bin:/bin"},
                                 {"TAVRIN_UPDATE_SERVER", base},
                                 {"TAVRIN_UPDATE_CA_FILE", certs.ca.string()},
                                 {"TAVRIN_OCR_BASE_URL", base + kDownloads + "ocr-models-v1"},
                                 {"TAVRIN_OCR_CA_FILE", certs.ca.string()}}));
  ASSERT_TRUE(screen_within(60s, page_shown)) << stderr_text();

  // The check at start found the release, which this build can install: the tool bar marks it.
  ASSERT_TRUE(screen_within(60s, update_dot)) << stderr_text();
  click_and_rest(kMenuButton);
  int button_left = 0;
  ASSERT_TRUE(screen_within(30s, [&](const std::string& s) { return popover_shown(s) && (button_left = status_button_left(s)) > 0; }));
  click_and_rest({(button_left + kStatusButtonRight) / 2, kStatusRowY});
  // The package is the artefact recommended for a system package.
  ASSERT_TRUE(screen_within(30s, [](const std::string& s) { return !popover_shown(s) && release_shown(s); }));
  click_and_rest(kStarredAsset);
  ASSERT_TRUE(screen_within(60s, [](const std::string& s) { return state_row_green(s) && !release_shown(s); }))
      << stderr_text();
  const fs::path downloaded = dir / "cache" / "tavrin" / "updates" / deb.filename();
  ASSERT_EQ(test::read_file(downloaded), test::read_file(deb));
  const std::string log = test::read_file(site / "requests.log");
  EXPECT_LT(log.find("/SHA256SUMS.txt.minisig"), log.find(deb.filename().string())) << log;
  click_and_rest(kInstallButton);
  ASSERT_TRUE(until(30s, [&] { return test::read_file(opened) == downloaded.string() + "\n"; }))
      << "opened: " << test::read_file(opened) << "\nstderr: " << stderr_text();

  // The language pack from the same server.
  key("Escape");
  ASSERT_TRUE(screen_within(30s, [](const std::string& s) { return !state_row_green(s) && page_shown(s); }));
  ASSERT_NO_FATAL_FAILURE(open_app_tab());
  click_and_rest(at(kDownloadButton));
  const auto installed = [&] {
    return test::read_file(model_folder() / "latin_ppocrv5_rec.onnx") ==
               test::read_file(out / "ocr-models-v1" / "latin_ppocrv5_rec.onnx") &&
           test::read_file(model_folder() / "latin_ppocrv5_dict.txt") ==
               test::read_file(out / "ocr-models-v1" / "latin_ppocrv5_dict.txt");
  };
  ASSERT_TRUE(until(60s, installed)) << "stderr: " << stderr_text();
  ASSERT_TRUE(screen_within(60s, [this](const std::string& s) { return active_label_top(s, dx).has_value(); }));
  EXPECT_NE(test::read_file(site / "requests.log").find(kDownloads + "ocr-models-v1/latin_ppocrv5_rec.onnx"),
            std::string::npos);

  // A word written with the mouse is read with it.
  key("Escape");
  ASSERT_TRUE(screen_within(30s, [](const std::string& s) { return !popover_shown(s) && word_ink(s) == 0; }));
  write_word("HELLO");
  ASSERT_TRUE(screen_within(60s, [](const std::string& s) { return word_ink(s) > 300; })) << "the word is not on the page";
  ASSERT_NO_FATAL_FAILURE(open_app_tab());
  ASSERT_TRUE(screen_within(60s, [this](const std::string& s) { return active_label_top(s, dx).has_value(); }));
  click_and_rest({kIndexX + dx, *active_label_top(*last_shot, dx) + kRowBelowLabel});
  const fs::path cache = notebook() / ".ocr_cache.json";
  ASSERT_TRUE(until(60s, [&] { return test::read_file(cache).find("\"HELLO\"") != std::string::npos; }))
      << "cache: " << test::read_file(cache) << "\nstderr: " << stderr_text();
}

}  // namespace
}  // namespace tavrin::gui_test
