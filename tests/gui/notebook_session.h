// The program run on the "default" notebook under Xvfb and driven by xdotool, for the tests that
// draw, erase and select with the mouse: paths in window pixels, the page check on a screenshot,
// the interface's colours, starting on the page, clicks, keys, drags, the page files, waiting for
// what they hold, and ending the program cleanly.
#pragma once

#include <sys/wait.h>

#include <algorithm>
#include <optional>
#include <cmath>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "gui/harness.h"

namespace tavrin::gui_test {

inline const Rgb kPaper{255, 255, 255};

struct Point {
  int x = 0;
  int y = 0;
};

// The xdotool steps of one stroke in the X window `window`: pressed at the start, moved along,
// released.
inline std::string xdotool_stroke(unsigned long window, const std::vector<Point>& path) {
  const std::string id = std::to_string(window);
  const auto move = [&id](Point p) {
    return " mousemove --window " + id + " " + std::to_string(p.x) + " " + std::to_string(p.y);
  };
  std::string args = move(path.front()) + " mousedown 1";
  for (const Point& p : path) args += move(p) + " sleep 0.01";
  return args + " mouseup 1";
}
inline const char* const kBannerFirstLine = "=== tavrin (Multi-Color & Objektauswahl/Transformation) bereit ===\n";

// The interface's fills as the screen shows them: windows and panels, buttons (plain and under
// the pointer), text fields, and a field's outline while it has the keyboard.
inline const Rgb kWindowFill{30, 30, 34};
inline const Rgb kButtonFill{52, 52, 58};
inline const Rgb kButtonHovered{66, 66, 74};
inline const Rgb kFieldFill{20, 20, 23};
inline const Rgb kFocusOutline{100, 200, 255};

// The further-functions popover (one page in the notebook): its button in the tool bar and its app
// tab, and points of the app and paper tabs' buttons beside their texts (blue while shown).
inline constexpr Point kMenuButton{30, 646};
inline constexpr Point kAppTab{318, 103};
inline constexpr Point kAppTabFill{280, 92};
inline constexpr Point kPaperTabFill{180, 92};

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

// The first column of paper on the window's row y, right of the tool bar; none without paper.
inline std::optional<uint32_t> paper_left_edge(const std::string& rgb, uint32_t y) {
  for (uint32_t x = 60; x < kWidth; ++x) {
    const Rgb p = pixel(rgb, kWidth, x, y);
    if (p[0] > 200 && p[1] > 200 && p[2] > 200) return x;
  }
  return std::nullopt;
}

// True when a pixel within 4 px of the point is ink (much darker than paper and grid).
inline bool ink_near(const std::string& shot, Point p) {
  for (int dy = -4; dy <= 4; ++dy) {
    for (int dx = -4; dx <= 4; ++dx) {
      const Rgb c = pixel(shot, kWidth, static_cast<uint32_t>(p.x + dx), static_cast<uint32_t>(p.y + dy));
      if (c[0] + c[1] + c[2] < 3 * 120) return true;
    }
  }
  return false;
}

// The "Abbrechen" button of the progress panel above the toast's place: the button's fill
// inside the panel's dark fill, in the band above the window's bottom edge; its middle.
inline std::optional<Point> progress_cancel_button(const std::string& s) {
  const int y0 = int(kHeight) - 200, y1 = int(kHeight) - 80;
  if (count_colour(s, 100, y0, int(kWidth) - 100, y1, {30, 30, 34}, 2) < 2000) return std::nullopt;
  long sx = 0, sy = 0, n = 0;
  for (int y = y0; y <= y1; ++y) {
    for (int x = 100; x < int(kWidth) - 100; ++x) {
      if (near(pixel(s, kWidth, uint32_t(x), uint32_t(y)), {52, 52, 58}, 2)) sx += x, sy += y, ++n;
    }
  }
  if (n < 300) return std::nullopt;
  return Point{int(sx / n), int(sy / n)};
}

// A toast shown as a success: its green outline in the band above the window's bottom edge.
inline bool success_toast_outline(const std::string& s) {
  return count_where(s, 240, int(kHeight) - 140, 1039, int(kHeight) - 21,
                     [](const Rgb& p) { return p[1] - p[0] > 60 && p[1] > 120; }) > 400;
}

// The popover is open: its frame beside the tool bar.
inline bool popover_shown(const std::string& s) { return near(pixel(s, kWidth, 365, 200), kWindowFill, 3); }
// The popover shows its app tab (or its paper tab): the tab's button is selected and the popover
// stands at its full height again. A wheel turned before that frame lands on the page, since the
// popover of the tab before may not reach down to the pointer.
inline bool app_tab_shown(const std::string& s) {
  const Rgb p = pixel(s, kWidth, kAppTabFill.x, kAppTabFill.y);
  return p[2] > p[0] + 60 && popover_shown(s);
}
inline bool paper_tab_shown(const std::string& s) {
  const Rgb p = pixel(s, kWidth, kPaperTabFill.x, kPaperTabFill.y);
  return p[2] > p[0] + 60 && popover_shown(s);
}

// A text field whose top edge crosses the point has the keyboard: its outline within two rows.
inline bool focus_outline_at(const std::string& s, Point edge) {
  for (int dy = -2; dy <= 2; ++dy) {
    const Rgb p = pixel(s, kWidth, static_cast<uint32_t>(edge.x), static_cast<uint32_t>(edge.y + dy));
    if (std::abs(p[0] - kFocusOutline[0]) + std::abs(p[1] - kFocusOutline[1]) + std::abs(p[2] - kFocusOutline[2]) < 40) {
      return true;
    }
  }
  return false;
}

// Every number that follows the key in the text, in order ("y" gives the y of every sample).
inline std::vector<double> numbers_of(const std::string& text, const std::string& key) {
  std::vector<double> out;
  const std::regex re("\"" + key + "\"\\s*:\\s*(-?[0-9.eE+-]+)");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it) {
    out.push_back(std::stod((*it)[1].str()));
  }
  return out;
}

// A page holding one thick horizontal stroke across the middle, in the colour "r,g,b,a".
inline std::string band_page(int id, const char* rgba) {
  std::string samples;
  for (int i = 0; i <= 30; ++i) {
    if (i > 0) samples += ",";
    samples += "{\"x\":" + std::to_string(300 + i * 50) + ",\"y\":1400,\"p\":1,\"t\":" + std::to_string(i) + "}";
  }
  return "{\"format_version\":9,\"id\":" + std::to_string(id) +
         ",\"background\":\"Blank\",\"strokes\":[{\"id\":" + std::to_string(id) + ",\"color\":[" + rgba +
         "],\"width\":80,\"samples\":[" + samples + "]}]}";
}

class NotebookSession : public ProgramOnXvfb {
 protected:
  std::map<std::string, std::string> env() const {
    auto e = base_env();
    e["DISPLAY"] = display_name;
    e["LANG"] = "de_DE.UTF-8";
    return e;
  }
  // The same, with the window system named.
  std::map<std::string, std::string> x11_env() const {
    auto e = env();
    e["TAVRIN_DISPLAY"] = "x11";
    return e;
  }

  std::filesystem::path notebook() const { return dir / "data" / "tavrin" / "notebooks" / "default"; }
  std::filesystem::path page_file(int n = 1) const { return notebook() / ("page_" + std::to_string(n) + ".json"); }
  std::string page(int n = 1) const { return test::read_file(page_file(n)); }

  // Waits until page_<n>.json satisfies the predicate, for at most `limit`.
  bool page_within(std::chrono::milliseconds limit, const std::function<bool(const std::string&)>& pred, int n = 1) {
    return until(limit, [&] { return pred(page(n)); });
  }

  // The notebook "default" of two pages, a red band across page 1 and a blue one across page 2,
  // in the given layout ("Paged" or "Continuous").
  void write_band_notebook(const std::string& layout) const {
    std::filesystem::create_directories(notebook());
    test::write_file(page_file(1), band_page(1, "0.9,0.05,0.05,1"));
    test::write_file(page_file(2), band_page(2, "0.05,0.05,0.9,1"));
    test::write_file(notebook() / "manifest.json",
                     "{\"format_version\":9,\"id\":\"default\",\"title\":\"Zwei Seiten\",\"created_at\":1,"
                     "\"modified_at\":2,\"current_page_index\":0,\"next_stroke_id\":3,\"next_page_id\":3,"
                     "\"page_ids\":[1,2],\"layout\":\"" +
                         layout + "\"}");
  }

  // Waits for the first line of the banner on the run's standard output.
  bool banner_within(std::chrono::milliseconds limit, const std::string& tag = "") {
    return until(limit, [&] { return stdout_text(tag).find(kBannerFirstLine) != std::string::npos; });
  }

  // Starts the program and waits for its window, its banner and the page on the screen.
  void launch_on_page(const std::map<std::string, std::string>& e, const std::string& tag = "") {
    ASSERT_NO_FATAL_FAILURE(launch(e, tag));
    ASSERT_TRUE(banner_within(60s, tag)) << "no banner; stdout: " << stdout_text(tag);
    ASSERT_TRUE(screen_within(60s, page_shown)) << "the page is not on the screen";
  }

  void move_to(unsigned long window, Point p) {
    xdo("mousemove --window " + std::to_string(window) + " " + std::to_string(p.x) + " " + std::to_string(p.y));
  }

  // A click of the button at the point of the window.
  bool click_at(Point p, int button = 1) {
    return xdo("mousemove --window " + std::to_string(window) + " " + std::to_string(p.x) + " " + std::to_string(p.y) +
               " click " + std::to_string(button));
  }
  // A left click, after which the pointer rests away (see rest_pointer), so that no hover
  // colour or text stands in the next screenshot.
  bool click_and_rest(Point p) {
    return xdo("mousemove --window " + std::to_string(window) + " " + std::to_string(p.x) + " " + std::to_string(p.y) +
               " click 1 mousemove 1200 800");
  }
  // Keys (xdotool's names, several apart by spaces) to the focused window.
  bool key(const std::string& names) { return xdo("windowfocus --sync " + std::to_string(window) + " key " + names); }
  // The text typed, a key every `delay_ms`, to the window that has the keyboard.
  bool type(const std::string& text, int delay_ms = 40) {
    return xdo("type --delay " + std::to_string(delay_ms) + " '" + shell_quoted(text) + "'");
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

  // The popover open on its app tab, scrolled to its end, where the language row's selected
  // "System" button shows. The wheel turns only once the screen shows the tab: a turn that comes
  // before the frame that draws the tab is not the tab's scroll area's (and can move the page).
  void open_app_tab_at_end() {
    ASSERT_TRUE(screen_within(30s, page_shown));
    click_and_rest(kMenuButton);
    ASSERT_TRUE(screen_within(30s, popover_shown));
    click_and_rest(kAppTab);
    ASSERT_TRUE(screen_within(30s, app_tab_shown)) << "the app tab is not shown";
    ASSERT_TRUE(scroll_popover_to_end([](const std::string& s) {
      const Rgb p = pixel(s, kWidth, 90, 570);
      return p[2] > p[0] + 40;
    }));
  }

  // Turns the wheel over the popover until its scroll area stands at its end: `at_end` holds on
  // two screenshots in a row that are the same, so the scrolling has stopped (under load the
  // turns reach the frames one after the other, and a control passing by is not yet in place).
  bool scroll_popover_to_end(const std::function<bool(const std::string&)>& at_end) {
    xdo("mousemove --window " + std::to_string(window) + " 200 400 click --repeat 30 --delay 20 5 mousemove 1200 800");
    std::optional<std::string> before;
    return screen_within(30s, [&](const std::string& s) {
      const bool still = before && *before == s;
      before = s;
      return still && at_end(s);
    });
  }

  enum class Quit { CloseRequest, CtrlQ };

  // Asks the program run as `child` to end (its window `w`) and expects it to end within 60 s
  // with status 0.
  void end_cleanly(Child& child, unsigned long w, Quit how = Quit::CloseRequest) {
    if (how == Quit::CtrlQ) {
      ASSERT_TRUE(xdo("windowfocus --sync " + std::to_string(w) + " key --clearmodifiers ctrl+q"));
    } else {
      request_close(w);
    }
    if (!child.wait_for(60s)) {
      // Where it waits, and whether it is slow or stuck.
      const std::string stacks = thread_stacks(child.pid);
      const bool later = child.wait_for(60s);
      FAIL() << "the program did not end within 60 s of the quit request ("
             << (later ? "it ended within another 60 s" : "nor within another 60 s") << "); its threads then:\n" << stacks;
    }
    ASSERT_TRUE(WIFEXITED(*child.status));
    EXPECT_EQ(WEXITSTATUS(*child.status), 0);
  }
  void end_cleanly(Quit how = Quit::CloseRequest) { end_cleanly(app, window, how); }
};

}  // namespace tavrin::gui_test
