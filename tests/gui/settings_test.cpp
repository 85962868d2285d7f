// The settings of the further-functions popover, driven with the mouse: the library moved to
// another storage location through the file browser (notebooks, stamps and trash arrive there
// while the old place keeps its copies, and drawing afterwards writes to the new place); the
// tool bar's side, the interface language, the paper colour and the pen's pressure curve, each
// of which takes effect at once and is in ui.json after a restart.
#include <functional>

#include "gui/notebook_session.h"

namespace tavrin::gui_test {
namespace {

namespace fs = std::filesystem;

// Window points of the widgets (1280 × 850 window, tool bar on the left).
constexpr Point kPaperTab{218, 103};
constexpr Point kBlackPaper{139, 329};     // on the paper tab, scrolled to its end
constexpr Point kMinimumPressureEnd{290, 383};  // the right end of the minimum pressure slider
constexpr Point kEnglish{309, 577};         // with the app tab scrolled to its end
constexpr Point kChangeStorage{140, 331};  // with the app tab scrolled to its end
constexpr Point kRightSide{285, 513};
constexpr Point kFirstEntry{670, 307};      // the file browser's first folder
constexpr Point kChooseFolder{670, 261};

class Settings : public NotebookSession {
 protected:
  void start() {
    rest_pointer();
    launch(x11_env());
  }

  bool settings_hold(const std::string& text) const {
    std::error_code ec;
    return fs::exists(settings_file(), ec) && test::read_file(settings_file()).find(text) != std::string::npos;
  }

  // The popover open on its app tab, at its top, once the screen shows the tab (a click that
  // comes before the frame that draws the tab is not for the tab's controls).
  void open_app_tab() {
    ASSERT_TRUE(screen_within(30s, page_shown));
    click_and_rest(kMenuButton);
    ASSERT_TRUE(screen_within(30s, popover_shown));
    click_and_rest(kAppTab);
    ASSERT_TRUE(screen_within(30s, app_tab_shown)) << "the app tab is not shown";
  }

  bool title_until(const std::string& part) {
    return until(30s, [&] { return title().find(part) != std::string::npos; }, 100ms);
  }

  void restart() {
    request_close(window);
    ASSERT_TRUE(app.wait_for(60s));
    ASSERT_NO_FATAL_FAILURE(start());
  }
};

int curve_pixels(const std::string& s, uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1) {
  int n = 0;
  for (uint32_t y = y0; y <= y1; ++y) {
    for (uint32_t x = x0; x <= x1; ++x) n += near(pixel(s, kWidth, x, y), Rgb{110, 165, 255}, 40);
  }
  return n;
}

// The pressure graph's curve along the diagonal: it passes the middle of the graph.
bool curve_on_diagonal(const std::string& s) { return curve_pixels(s, 205, 220, 288, 300) > 8; }

// The pressure graph's curve (110, 165, 255) lies along its bottom edge over the first quarter
// of the pressure range: a minimum pressure of a half.
bool curve_flat_at_bottom(const std::string& s) {
  return curve_pixels(s, 120, 200, 313, 318) > 100 && !curve_on_diagonal(s);
}

// Most of a square of the page, beside the popover, is dark.
bool paper_black(const std::string& s) {
  int dark = 0;
  for (uint32_t y = 690; y < 710; ++y) {
    for (uint32_t x = 590; x < 610; ++x) {
      const Rgb p = pixel(s, kWidth, x, y);
      dark += p[0] < 40 && p[1] < 40 && p[2] < 40;
    }
  }
  return dark > 300;
}

TEST_F(Settings, TheLibraryMovesToAChosenFolderAndTheProgramWritesThere) {
  const fs::path old_root = dir / "data" / "tavrin" / "notebooks";
  const fs::path chosen = dir / "home" / "Sync";
  const fs::path new_root = chosen / "tavrin";
  fs::create_directories(chosen);
  // A second notebook, the stamps and a trash entry (dated by its folder: recent) beside the
  // default notebook.
  fs::create_directories(old_root / "zweites");
  test::write_file(old_root / "zweites" / "manifest.json",
                   R"({"format_version":1,"id":"zweites","title":"Zweites","created_at":1,"modified_at":1,"pages":[]})");
  test::write_file(old_root / "stamps.json", "[]");
  fs::create_directories(old_root / ".trash" / "alt");
  test::write_file(old_root / ".trash" / "alt" / "manifest.json", "{}");

  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(open_app_tab_at_end());
  click_and_rest(kChangeStorage);
  // The browser starts in the home folder, whose only folder is Sync.
  ASSERT_TRUE(screen_within(30s, [](const std::string& s) { return near(pixel(s, kWidth, 900, 150), kWindowFill, 3); }));
  click_and_rest(kFirstEntry);
  // Inside Sync the listing is empty; the choose button takes the folder shown.
  ASSERT_TRUE(screen_within(30s, [](const std::string& s) {
    int bright = 0;
    for (uint32_t y = 297; y < 318; ++y) {
      for (uint32_t x = 640; x < 700; ++x) {
        const Rgb p = pixel(s, kWidth, x, y);
        bright += p[0] > 180 && p[1] > 180 && p[2] > 180;
      }
    }
    return bright == 0;
  }));
  click_and_rest(kChooseFolder);

  ASSERT_TRUE(until(30s, [&] {
    std::error_code ec;
    // The lock at the new place is taken once the copy is done and the program switched over.
    return fs::exists(new_root / "default" / ".lock", ec);
  })) << stderr_text();
  const std::string before_move = test::read_file(old_root / "default" / "page_1.json");
  EXPECT_TRUE(fs::exists(new_root / "zweites" / "manifest.json"));
  EXPECT_TRUE(fs::exists(new_root / "stamps.json"));
  EXPECT_TRUE(fs::exists(new_root / ".trash" / "alt" / "manifest.json"));
  EXPECT_TRUE(until(30s, [&] { return settings_hold("\"storage_dir\":\"" + new_root.string() + "\""); }));

  // A stroke now lands in the new place, drawn once the browser has closed over the page.
  ASSERT_TRUE(screen_within(30s, [](const std::string& s) {
    return !near(pixel(s, kWidth, 900, 150), kWindowFill, 3) && page_shown(s);
  })) << "the file browser stayed open";
  const std::string before = test::read_file(new_root / "default" / "page_1.json");
  drag(window, 1, bow(24, 80));
  ASSERT_TRUE(until(30s, [&] { return test::read_file(new_root / "default" / "page_1.json") != before; }))
      << stderr_text();
  // The old place is left as it was: copies were made, nothing deleted there.
  for (const char* f : {"default/manifest.json", "zweites/manifest.json", "stamps.json", ".trash/alt/manifest.json"}) {
    EXPECT_TRUE(fs::exists(old_root / f)) << f;
  }
  EXPECT_EQ(test::read_file(old_root / "default" / "page_1.json"), before_move);
}

TEST_F(Settings, TheToolBarMovesRightAtOnceAndStaysThereAfterARestart) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(open_app_tab_at_end());
  click_and_rest(kRightSide);
  // The tool bar's frame at the right edge, the left edge free.
  const auto toolbar_right = [](const std::string& s) {
    return near(pixel(s, kWidth, kWidth - 13, 500), Rgb{34, 34, 38}, 4) && !near(pixel(s, kWidth, 13, 500), Rgb{34, 34, 38}, 4);
  };
  EXPECT_TRUE(screen_within(30s, toolbar_right));
  EXPECT_TRUE(until(30s, [&] { return settings_hold("\"sidebar_side\":\"Right\""); }));

  request_close(window);
  ASSERT_TRUE(app.wait_for(60s));
  ASSERT_NO_FATAL_FAILURE(start());
  EXPECT_TRUE(screen_within(30s, toolbar_right));
  request_close(window);
  EXPECT_TRUE(app.wait_for(60s));
}

TEST_F(Settings, EnglishTakesOverTheTitleAtOnceAndAfterARestart) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(open_app_tab_at_end());
  // The wheel scrolled the popover only: the page's top edge is where it was.
  const auto page_top_in_place = [](const std::string& s) {
    return pixel(s, kWidth, 700, 23) == Rgb{111, 111, 118} && pixel(s, kWidth, 700, 25) == kPaper;
  };
  EXPECT_TRUE(page_top_in_place(*last_shot));
  ASSERT_TRUE(title_until("Seite 1 / 1")) << title();
  click_and_rest(kEnglish);
  EXPECT_TRUE(title_until("Page 1 / 1")) << title();
  EXPECT_TRUE(until(30s, [&] { return settings_hold("\"language\":\"English\""); }));

  // The environment still asks for German; the setting wins.
  ASSERT_NO_FATAL_FAILURE(restart());
  EXPECT_TRUE(title_until("Page 1 / 1")) << title();
  request_close(window);
  EXPECT_TRUE(app.wait_for(60s));
}

TEST_F(Settings, BlackPaperIsShownAtOnceAndAfterARestart) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_TRUE(screen_within(30s, page_shown));
  click_and_rest(kMenuButton);
  ASSERT_TRUE(screen_within(30s, popover_shown));
  click_and_rest(kPaperTab);
  ASSERT_TRUE(screen_within(30s, paper_tab_shown)) << "the paper tab is not shown";
  // Scrolled to the tab's end, where its black choice's swatch stands above the layout row.
  ASSERT_TRUE(scroll_popover_to_end([](const std::string& s) {
    return pixel(s, kWidth, kBlackPaper.x - 53, kBlackPaper.y) == Rgb{0, 0, 0};
  })) << keep_last_shot("black_paper_row");
  EXPECT_FALSE(paper_black(*last_shot));
  click_and_rest(kBlackPaper);
  EXPECT_TRUE(screen_within(30s, paper_black));
  EXPECT_TRUE(until(30s, [&] { return settings_hold("\"paper_theme\":\"black\""); }));

  ASSERT_NO_FATAL_FAILURE(restart());
  // The window drawn (its tool bar shows) with black paper: a window not drawn yet is black too.
  EXPECT_TRUE(screen_within(30s, [](const std::string& s) {
    return paper_black(s) && pixel(s, kWidth, 30, 700)[0] > 20;
  }));
  request_close(window);
  EXPECT_TRUE(app.wait_for(60s));
}

TEST_F(Settings, MinimumPressureBendsTheCurveAtOnceAndAfterARestart) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(open_app_tab());
  // With the defaults the curve is the diagonal.
  ASSERT_TRUE(screen_within(30s, curve_on_diagonal));
  click_and_rest(kMinimumPressureEnd);
  EXPECT_TRUE(screen_within(30s, curve_flat_at_bottom));
  EXPECT_TRUE(until(30s, [&] { return settings_hold("\"pressure_curve\":{\"exponent\":1.0,\"threshold\":0.5}"); }));

  ASSERT_NO_FATAL_FAILURE(restart());
  ASSERT_NO_FATAL_FAILURE(open_app_tab());
  EXPECT_TRUE(screen_within(30s, curve_flat_at_bottom));
  request_close(window);
  EXPECT_TRUE(app.wait_for(60s));
}

}  // namespace
}  // namespace tavrin::gui_test
