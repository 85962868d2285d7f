// The program on the "default" notebook under Xvfb for the tests that work on the canvas's
// overlays (comments, context menu, ruler): start and wait for the page, clicks, keys and typing
// through xdotool, screenshots, and waiting for what the screen shows or page_1.json holds.
#pragma once

#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "gui/notebook_session.h"

namespace tavrin::gui_test {

// Every number that follows the key in the text, in order ("y" gives the y of every sample).
inline std::vector<double> numbers_of(const std::string& text, const std::string& key) {
  std::vector<double> out;
  const std::regex re("\"" + key + "\"\\s*:\\s*(-?[0-9.eE+-]+)");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it) {
    out.push_back(std::stod((*it)[1].str()));
  }
  return out;
}

// The premultiplied colour (r, g, b, a) painted over the paper.
inline Rgb over_paper(int r, int g, int b, int a) {
  const auto ch = [a](int c) { return static_cast<uint8_t>(std::min(255, c + (255 - a))); };
  return Rgb{ch(r), ch(g), ch(b)};
}

inline bool near(const Rgb& a, const Rgb& b, int tolerance) {
  for (int i = 0; i < 3; ++i) {
    if (std::abs(static_cast<int>(a[i]) - static_cast<int>(b[i])) > tolerance) return false;
  }
  return true;
}

class CanvasSession : public NotebookSession {
 protected:
  void TearDown() override {
    if (HasFailure() && window != 0) {
      last_shot = shot();
      keep_shot(::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    NotebookSession::TearDown();
  }

  std::map<std::string, std::string> env() const {
    auto e = NotebookSession::env();
    e["TAVRIN_DEVICE"] = "Testgerät";
    return e;
  }

  std::filesystem::path page_file(int n = 1) const { return notebook() / ("page_" + std::to_string(n) + ".json"); }
  std::string page(int n = 1) const { return test::read_file(page_file(n)); }

  // Starts the program and waits for its banner and the page on the screen.
  void start() {
    app = spawn(program, env(), dir / "out.txt", dir / "err.txt");
    ASSERT_GT(app.pid, 0);
    auto found = find_window();
    ASSERT_TRUE(found) << "no window; stderr: " << test::read_file(dir / "err.txt");
    window = *found;
    ASSERT_TRUE(until(10s, [&] { return test::read_file(dir / "out.txt").find(kBannerFirstLine) != std::string::npos; }))
        << "no banner";
    ASSERT_TRUE(screen_within(10s, page_shown)) << "the page is not on the screen";
  }

  // Polls the condition every 50 ms for at most `limit`.
  static bool until(std::chrono::milliseconds limit, const std::function<bool()>& pred) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      if (pred()) return true;
      std::this_thread::sleep_for(50ms);
    }
    return pred();
  }

  std::optional<std::string> shot() {
    auto s = screenshot(window);
    if (!s || s->size() != size_t{kWidth} * kHeight * 3) return std::nullopt;
    return s;
  }

  // Waits until a screenshot shows what the predicate looks for; the last one is kept.
  bool screen_within(std::chrono::milliseconds limit, const std::function<bool(const std::string&)>& pred) {
    return until(limit, [&] {
      last_shot = shot();
      return last_shot && pred(*last_shot);
    });
  }

  bool page_within(std::chrono::milliseconds limit, const std::function<bool(const std::string&)>& pred) {
    return until(limit, [&] { return pred(page()); });
  }

  void click(int button, Point p) {
    const std::string w = std::to_string(window);
    xdo("mousemove --window " + w + " " + std::to_string(p.x) + " " + std::to_string(p.y) + " click " +
        std::to_string(button));
  }
  void key(const std::string& name) { xdo("windowfocus --sync " + std::to_string(window) + " key " + name); }
  void type(const std::string& text) {
    xdo("windowfocus --sync " + std::to_string(window) + " type --delay 20 '" + shell_quoted(text) + "'");
  }

  // The last screenshot as a PPM file under TAVRIN_GUI_SHOTS, when that names a folder (for a
  // look at what the test saw); nothing otherwise.
  void keep_shot(const std::string& name) const {
    const char* folder = std::getenv("TAVRIN_GUI_SHOTS");
    if (folder == nullptr || !last_shot) return;
    const std::string header = "P6\n" + std::to_string(kWidth) + " " + std::to_string(kHeight) + "\n255\n";
    test::write_file(std::filesystem::path(folder) / (name + ".ppm"), header + *last_shot);
  }

  Rgb at(Point p) const { return pixel(*last_shot, kWidth, static_cast<uint32_t>(p.x), static_cast<uint32_t>(p.y)); }

  unsigned long window = 0;
  std::optional<std::string> last_shot;
};

}  // namespace tavrin::gui_test
