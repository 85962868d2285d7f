// The interface on a real X server: the tool bar with its icons beside the page, and the pen
// panel opened by a second tap on the pen, in German and in English as ui.json chooses. The
// screenshots are kept in gui-screenshots/ of the working directory for a look.
#include <gtest/gtest.h>

#include <filesystem>

#include "gui/notebook_session.h"

namespace tavrin {
namespace {

using namespace gui_test;
using namespace std::chrono_literals;

// The tool bar at 1280 × 850: buttons of 26 from (16, 16), the pen button's centre, the column.
constexpr uint32_t kPenX = 29;
constexpr uint32_t kPenY = 90;

int bright_pixels(const std::string& rgb, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
  int n = 0;
  for (uint32_t y = y0; y < y1; ++y) {
    for (uint32_t x = x0; x < x1; ++x) {
      const Rgb p = pixel(rgb, kWidth, x, y);
      n += p[0] > 100 && p[1] > 100 && p[2] > 100;  // light icon strokes, antialiased
    }
  }
  return n;
}

int differing_pixels(const std::string& a, const std::string& b, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
  int n = 0;
  for (uint32_t y = y0; y < y1; ++y) {
    for (uint32_t x = x0; x < x1; ++x) n += pixel(a, kWidth, x, y) != pixel(b, kWidth, x, y);
  }
  return n;
}

// Pixels of the rectangle [x0, x1) x [y0, y1) that are pure white.
int white_pixels(const std::string& rgb, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
  return count_colour(rgb, int(x0), int(y0), int(x1) - 1, int(y1) - 1, kPaper, 0);
}

class Interface : public NotebookSession {
 protected:
  struct Shots {
    std::string toolbar;    // RGB rows
    std::string pen_panel;
  };

  // A screenshot once `ready` holds for it (the first frames may still be on their way); the
  // last one taken otherwise.
  std::string shot_once(const std::function<bool(const std::string&)>& ready) {
    last_shot.reset();
    screen_within(60s, ready);
    return last_shot.value_or("");
  }

  Shots run_in(const std::string& language, const std::string& tag) {
    auto e = base_env();
    e["DISPLAY"] = display_name;
    e["TAVRIN_DISPLAY"] = "x11";
    write_settings("{\"language\":\"" + language + "\"}");
    // The pointer away from the tool bar, so that no hover text stands in the first shot.
    rest_pointer();
    launch(e);
    if (HasFatalFailure()) return {};
    Shots shots;
    // The tool bar's frame at its left padding, between the buttons.
    shots.toolbar = shot_once([](const std::string& s) {
      return near(pixel(s, kWidth, 13, 500), Rgb{34, 34, 38}, 4) && bright_pixels(s, 16, 640, 42, 680) > 30;
    });
    keep_png("interface-" + tag + "-toolbar.png");
    // The pen is the tool already: a tap on it opens its panel.
    click_at({int(kPenX), int(kPenY)});
    shots.pen_panel = shot_once([](const std::string& s) {
      return near(pixel(s, kWidth, 380, 600), kWindowFill, 2) && bright_pixels(s, 70, 330, 400, 380) > 30;
    });
    keep_png("interface-" + tag + "-pen-panel.png");
    request_close(window);
    EXPECT_TRUE(app.wait_for(60s));
    return shots;
  }
};

TEST_F(Interface, ToolbarAndPenPanelInGermanAndEnglish) {
  const Shots de = run_in("German", "de");
  ASSERT_EQ(de.toolbar.size(), size_t{kWidth} * kHeight * 3);
  const Shots en = run_in("English", "en");
  ASSERT_EQ(en.toolbar.size(), size_t{kWidth} * kHeight * 3);

  for (const Shots* s : {&de, &en}) {
    // The column's dark frame over the desk, and its icons drawn light on it.
    const Rgb frame = pixel(s->toolbar, kWidth, 13, 500);
    EXPECT_TRUE(near(frame, Rgb{34, 34, 38}, 4)) << frame[0] << " " << frame[1] << " " << frame[2];
    EXPECT_GT(bright_pixels(s->toolbar, 16, 16, 42, 42), 30) << "the notebooks icon";
    EXPECT_GT(bright_pixels(s->toolbar, 16, 44, 42, 70), 30) << "the view-only icon";
    EXPECT_GT(bright_pixels(s->toolbar, 16, 640, 42, 680), 30) << "the menu icon";
    // The page stays in the middle.
    // (Most of a small square: the paper's grid lines may cross it, wherever the page sits.)
    EXPECT_GT(white_pixels(s->toolbar, kWidth / 2 - 10, kHeight / 2 - 10, kWidth / 2 + 11, kHeight / 2 + 11),
              21 * 21 / 2);
    // The pen panel beside the column (its right margin, which stays panel when the tool bar
    // shows more or fewer buttons for the notebook), with its texts.
    EXPECT_TRUE(near(pixel(s->pen_panel, kWidth, 380, 600), kWindowFill, 2));
    EXPECT_GT(bright_pixels(s->pen_panel, 70, 330, 400, 380), 30) << "the panel's title";
  }
  // The tool bar holds symbols only: the same in both languages. The panel's texts differ.
  EXPECT_EQ(differing_pixels(de.toolbar, en.toolbar, 0, 0, 60, 700), 0);
  EXPECT_GT(differing_pixels(de.pen_panel, en.pen_panel, 70, 330, 400, 420), 50);
}

}  // namespace
}  // namespace tavrin
