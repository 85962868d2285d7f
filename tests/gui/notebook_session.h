// The program run on the "default" notebook under Xvfb and driven by xdotool, for the tests that
// draw, erase and select with the mouse: window size, paths in window pixels, the page check on a
// screenshot, and drags.
#pragma once

#include <algorithm>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "gui/harness.h"

namespace tavrin::gui_test {

inline constexpr uint32_t kWidth = 1280;
inline constexpr uint32_t kHeight = 850;
inline const Rgb kPaper{255, 255, 255};
inline const char* const kBannerFirstLine = "=== tavrin (Multi-Color & Objektauswahl/Transformation) bereit ===\n";

struct Point {
  int x = 0;
  int y = 0;
};

// A bow across the upper half of the page: `steps` + 1 points, `height` pixels high.
inline std::vector<Point> bow(int steps, int height) {
  std::vector<Point> path;
  for (int i = 0; i <= steps; ++i) {
    const double t = static_cast<double>(i) / steps;
    path.push_back({static_cast<int>(520 + 240 * t), static_cast<int>(300 + height * std::sin(t * 3.14159265))});
  }
  return path;
}

// A straight path from a to b in steps of about 8 pixels.
inline std::vector<Point> line(Point a, Point b) {
  const int n = std::max(1, static_cast<int>(std::hypot(b.x - a.x, b.y - a.y) / 8));
  std::vector<Point> path;
  for (int i = 0; i <= n; ++i) path.push_back({a.x + (b.x - a.x) * i / n, a.y + (b.y - a.y) * i / n});
  return path;
}

// How many pixels of the square of side 21 around (cx, cy) show the paper.
inline int paper_pixels_at(const std::string& rgb, uint32_t cx, uint32_t cy) {
  int n = 0;
  for (uint32_t y = cy - 10; y <= cy + 10; ++y) {
    for (uint32_t x = cx - 10; x <= cx + 10; ++x) n += pixel(rgb, kWidth, x, y) == kPaper;
  }
  return n;
}

// The page is on the screen: paper (crossed by the grid's thin lines) below the drawn bow.
inline bool page_shown(const std::string& rgb) { return paper_pixels_at(rgb, kWidth / 2, 600) > 21 * 21 / 2; }

class NotebookSession : public ProgramOnXvfb {
 protected:
  std::map<std::string, std::string> env() const {
    auto e = base_env();
    e["DISPLAY"] = display_name;
    e["LANG"] = "de_DE.UTF-8";
    return e;
  }

  std::filesystem::path notebook() const { return dir / "data" / "tavrin" / "notebooks" / "default"; }

  bool xdo(const std::string& args) {
    return capture("DISPLAY=" + display_name + " " + xdotool + " " + args + " 2>&1").has_value();
  }

  void move_to(unsigned long window, Point p) {
    xdo("mousemove --window " + std::to_string(window) + " " + std::to_string(p.x) + " " + std::to_string(p.y));
  }

  // Presses the button at the path's start, follows the path and, unless told not to, releases.
  // One xdotool process does the whole gesture: a process per point can stall for longer than
  // the pen's rest time on a loaded machine, and the program would then rightly see a rest and
  // snap the stroke to a shape.
  void drag(unsigned long window, int button, const std::vector<Point>& path, bool release = true) {
    const std::string w = std::to_string(window);
    const auto move = [&w](Point p) {
      return " mousemove --window " + w + " " + std::to_string(p.x) + " " + std::to_string(p.y);
    };
    std::string args = move(path.front()) + " mousedown " + std::to_string(button);
    for (const Point& p : path) args += move(p) + " sleep 0.01";
    if (release) args += " mouseup " + std::to_string(button);
    xdo(args);
  }
};

}  // namespace tavrin::gui_test
