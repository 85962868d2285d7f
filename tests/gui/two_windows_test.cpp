// Two windows of the program side by side on one screen (two processes, each with its own home
// and notebook), strokes drawn in them by turns as a script draws them: each press comes a few
// milliseconds after the release in the other window. Every stroke lands in the window it was
// drawn in, so each notebook's page holds exactly its own strokes.
#include "gui/notebook_session.h"

namespace tavrin::gui_test {
namespace {

namespace fs = std::filesystem;

constexpr int kStrokesEach = 9;
// The second window's left edge on the screen, a little right of the first window's.
constexpr int kSecondWindowX = static_cast<int>(kWidth) + 20;

// The strokes a page file holds.
size_t strokes_in(const std::string& page) { return count_of(page, "\"samples\""); }

// Stroke i of a window: a short slanted line on the page, one below the other.
std::vector<Point> stroke_path(int i) { return line({480, 180 + i * 55}, {760, 200 + i * 55}); }

class TwoWindows : public NotebookSession {
 protected:
  std::string screen_geometry() const override {
    return std::to_string(kSecondWindowX + kWidth) + "x1000x24";
  }

  // The second program's environment: the first one's with a home and XDG folders of its own.
  std::map<std::string, std::string> second_env() const {
    auto e = env();
    const fs::path root = dir / "second";
    e["HOME"] = (root / "home").string();
    e["XDG_CONFIG_HOME"] = (root / "config").string();
    e["XDG_DATA_HOME"] = (root / "data").string();
    e["XDG_CACHE_HOME"] = (root / "cache").string();
    return e;
  }
  std::string second_page() const {
    return test::read_file(dir / "second" / "data" / "tavrin" / "notebooks" / "default" / "page_1.json");
  }

  unsigned long second_window = 0;
};

TEST_F(TwoWindows, EachStrokeLandsInTheWindowItWasDrawnIn) {
  ASSERT_NO_FATAL_FAILURE(launch_on_page(env()));
  ASSERT_NO_FATAL_FAILURE(launch(second, second_window, second_env(), "-second"));
  ASSERT_TRUE(banner_within(60s, "-second")) << "no banner; stdout: " << stdout_text("-second");
  ASSERT_TRUE(xdo("windowmove --sync " + std::to_string(window) + " 0 0"));
  ASSERT_TRUE(xdo("windowmove --sync " + std::to_string(second_window) + " " + std::to_string(kSecondWindowX) + " 0"));
  ASSERT_TRUE(screen_within(60s, page_shown));
  ASSERT_TRUE(until(60s, [&] {
    const auto s = shot_of(second_window);
    return s && page_shown(*s);
  })) << "the second window does not show its page";

  // One xdotool process for all strokes, so that nothing but the next move stands between a
  // release in one window and the press in the other.
  std::string args;
  for (int i = 0; i < kStrokesEach; ++i) {
    args += xdotool_stroke(window, stroke_path(i)) + " " + xdotool_stroke(second_window, stroke_path(i));
  }
  ASSERT_TRUE(xdo(args));

  const auto both_saved = [&] {
    return strokes_in(page()) >= kStrokesEach && strokes_in(second_page()) >= kStrokesEach;
  };
  EXPECT_TRUE(until(60s, both_saved)) << "first window's page: " << strokes_in(page())
                                      << " strokes, second window's: " << strokes_in(second_page());
  EXPECT_EQ(strokes_in(page()), size_t{kStrokesEach}) << page();
  EXPECT_EQ(strokes_in(second_page()), size_t{kStrokesEach}) << second_page();
  ASSERT_NO_FATAL_FAILURE(end_cleanly(second, second_window));
  ASSERT_NO_FATAL_FAILURE(end_cleanly());
}

}  // namespace
}  // namespace tavrin::gui_test
