// The editing tools with the mouse, in the built program on Xvfb, one start for all steps: a
// right-button drag erases with the pen; the eraser tool (E) erases with the left button; the
// shape tool (F) turns a rough rectangle into a recognised one; the select tool (V) takes a
// stroke with a marquee and a drag moves it; Ctrl+Q in the middle of a drag keeps the stroke
// being drawn. Each step watches page_1.json of the "default" notebook for its result. With the
// pages one below the other, the eraser acts on the page under the pointer, not only the current.
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <functional>

#include "gui/notebook_session.h"

namespace tavrin {
namespace {

using namespace std::chrono_literals;
using namespace gui_test;

// The bow the pen draws and the erasers cross.
std::vector<Point> bow() { return gui_test::bow(30, 100); }

// A hand-drawn rectangle: its four sides with a little wobble, closed where it began.
std::vector<Point> rough_rectangle() {
  const Point c[] = {{450, 260}, {800, 255}, {805, 500}, {455, 505}, {450, 262}};
  std::vector<Point> path;
  for (int side = 0; side < 4; ++side) {
    std::vector<Point> part = line(c[side], c[side + 1]);
    for (size_t i = 0; i + 1 < part.size(); ++i) {
      const int wobble = static_cast<int>(i % 3) - 1;
      path.push_back({part[i].x + (side % 2 == 1 ? wobble : 0), part[i].y + (side % 2 == 0 ? wobble : 0)});
    }
  }
  path.push_back(c[4]);
  return path;
}

// The outline of the box around a selection.
const Rgb kSelectionBox{70, 150, 255};

// The first number after the stroke's "shape" key: a coordinate of the figure.
std::optional<double> first_shape_number(const std::string& page) {
  const size_t at = page.find("\"shape\":");
  if (at == std::string::npos) return std::nullopt;
  const size_t digit = page.find_first_of("-0123456789", at);
  if (digit == std::string::npos) return std::nullopt;
  return std::strtod(page.c_str() + digit, nullptr);
}

class EditingToolsOnXvfb : public NotebookSession {
 protected:
  size_t strokes_on_page() const { return count_of(page(), "\"samples\":"); }

  bool strokes_within(std::chrono::milliseconds limit, size_t n) {
    return page_within(limit, [&](const std::string& p) { return count_of(p, "\"samples\":") == n; });
  }

  void drag(int button, const std::vector<Point>& path, bool release = true) {
    NotebookSession::drag(window, button, path, release);
  }

  // Starts the program and waits for its banner and the page on the screen.
  void start() { launch_on_page(env()); }

  // The first row (from the top) with ink in column x: a dark pixel with paper 40 px to either
  // side, so that the desk between pages does not count; none without.
  std::optional<uint32_t> ink_row(uint32_t x) {
    const std::optional<std::string> shot = this->shot();
    if (!shot) return std::nullopt;
    const auto dark = [&](uint32_t px, uint32_t y) {
      const Rgb c = pixel(*shot, kWidth, px, y);
      return c[0] + c[1] + c[2] < 3 * 120;
    };
    const auto light = [&](uint32_t px, uint32_t y) {
      const Rgb c = pixel(*shot, kWidth, px, y);
      return c[0] + c[1] + c[2] > 3 * 200;
    };
    for (uint32_t y = 0; y < kHeight; ++y) {
      if (dark(x, y) && light(x - 40, y) && light(x + 40, y)) return y;
    }
    return std::nullopt;
  }
};

TEST_F(EditingToolsOnXvfb, EraseShapeSelectAndQuitDuringADrag) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_TRUE(strokes_within(60s, 0)) << page();

  // A right-button drag erases while the pen is the tool.
  drag(1, bow());
  ASSERT_TRUE(strokes_within(60s, 1)) << "the pen stroke was not saved: " << page();
  drag(3, bow());
  EXPECT_TRUE(strokes_within(60s, 0)) << "the right-button drag left the stroke: " << page();

  // The eraser tool erases with the left button.
  drag(1, bow());
  ASSERT_TRUE(strokes_within(60s, 1)) << page();
  key("e");
  drag(1, line({640, 250}, {640, 450}));
  EXPECT_TRUE(strokes_within(60s, 0)) << "the eraser tool left the stroke: " << page();

  // The shape tool recognises a rough rectangle when the button is released.
  key("f");
  drag(1, rough_rectangle());
  EXPECT_TRUE(page_within(60s, [](const std::string& p) {
    return count_of(p, "\"samples\":") == 1 && p.find("\"shape\":") != std::string::npos &&
           p.find("\"tool\":\"shape\"") != std::string::npos;
  })) << "no recognised shape on the page: " << page();

  // The select tool: a marquee around the rectangle selects it, a drag from inside moves it.
  const std::optional<double> before = first_shape_number(page());
  ASSERT_TRUE(before) << page();
  key("v");
  drag(1, line({420, 220}, {880, 560}));  // starts on the page, left of the figure
  // The move starts once the selection is made: its box is drawn around the figure.
  ASSERT_TRUE(screen_within(60s, [](const std::string& s) {
    return count_colour(s, 400, 200, 900, 580, kSelectionBox, 6) > 50;
  })) << "the marquee selected nothing";
  drag(1, line({625, 380}, {725, 380}));
  EXPECT_TRUE(page_within(60s, [&](const std::string& p) {
    const std::optional<double> after = first_shape_number(p);
    return after && *after > *before + 100.0;
  })) << "the selection did not move (first coordinate was " << *before << "): " << page();

  // Ctrl+Q with the pen still down: the stroke being drawn is saved with the rest.
  key("v");  // back to the pen
  const size_t strokes_before = strokes_on_page();
  drag(1, line({420, 650}, {800, 700}), false);  // from inside the page's left edge
  xdo("key ctrl+q");
  ASSERT_TRUE(app.wait_for(60s)) << "the program did not end after Ctrl+Q";
  xdo("mouseup 1");
  ASSERT_TRUE(WIFEXITED(*app.status));
  EXPECT_EQ(WEXITSTATUS(*app.status), 0);
  EXPECT_EQ(strokes_on_page(), strokes_before + 1) << "the stroke under the mouse was lost: " << page();
  EXPECT_EQ(test::read_file(dir / "err.txt").find("Fehler"), std::string::npos) << test::read_file(dir / "err.txt");
}

// Pages one below the other: a stroke on the second page, seen below the first while the first
// is current, is erased where the pointer finds it.
TEST_F(EditingToolsOnXvfb, InTheContinuousLayoutTheEraserActsOnThePageUnderThePointer) {
  write_settings("{\"continuous_scroll\":true}");
  ASSERT_NO_FATAL_FAILURE(start());

  // A second page with a short upright stroke near its top, then back to the first.
  key("n");
  drag(1, line({640, 60}, {640, 140}));
  ASSERT_TRUE(page_within(60s, [](const std::string& p) { return count_of(p, "\"samples\":") == 1; }, 2))
      << "the stroke on the second page was not saved: " << page(2);
  key("Home");
  // The wheel turns once the first page is current and its view has settled (two screenshots in
  // a row agree): turns that reach the program before the frame that goes back up are lost there.
  ASSERT_TRUE(until(60s, [&] { return title().find("Seite 1 / 2") != std::string::npos; }, 100ms)) << title();
  std::optional<std::string> previous;
  ASSERT_TRUE(screen_within(60s, [&](const std::string& s) {
    const bool same = previous == s;
    previous = s;
    return same && !ink_row(640);
  })) << "the first page did not come back into view";
  // Two wheel steps down bring the top of the second page into view; the window's middle stays
  // on the first page, so it stays the current one.
  move_to(window, {640, 425});
  xdo("click --repeat 2 --delay 100 5");
  std::optional<uint32_t> row;
  until(60s, [&] { return (row = ink_row(640)).has_value(); }, 100ms);
  ASSERT_TRUE(row) << "the second page's stroke is not on the screen";
  ASSERT_GT(*row, kHeight / 2) << "the second page came up further than expected";

  key("e");
  const int y = static_cast<int>(*row) + 10;
  drag(1, line({560, y}, {720, y}));
  EXPECT_TRUE(page_within(60s, [](const std::string& p) { return count_of(p, "\"samples\":") == 0; }, 2))
      << "the eraser left the second page's stroke: " << page(2);
  EXPECT_EQ(strokes_on_page(), 0u) << page();

  ASSERT_NO_FATAL_FAILURE(end_cleanly());
}

}  // namespace
}  // namespace tavrin
