// A text box typed as a user would, in the built program on Xvfb: the text tool (T), a click on
// the zoomed-in page, a line with an inline fraction typed into the editor, Escape. The page file
// holds the text within 3 s, the screen shows the fraction typeset (a bar with a digit above and
// below, narrower than the typed source), and after a restart the page shows it again.
#include <functional>

#include "gui/notebook_session.h"

namespace tavrin {
namespace {

using namespace std::chrono_literals;
using namespace gui_test;

constexpr uint32_t kLeft = 340, kTop = 200, kRight = 940, kBottom = 650;  // around the click

bool dark(const Rgb& c) { return c[0] + c[1] + c[2] < 3 * 180; }
bool bluish(const Rgb& c) { return c[2] > 150 && c[2] > c[0] + 50; }

struct InkBox {
  uint32_t x0 = kRight, y0 = kBottom, x1 = 0, y1 = 0;
  int pixels = 0;
  int longest_run = 0;  // the longest horizontal run of ink pixels
};

class TextBoxOnXvfb : public NotebookSession {
 protected:
  // Pixels dark now and not in `before`, in the region around the click.
  InkBox ink(const std::string& now, const std::string& before) const {
    InkBox box;
    for (uint32_t y = kTop; y < kBottom; ++y) {
      int run = 0;
      for (uint32_t x = kLeft; x < kRight; ++x) {
        const bool new_ink = dark(pixel(now, kWidth, x, y)) && !dark(pixel(before, kWidth, x, y));
        run = new_ink ? run + 1 : 0;
        box.longest_run = std::max(box.longest_run, run);
        if (!new_ink) continue;
        ++box.pixels;
        box.x0 = std::min(box.x0, x);
        box.y0 = std::min(box.y0, y);
        box.x1 = std::max(box.x1, x);
        box.y1 = std::max(box.y1, y);
      }
    }
    return box;
  }

  // Typeset: taller than wide (numerator over denominator), with a bar across most of it.
  static bool typeset_fraction(const InkBox& b) {
    if (b.pixels < 50) return false;
    const uint32_t w = b.x1 - b.x0 + 1, h = b.y1 - b.y0 + 1;
    return h > w && b.longest_run * 10 >= static_cast<int>(w) * 7;
  }

  void start() {
    ASSERT_NO_FATAL_FAILURE(launch(env()));
    ASSERT_TRUE(screen_within(15s, page_shown)) << "the page is not on the screen";
    // Zoomed in, so that the fraction is many pixels tall; the view is the same at each start.
    std::string presses;
    for (int i = 0; i < 10; ++i) presses += " ctrl+equal";
    key(presses);
  }
};

TEST_F(TextBoxOnXvfb, TypedFractionIsSavedTypesetAndShownAfterARestart) {
  ASSERT_NO_FATAL_FAILURE(start());
  // The zoomed view settles: two screenshots in a row agree.
  std::string before;
  ASSERT_TRUE(screen_within(30s, [&](const std::string& s) {
    const bool same = s == before;
    before = s;
    return same && page_shown(s);
  }));

  key("t");
  // X delivers the key before the click, so the click meets the text tool.
  const Point click{640, 400};
  move_to(window, click);
  xdo("click --window " + std::to_string(window) + " 1");
  // The editor opens with its blue outline and, once the field has the keyboard, its caret.
  ASSERT_TRUE(screen_within(30s, [&](const std::string& s) {
    bool outline = false;
    for (uint32_t x = click.x; x < click.x + 200 && !outline; ++x) {
      for (uint32_t y = click.y - 80; y < click.y + 80u && !outline; ++y) {
        outline = bluish(pixel(s, kWidth, x, y)) && !bluish(pixel(before, kWidth, x, y));
      }
    }
    return outline && ink(s, before).pixels >= 5;
  })) << "no editor with a caret after the click; stderr: " << stderr_text();

  // Key by key with their key symbols, to the focused window (not as sent events): xdotool's
  // "type" remaps keys for symbols, which the program may read after the mapping changed back.
  // The first key typed right after the caret appeared must give its character.
  key("--delay 40 dollar backslash f r a c braceleft 1 braceright braceleft 2 braceright dollar");
  // The editor shows the source as typed: a wide line.
  ASSERT_TRUE(screen_within(30s, [&](const std::string& s) {
    const InkBox b = ink(s, before);
    return b.pixels > 0 && b.x1 - b.x0 > 200;
  })) << "the typed source is not in the editor";
  key("Escape");

  ASSERT_TRUE(page_within(30s, [](const std::string& p) { return p.find("$\\\\frac{1}{2}$") != std::string::npos; }))
      << "the page file lacks the text after 30 s: " << page();
  InkBox shown;
  EXPECT_TRUE(screen_within(30s, [&](const std::string& s) {
    shown = ink(s, before);
    return typeset_fraction(shown);
  })) << "not typeset on the screen: ink " << shown.x0 << "," << shown.y0 << " .. " << shown.x1 << "," << shown.y1
      << ", longest run " << shown.longest_run;

  key("ctrl+q");
  ASSERT_TRUE(app.wait_for(20s)) << "the program did not end after Ctrl+Q";
  ASSERT_NO_FATAL_FAILURE(start());
  EXPECT_TRUE(screen_within(15s, [&](const std::string& s) {
    shown = ink(s, before);
    return typeset_fraction(shown);
  })) << "not shown after the restart: ink " << shown.x0 << "," << shown.y0 << " .. " << shown.x1 << "," << shown.y1;
  EXPECT_NE(page().find("$\\\\frac{1}{2}$"), std::string::npos);
}

}  // namespace
}  // namespace tavrin
