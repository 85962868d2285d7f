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
constexpr Point kMenuButton{30, 646};
constexpr Point kAppTab{318, 103};
constexpr Point kPaperTab{218, 103};
constexpr Point kBlackPaper{139, 443};     // on the paper tab
constexpr Point kMinimumPressureEnd{290, 383};  // the right end of the minimum pressure slider
constexpr Point kEnglish{309, 577};         // with the app tab scrolled to its end
constexpr Point kScrollArea{200, 400};
constexpr Point kChangeStorage{140, 331};  // with the app tab scrolled to its end
constexpr Point kRightSide{285, 513};
constexpr Point kFirstEntry{670, 307};      // the file browser's first folder
constexpr Point kChooseFolder{670, 261};

bool near(const Rgb& a, const Rgb& b, int tolerance) {
  for (int i = 0; i < 3; ++i) {
    if (std::abs(a[i] - b[i]) > tolerance) return false;
  }
  return true;
}

class Settings : public NotebookSession {
 protected:
  fs::path settings_file() const { return dir / "config" / "tavrin" / "ui.json"; }

  void start() {
    auto e = env();
    e["TAVRIN_DISPLAY"] = "x11";
    capture("DISPLAY=" + display_name + " " + xdotool + " mousemove 1200 800");
    app = spawn(program, e, dir / "out.txt", dir / "err.txt");
    ASSERT_GT(app.pid, 0);
    const auto w = find_window();
    ASSERT_TRUE(w) << "no window; stderr: " << test::read_file(dir / "err.txt");
    window = *w;
  }

  // Waits up to 30 s for `ready` on a screenshot; the last one is kept in `shot`.
  bool shot_until(const std::function<bool(const std::string&)>& ready) {
    const auto end = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < end) {
      auto s = screenshot(window);
      if (s && s->size() == size_t{kWidth} * kHeight * 3) shot = std::move(*s);
      if (!shot.empty() && ready(shot)) return true;
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }

  // Waits up to 30 s for `ready` on the file system.
  static bool files_until(const std::function<bool()>& ready) {
    const auto end = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < end) {
      if (ready()) return true;
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }

  bool settings_hold(const std::string& text) const {
    std::error_code ec;
    return fs::exists(settings_file(), ec) && test::read_file(settings_file()).find(text) != std::string::npos;
  }

  void click(Point p) {
    xdo("mousemove --window " + std::to_string(window) + " " + std::to_string(p.x) + " " + std::to_string(p.y) +
        " click 1 mousemove 1200 800");
  }

  // The popover open on its app tab, scrolled to the end.
  void open_app_tab_at_end() {
    ASSERT_TRUE(shot_until([](const std::string& s) { return page_shown(s); }));
    click(kMenuButton);
    // The popover's frame beside the tool bar.
    ASSERT_TRUE(shot_until([](const std::string& s) { return near(pixel(s, kWidth, 365, 200), Rgb{30, 30, 34}, 3); }));
    click(kAppTab);
    xdo("mousemove --window " + std::to_string(window) + " " + std::to_string(kScrollArea.x) + " " +
        std::to_string(kScrollArea.y) + " click --repeat 30 --delay 20 5 mousemove 1200 800");
    // The language row at the end is on screen: its selected "System" button's fill.
    ASSERT_TRUE(shot_until([](const std::string& s) {
      const Rgb p = pixel(s, kWidth, 90, 570);
      return p[2] > p[0] + 40;
    }));
  }

  // The popover open on its app tab, at its top.
  void open_app_tab() {
    ASSERT_TRUE(shot_until([](const std::string& s) { return page_shown(s); }));
    click(kMenuButton);
    ASSERT_TRUE(shot_until([](const std::string& s) { return near(pixel(s, kWidth, 365, 200), Rgb{30, 30, 34}, 3); }));
    click(kAppTab);
  }

  std::string title() {
    return capture("DISPLAY=" + display_name + " " + xdotool + " getwindowname " + std::to_string(window)).value_or("");
  }

  bool title_until(const std::string& part) {
    const auto end = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < end) {
      if (title().find(part) != std::string::npos) return true;
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }

  void restart() {
    request_close(window);
    ASSERT_TRUE(app.wait_for(20s));
    start();
  }

  unsigned long window = 0;
  std::string shot;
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

  start();
  open_app_tab_at_end();
  click(kChangeStorage);
  // The browser starts in the home folder, whose only folder is Sync.
  ASSERT_TRUE(shot_until([](const std::string& s) { return near(pixel(s, kWidth, 900, 150), Rgb{30, 30, 34}, 3); }));
  click(kFirstEntry);
  // Inside Sync the listing is empty; the choose button takes the folder shown.
  ASSERT_TRUE(shot_until([](const std::string& s) {
    int bright = 0;
    for (uint32_t y = 297; y < 318; ++y) {
      for (uint32_t x = 640; x < 700; ++x) {
        const Rgb p = pixel(s, kWidth, x, y);
        bright += p[0] > 180 && p[1] > 180 && p[2] > 180;
      }
    }
    return bright == 0;
  }));
  click(kChooseFolder);

  ASSERT_TRUE(files_until([&] {
    std::error_code ec;
    // The lock at the new place is taken once the copy is done and the program switched over.
    return fs::exists(new_root / "default" / ".lock", ec);
  })) << test::read_file(dir / "err.txt");
  const std::string before_move = test::read_file(old_root / "default" / "page_1.json");
  EXPECT_TRUE(fs::exists(new_root / "zweites" / "manifest.json"));
  EXPECT_TRUE(fs::exists(new_root / "stamps.json"));
  EXPECT_TRUE(fs::exists(new_root / ".trash" / "alt" / "manifest.json"));
  EXPECT_TRUE(files_until([&] { return settings_hold("\"storage_dir\":\"" + new_root.string() + "\""); }));

  // A stroke now lands in the new place.
  const std::string before = test::read_file(new_root / "default" / "page_1.json");
  drag(window, 1, bow(24, 80));
  ASSERT_TRUE(files_until([&] { return test::read_file(new_root / "default" / "page_1.json") != before; }))
      << test::read_file(dir / "err.txt");
  // The old place is left as it was: copies were made, nothing deleted there.
  for (const char* f : {"default/manifest.json", "zweites/manifest.json", "stamps.json", ".trash/alt/manifest.json"}) {
    EXPECT_TRUE(fs::exists(old_root / f)) << f;
  }
  EXPECT_EQ(test::read_file(old_root / "default" / "page_1.json"), before_move);
}

TEST_F(Settings, TheToolBarMovesRightAtOnceAndStaysThereAfterARestart) {
  start();
  open_app_tab_at_end();
  click(kRightSide);
  // The tool bar's frame at the right edge, the left edge free.
  const auto toolbar_right = [](const std::string& s) {
    return near(pixel(s, kWidth, kWidth - 13, 500), Rgb{34, 34, 38}, 4) && !near(pixel(s, kWidth, 13, 500), Rgb{34, 34, 38}, 4);
  };
  EXPECT_TRUE(shot_until(toolbar_right));
  EXPECT_TRUE(files_until([&] { return settings_hold("\"sidebar_side\":\"Right\""); }));

  request_close(window);
  ASSERT_TRUE(app.wait_for(20s));
  start();
  EXPECT_TRUE(shot_until(toolbar_right));
  request_close(window);
  EXPECT_TRUE(app.wait_for(20s));
}

TEST_F(Settings, EnglishTakesOverTheTitleAtOnceAndAfterARestart) {
  start();
  open_app_tab_at_end();
  // The wheel scrolled the popover only: the page's top edge is where it was.
  const auto page_top_in_place = [](const std::string& s) {
    return pixel(s, kWidth, 700, 23) == Rgb{111, 111, 118} && pixel(s, kWidth, 700, 25) == kPaper;
  };
  EXPECT_TRUE(page_top_in_place(shot));
  ASSERT_TRUE(title_until("Seite 1 / 1")) << title();
  click(kEnglish);
  EXPECT_TRUE(title_until("Page 1 / 1")) << title();
  EXPECT_TRUE(files_until([&] { return settings_hold("\"language\":\"English\""); }));

  // The environment still asks for German; the setting wins.
  restart();
  EXPECT_TRUE(title_until("Page 1 / 1")) << title();
  request_close(window);
  EXPECT_TRUE(app.wait_for(20s));
}

TEST_F(Settings, BlackPaperIsShownAtOnceAndAfterARestart) {
  start();
  ASSERT_TRUE(shot_until([](const std::string& s) { return page_shown(s); }));
  click(kMenuButton);
  ASSERT_TRUE(shot_until([](const std::string& s) { return near(pixel(s, kWidth, 365, 200), Rgb{30, 30, 34}, 3); }));
  click(kPaperTab);
  // The paper tab is shorter; its black choice's swatch is on screen.
  ASSERT_TRUE(shot_until([](const std::string& s) { return pixel(s, kWidth, 86, 443) == Rgb{0, 0, 0}; }));
  EXPECT_FALSE(paper_black(shot));
  click(kBlackPaper);
  EXPECT_TRUE(shot_until(paper_black));
  EXPECT_TRUE(files_until([&] { return settings_hold("\"paper_theme\":\"black\""); }));

  restart();
  EXPECT_TRUE(shot_until(paper_black));
  request_close(window);
  EXPECT_TRUE(app.wait_for(20s));
}

TEST_F(Settings, MinimumPressureBendsTheCurveAtOnceAndAfterARestart) {
  start();
  open_app_tab();
  // With the defaults the curve is the diagonal.
  ASSERT_TRUE(shot_until(curve_on_diagonal));
  click(kMinimumPressureEnd);
  EXPECT_TRUE(shot_until(curve_flat_at_bottom));
  EXPECT_TRUE(files_until([&] { return settings_hold("\"pressure_curve\":{\"exponent\":1.0,\"threshold\":0.5}"); }));

  restart();
  open_app_tab();
  EXPECT_TRUE(shot_until(curve_flat_at_bottom));
  request_close(window);
  EXPECT_TRUE(app.wait_for(20s));
}

}  // namespace
}  // namespace tavrin::gui_test
