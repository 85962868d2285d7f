// Handwriting recognition as the GUI tests drive it: where the recognition section's widgets
// stand, the written word's ink, the popover's app tab opened and scrolled to its end, and a
// word written in block capitals with the mouse.
#pragma once

#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "gui/notebook_session.h"
#include "support/stroke_letters.h"

namespace tavrin::gui_test {

// Window points of the widgets (1280 × 850 window, tool bar on the left).
inline constexpr int kIndexX = 140;                // "Indexieren", with the language pack installed
inline constexpr int kRemoveX = 285;               // "Entfernen" beside it
inline constexpr int kRowBelowLabel = 31;          // their row's middle below the top of "✔  Aktiv"
inline constexpr Point kDownloadButton{212, 232};  // "Sprachpaket laden", without one
inline constexpr Point kFirstHit{684, 267};        // the search window's first hit
inline constexpr Point kHitCorner{470, 280};       // inside it, left of its text
inline const Rgb kActiveGreen{120, 215, 145};      // "✔  Aktiv"
// Where the word is written: the top left corner of its box and the letters' height (pixels).
inline constexpr Point kWordAt{470, 280};
inline constexpr int kLetterHeight = 70;

// The written word's ink (dark on the paper) where it was written. Its lines are about 1.4
// pixels wide: where one runs along a pixel boundary, each of the two pixels it crosses is only
// two thirds covered (about 85 of 255 in black ink), so the bound leaves room above that.
inline int word_ink(const std::string& s) {
  return count_where(s, kWordAt.x - 10, kWordAt.y - 10, kWordAt.x + 399, kWordAt.y + kLetterHeight + 9,
                     [](const Rgb& p) { return p[0] < 120 && p[1] < 120 && p[2] < 120; });
}

// The top row of the green "✔  Aktiv" label in the popover (from x0 on), or none while it is
// not shown.
inline std::optional<int> active_label_top(const std::string& s, int dx) {
  for (int y = 130; y < 590; ++y) {
    if (count_colour(s, 60 + dx, y, 299 + dx, y, kActiveGreen, 30) > 5) return y;
  }
  return std::nullopt;
}

class Recognition : public NotebookSession {
 protected:
  std::filesystem::path model_folder() const { return dir / "data" / "tavrin" / "models" / "ppocrv5-latin"; }

  void start(const std::map<std::string, std::string>& extra = {}) {
    auto e = env();
    for (const auto& [k, v] : extra) e[k] = v;
    rest_pointer();
    launch(e);
  }

  // The tool bar and the popover beside it stand further right when a scroll bar for the
  // pages takes the window's left edge: how far, from where the tool bar's fill begins.
  int measure_shift() {
    for (uint32_t x = 0; x < 200; ++x) {
      if (near(pixel(*last_shot, kWidth, x, 700), Rgb{33, 33, 37}, 4)) return int(x) - 12;
    }
    return 0;
  }
  Point at(Point p) const { return {p.x + dx, p.y}; }

  // The further-functions popover open on its app tab, scrolled to its end.
  void open_app_tab() {
    dx = measure_shift();
    click_and_rest(at(kMenuButton));
    ASSERT_TRUE(screen_within(60s, [this](const std::string& s) {
      return near(pixel(s, kWidth, uint32_t(at({365, 200}).x), 200), kWindowFill, 3);
    })) << "the popover is not open";
    // The tab shows selected (blue) once the click was taken.
    const auto app_tab_selected = [this](const std::string& s) {
      const Rgb p = pixel(s, kWidth, uint32_t(at({290, 96}).x), 96);
      return p[2] > p[0] + 40;
    };
    click_and_rest(at(kAppTab));
    ASSERT_TRUE(screen_within(60s, app_tab_selected)) << "the app tab is not shown";
    // Scrolled to its end, where the language row's selected "System" button shows.
    xdo("mousemove --window " + std::to_string(window) + " " + std::to_string(at({200, 400}).x) +
        " 400 click --repeat 30 --delay 20 5 mousemove 1200 800");
    ASSERT_TRUE(screen_within(60s, [this](const std::string& s) {
      const Rgb p = pixel(s, kWidth, uint32_t(at({90, 570}).x), 570);
      return p[2] > p[0] + 40;
    })) << "the app tab did not scroll to its end";
  }

  // Writes the word in block capitals with the mouse, one drag per stroke.
  void write_word(const std::string& word) {
    for (const test::LetterStroke& stroke :
         test::letter_strokes(word, float(kWordAt.x), float(kWordAt.y), float(kLetterHeight))) {
      std::vector<Point> path;
      for (size_t i = 0; i + 1 < stroke.size(); ++i) {
        const std::vector<Point> piece = line({int(std::lround(stroke[i].x)), int(std::lround(stroke[i].y))},
                                              {int(std::lround(stroke[i + 1].x)), int(std::lround(stroke[i + 1].y))});
        path.insert(path.end(), piece.begin() + (path.empty() ? 0 : 1), piece.end());
      }
      drag(window, 1, path);
    }
  }

  int dx = 0;  // see measure_shift
};

}  // namespace tavrin::gui_test
