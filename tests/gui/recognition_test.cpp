// Handwriting recognition as a user meets it on Xvfb: a word written with the mouse is indexed
// from the recognition section, found by the search window and its hit opens its page; and the
// language pack is downloaded from a loopback HTTPS server (certificates made by the test) and
// removed again from the same section; a download on a slow line is cancelled from the progress
// panel and leaves nothing installed.
#include <functional>
#include <memory>

#include "gui/recognition_session.h"
#include "support/loopback_server.h"
#include "support/test_models.h"

namespace tavrin::gui_test {
namespace {

namespace fs = std::filesystem;

// "✍T" in the tool bar of the select tool (the other widgets are in recognition_session.h).
constexpr Point kConvertButton{30, 525};

std::string manifest(int current_index) {
  return R"({"format_version":9,"id":"default","title":"Heft","created_at":1,"modified_at":2,"current_page_index":)" +
         std::to_string(current_index) + R"(,"next_stroke_id":10,"next_page_id":3,"pages":[{"id":1},{"id":2}]})";
}

TEST_F(Recognition, AWordWrittenWithTheMouseIsIndexedFoundAndItsHitOpensItsPage) {
  ASSERT_TRUE(fs::exists(test::real_recognition_model())) << "missing: run scripts/install-deps";
  fs::create_directories(model_folder());
  fs::create_symlink(test::real_recognition_model(), model_folder() / "latin_ppocrv5_rec.onnx");
  fs::create_symlink(test::real_recognition_dictionary(), model_folder() / "latin_ppocrv5_dict.txt");
  // Two empty pages; the second is open.
  fs::create_directories(notebook());
  test::write_file(notebook() / "manifest.json", manifest(1));
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_TRUE(screen_within(60s, [](const std::string& s) { return page_shown(s) && word_ink(s) == 0; }));

  write_word("HELLO");
  ASSERT_TRUE(screen_within(60s, [](const std::string& s) { return word_ink(s) > 300; })) << "the word is not on the page";

  // Indexed from the recognition section: the cache holds the word.
  ASSERT_NO_FATAL_FAILURE(open_app_tab());
  ASSERT_TRUE(screen_within(60s, [this](const std::string& s) { return active_label_top(s, dx).has_value(); }))
      << "the recognition section does not show the language pack as active";
  click_and_rest({kIndexX + dx, *active_label_top(*last_shot, dx) + kRowBelowLabel});
  const fs::path cache = notebook() / ".ocr_cache.json";
  ASSERT_TRUE(until(60s, [&] { return test::read_file(cache).find("\"HELLO\"") != std::string::npos; }))
      << "cache: " << test::read_file(cache) << "\nstderr: " << stderr_text();

  // To the first page, then the search finds the word and its hit brings the second page back.
  key("Escape");
  key("Home");
  ASSERT_TRUE(screen_within(60s, [](const std::string& s) { return page_shown(s) && word_ink(s) == 0; }));
  key("ctrl+f");
  type("hello");
  ASSERT_TRUE(screen_within(60s, [](const std::string& s) { return pixel(s, kWidth, kHitCorner.x, kHitCorner.y) != kWindowFill; }))
      << "no hit listed";
  click_and_rest(kFirstHit);
  ASSERT_TRUE(screen_within(60s, [](const std::string& s) { return word_ink(s) > 300; })) << "the hit's page is not shown";
}

// A written word selected with the select tool becomes a text box from the tool bar's "✍T":
// the handwriting goes, the recognised text stands in its place.
TEST_F(Recognition, ASelectedWordBecomesTextFromTheToolBar) {
  ASSERT_TRUE(fs::exists(test::real_recognition_model())) << "missing: run scripts/install-deps";
  fs::create_directories(model_folder());
  fs::create_symlink(test::real_recognition_model(), model_folder() / "latin_ppocrv5_rec.onnx");
  fs::create_symlink(test::real_recognition_dictionary(), model_folder() / "latin_ppocrv5_dict.txt");
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_TRUE(screen_within(60s, [](const std::string& s) { return page_shown(s) && word_ink(s) == 0; }));
  write_word("HELLO");
  ASSERT_TRUE(page_within(60s, [](const std::string& p) { return count_of(p, "\"samples\":") >= 8; })) << page();

  // The select tool, a band drawn around the word, and the conversion.
  key("v");
  drag(window, 1, line({kWordAt.x - 40, kWordAt.y - 40}, {kWordAt.x + 440, kWordAt.y + kLetterHeight + 40}));
  // The button is enabled once something is selected: its label turns from grey to white.
  ASSERT_TRUE(screen_within(60s, [](const std::string& s) {
    return count_where(s, kConvertButton.x - 14, kConvertButton.y - 10, kConvertButton.x + 14, kConvertButton.y + 10,
                       [](const Rgb& p) { return p[0] > 190 && p[1] > 190 && p[2] > 190; }) > 5;
  })) << "the conversion button stays disabled";
  click_and_rest(kConvertButton);
  ASSERT_TRUE(page_within(60s, [](const std::string& p) {
    // The text box is the page's only stroke.
    return p.find("\"text\":{\"content\":\"HELLO\"") != std::string::npos && count_of(p, "\"samples\":") == 1;
  })) << page() << "\nstderr: " << stderr_text();
}

TEST_F(Recognition, TheLanguagePackIsDownloadedOverHttpsAndRemovedAgain) {
  ASSERT_TRUE(TAVRIN_BUILT_FOR_TESTS) << "the test's server is named by the environment: configure with "
                                         "-DTAVRIN_TEST_OVERRIDES=ON (make test does)";
  ASSERT_TRUE(fs::exists(test::real_recognition_model())) << "missing: run scripts/install-deps";
  test::TempDir server_dir;
  const test::TestCertificates certs = test::make_test_certificates(server_dir.path());
  test::write_file(server_dir / "routes.json",
                   R"({"/pack/latin_ppocrv5_rec.onnx": {"body_file": ")" + test::real_recognition_model() +
                       R"("}, "/pack/latin_ppocrv5_dict.txt": {"body_file": ")" + test::real_recognition_dictionary() +
                       R"("}})");
  test::LoopbackServer server(server_dir / "routes.json", certs.server_cert, certs.server_key);
  ASSERT_NO_FATAL_FAILURE(start({{"TAVRIN_OCR_BASE_URL", server.url("/pack")}, {"TAVRIN_OCR_CA_FILE", certs.ca.string()}}));
  ASSERT_TRUE(screen_within(60s, page_shown));
  ASSERT_NO_FATAL_FAILURE(open_app_tab());
  click_and_rest(at(kDownloadButton));
  const auto installed = [&] {
    std::error_code ec;
    return fs::file_size(model_folder() / "latin_ppocrv5_rec.onnx", ec) == fs::file_size(test::real_recognition_model()) &&
           fs::file_size(model_folder() / "latin_ppocrv5_dict.txt", ec) == fs::file_size(test::real_recognition_dictionary());
  };
  ASSERT_TRUE(until(60s, installed)) << "stderr: " << stderr_text();
  ASSERT_TRUE(screen_within(60s, [this](const std::string& s) { return active_label_top(s, dx).has_value(); }))
      << "the section does not show the language pack as active";

  click_and_rest({kRemoveX + dx, *active_label_top(*last_shot, dx) + kRowBelowLabel});
  ASSERT_TRUE(until(60s, [&] { return !fs::exists(model_folder()); })) << "the model folder stays";
  ASSERT_TRUE(screen_within(60s, [this](const std::string& s) { return !active_label_top(s, dx); }))
      << "the section still shows the language pack";
}

// The download runs on a slow line: the progress panel shows with "Abbrechen", whose click ends
// the download; a toast says so, the panel goes, and no file of the pack is stored.
TEST_F(Recognition, ASlowLanguagePackDownloadIsCancelledFromTheProgressPanel) {
  ASSERT_TRUE(TAVRIN_BUILT_FOR_TESTS) << "the test's server is named by the environment: configure with "
                                         "-DTAVRIN_TEST_OVERRIDES=ON (make test does)";
  ASSERT_TRUE(fs::exists(test::real_recognition_model())) << "missing: run scripts/install-deps";
  test::TempDir server_dir;
  const test::TestCertificates certs = test::make_test_certificates(server_dir.path());
  // About a minute for the network file: far longer than the test takes to cancel it.
  test::write_file(server_dir / "routes.json",
                   R"({"/pack/latin_ppocrv5_rec.onnx": {"body_file": ")" + test::real_recognition_model() +
                       R"(", "chunk_delay_ms": 100, "chunk_size": 16384}, "/pack/latin_ppocrv5_dict.txt": {"body_file": ")" +
                       test::real_recognition_dictionary() + R"("}})");
  test::LoopbackServer server(server_dir / "routes.json", certs.server_cert, certs.server_key, server_dir / "requests.log");
  ASSERT_NO_FATAL_FAILURE(start({{"TAVRIN_OCR_BASE_URL", server.url("/pack")}, {"TAVRIN_OCR_CA_FILE", certs.ca.string()}}));
  ASSERT_TRUE(screen_within(60s, page_shown));
  ASSERT_NO_FATAL_FAILURE(open_app_tab());
  click_and_rest(at(kDownloadButton));
  // The popover closed, the panel stands alone above the toast's place.
  key("Escape");
  std::optional<Point> cancel;
  ASSERT_TRUE(screen_within(60s, [&](const std::string& s) {
    return !popover_shown(s) && (cancel = progress_cancel_button(s)).has_value();
  })) << "no progress panel; screenshot " << keep_last_shot("pack_progress") << "; stderr: " << stderr_text();
  click_at(*cancel);
  bool toast_seen = false;
  EXPECT_TRUE(screen_within(60s, [&](const std::string& s) {
    toast_seen = toast_seen || success_toast_outline(s);
    return toast_seen && !progress_cancel_button(s);
  })) << "screenshot " << keep_last_shot("pack_cancelled") << "; stderr: " << stderr_text();
  EXPECT_NE(test::read_file(server_dir / "requests.log").find("latin_ppocrv5_rec.onnx"), std::string::npos);
  EXPECT_FALSE(fs::exists(model_folder() / "latin_ppocrv5_rec.onnx"));
  EXPECT_FALSE(fs::exists(model_folder() / "latin_ppocrv5_dict.txt"));
  // Not installed: the section offers the download again, no "✔  Aktiv".
  ASSERT_NO_FATAL_FAILURE(open_app_tab());
  EXPECT_FALSE(active_label_top(*last_shot, dx));
}

}  // namespace
}  // namespace tavrin::gui_test
