// The selection commands and the stamps with the mouse and keys, in the built program on Xvfb,
// one start for all steps: a marquee selects a stroke, Delete removes it and Ctrl+Z brings it
// back; a colour of the select tool's palette recolours the selection; R turns it a quarter; the
// stamps panel saves it as a stamp, two clicks on the stamp's preview place it twice and its bin
// deletes it. Each
// step waits for its result in page_1.json of the "default" notebook (or stamps.json). Buttons
// are found on screenshots: the tool buttons by what changes when the tool changes, the palette
// colour by its colour, the panel by its fill. A second start drags a selection with the mouse.
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <functional>

#include "gui/notebook_session.h"

namespace tavrin {
namespace {

using namespace std::chrono_literals;
using namespace gui_test;

double extent(const std::vector<double>& v) {
  if (v.empty()) return 0.0;
  const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
  return *hi - *lo;
}

// Rows (from the top) where two shots differ inside the columns x0 … x1, as runs of rows.
std::vector<std::pair<int, int>> changed_rows(const std::string& a, const std::string& b, uint32_t x0, uint32_t x1) {
  std::vector<std::pair<int, int>> runs;
  for (uint32_t y = 0; y < kHeight; ++y) {
    bool changed = false;
    for (uint32_t x = x0; x <= x1 && !changed; ++x) changed = pixel(a, kWidth, x, y) != pixel(b, kWidth, x, y);
    if (!changed) continue;
    if (!runs.empty() && static_cast<int>(y) <= runs.back().second + 3) {
      runs.back().second = static_cast<int>(y);
    } else {
      runs.emplace_back(static_cast<int>(y), static_cast<int>(y));
    }
  }
  return runs;
}

// The middle of the pixels of a colour inside a rectangle; none when there are none.
std::optional<Point> centre_of_colour(const std::string& shot, Rgb colour, int tolerance, Point min, Point max) {
  long sx = 0, sy = 0, n = 0;
  for (int y = min.y; y <= max.y; ++y) {
    for (int x = min.x; x <= max.x; ++x) {
      if (near(pixel(shot, kWidth, x, y), colour, tolerance)) {
        sx += x;
        sy += y;
        ++n;
      }
    }
  }
  if (n < 4) return std::nullopt;
  return Point{static_cast<int>(sx / n), static_cast<int>(sy / n)};
}

// A stamp preview's white paper.
const Rgb kPreviewPaper{255, 255, 255};
// The select tool's palette colour of the fourth pen, as its swatch shows it.
const Rgb kGreenSwatch{46, 166, 89};

class SelectionOnXvfb : public NotebookSession {
 protected:
  std::string stamps_file() const { return test::read_file(notebook().parent_path() / "stamps.json"); }

  bool strokes_within(size_t n) {
    return until(60s, [&] { return count_of(page(), "\"samples\":") == n; });
  }

  // The pointer then rests on the desk right of the page, so that no hover text covers what the
  // next screenshot looks for.
  void click(Point p) { click_and_rest(p); }
  // A marquee around the drawn bow; the pointer then rests away from the toolbar.
  void select_the_bow() { NotebookSession::drag(window, 1, line({480, 250}, {800, 450})); }

  // The next screenshot that satisfies the predicate, within 60 s.
  std::optional<std::string> shot_where(const std::function<bool(const std::string&)>& pred) {
    return shot_when(60s, pred);
  }

  void start() { launch_on_page(env()); }

  // Finds the select, text and stamps buttons from the highlight that moves from the select to
  // the text button; the stamps button is two buttons below the text button.
  void find_tool_buttons() {
    const std::optional<std::string> with_pen = shot();
    ASSERT_TRUE(with_pen);
    key("v");
    const std::optional<std::string> with_select =
        shot_where([&](const std::string& s) { return !changed_rows(*with_pen, s, 12, 48).empty(); });
    ASSERT_TRUE(with_select) << "V did not change the tool bar";
    key("t");
    const std::optional<std::string> with_text =
        shot_where([&](const std::string& s) { return changed_rows(*with_select, s, 12, 48).size() >= 2; });
    ASSERT_TRUE(with_text) << "T did not change the tool bar";
    const auto runs = changed_rows(*with_select, *with_text, 12, 48);
    const int select_y = (runs[0].first + runs[0].second) / 2;
    const int text_y = (runs[1].first + runs[1].second) / 2;
    pitch = (text_y - select_y) / 2;
    ASSERT_GT(pitch, 20);
    stamps_button = Point{30, text_y + 2 * pitch};
  }

  // The top-left corner of the stamps panel, which opens level with its button beside the
  // toolbar; none while it is not drawn.
  std::optional<Point> panel_corner(const std::string& s) const {
    // A row of the panel's top margin, above its heading and below the tool bar's hover text.
    const int y = stamps_button.y - pitch / 2 + 8;
    int left = -1;
    for (int x = 52; x < 120 && left < 0; ++x) {
      if (near(pixel(s, kWidth, x, y), kWindowFill, 3) && near(pixel(s, kWidth, x + 20, y), kWindowFill, 3)) left = x;
    }
    if (left < 0) return std::nullopt;
    int top = y;
    while (top > 0 && near(pixel(s, kWidth, left + 20, top - 1), kWindowFill, 3)) --top;
    return Point{left, top};
  }

  // The middle of the first stamp preview in the open panel.
  std::optional<Point> first_preview(const std::string& s) const {
    const std::optional<Point> corner = panel_corner(s);
    if (!corner) return std::nullopt;
    return centre_of_colour(s, kPreviewPaper, 0, {corner->x + 10, corner->y + 100}, {corner->x + 110, corner->y + 220});
  }

  void place_stamp(size_t strokes_after) {
    ASSERT_TRUE(shot_where([&](const std::string& s) { return !panel_corner(s); })) << "the panel stayed open";
    click(stamps_button);
    const std::optional<std::string> open = shot_where([&](const std::string& s) { return first_preview(s).has_value(); });
    ASSERT_TRUE(open) << "no stamp preview in the panel";
    click(*first_preview(*open));
    ASSERT_TRUE(strokes_within(strokes_after)) << "the stamp was not placed: " << page();
  }

  int pitch = 0;
  Point stamps_button;
};

TEST_F(SelectionOnXvfb, DeleteUndoRecolourTurnAndStampASelection) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(find_tool_buttons());

  // A bow with the pen (T toggles the text tool off again), then the select tool.
  key("t");
  NotebookSession::drag(window, 1, bow(30, 100));
  ASSERT_TRUE(strokes_within(1)) << "the pen stroke was not saved: " << page();
  key("v");

  // Delete removes the selected stroke, Ctrl+Z brings it back.
  select_the_bow();
  key("Delete");
  ASSERT_TRUE(strokes_within(0)) << "Delete left the stroke: " << page();
  key("ctrl+z");
  ASSERT_TRUE(strokes_within(1)) << "undo did not bring the stroke back: " << page();

  // The palette of the select tool recolours the selection.
  select_the_bow();
  const std::optional<std::string> tools = shot();
  ASSERT_TRUE(tools);
  const std::optional<Point> green =
      centre_of_colour(*tools, kGreenSwatch, 12, {12, stamps_button.y + pitch / 2}, {48, static_cast<int>(kHeight) - 40});
  ASSERT_TRUE(green) << "no green swatch in the toolbar";
  click(*green);
  EXPECT_TRUE(until(60s, [&] {
    const std::string p = page();
    const size_t at = p.find("\"color\":[");
    if (at == std::string::npos) return false;
    const double r = std::strtod(p.c_str() + at + 9, nullptr);
    const double g = std::strtod(p.c_str() + p.find(',', at) + 1, nullptr);
    return std::fabs(r - 0.18) < 1e-3 && std::fabs(g - 0.65) < 1e-3;
  })) << "the selection was not recoloured: " << page().substr(0, 200);

  // R turns the selection: the bow, wider than high, becomes higher than wide.
  ASSERT_GT(extent(numbers_of(page(), "x")), 1.5 * extent(numbers_of(page(), "y")));
  key("r");
  EXPECT_TRUE(until(60s, [&] {
    const std::string p = page();
    return extent(numbers_of(p, "y")) > 1.5 * extent(numbers_of(p, "x"));
  })) << "R did not turn the selection: " << page().substr(0, 300);
  ASSERT_TRUE(strokes_within(1));

  // The stamps panel saves the selection as a stamp.
  click(stamps_button);
  const std::optional<std::string> panel = shot_where([&](const std::string& s) { return panel_corner(s).has_value(); });
  ASSERT_TRUE(panel) << "the stamps panel did not open: " << keep_last_shot("stamps_panel");
  const Point corner = *panel_corner(*panel);
  click({corner.x + 239, corner.y + 95});  // "Speichern", right of the name field
  ASSERT_TRUE(until(60s, [&] { return stamps_file().find("\"name\": \"Stempel 1\"") != std::string::npos; }))
      << "no stamp in stamps.json: " << stamps_file();
  EXPECT_EQ(count_of(stamps_file(), "\"samples\":"), 1u);

  // A click on its preview places it and closes the panel; once more places a second copy.
  const std::optional<std::string> with_preview =
      shot_where([&](const std::string& s) { return first_preview(s).has_value(); });
  ASSERT_TRUE(with_preview) << "the saved stamp has no preview";
  click(*first_preview(*with_preview));
  ASSERT_TRUE(strokes_within(2)) << "the stamp was not placed: " << page();
  ASSERT_NO_FATAL_FAILURE(place_stamp(3));

  // Three strokes with their own ids, all green like the stamp.
  const std::string p = page();
  EXPECT_NE(p.find("\"id\":1,"), std::string::npos);
  EXPECT_NE(p.find("\"id\":2,"), std::string::npos);
  EXPECT_NE(p.find("\"id\":3,"), std::string::npos);
  EXPECT_EQ(count_of(p, "\"color\":[0.18,0.65,0.35"), 3u) << p.substr(0, 400);

  // The bin under the preview deletes the stamp; the panel stays open and shows the hint.
  ASSERT_TRUE(shot_where([&](const std::string& s) { return !panel_corner(s); })) << "the panel stayed open";
  click(stamps_button);
  const std::optional<std::string> again = shot_where([&](const std::string& s) { return first_preview(s).has_value(); });
  ASSERT_TRUE(again);
  const Point cell = *first_preview(*again);
  click({cell.x + 25, cell.y + 57});  // right end of the name row under the 90 x 62 preview
  EXPECT_TRUE(until(60s, [&] { return stamps_file().find("stamp_") == std::string::npos; }))
      << "the stamp was not deleted: " << stamps_file();
  EXPECT_TRUE(shot_where([&](const std::string& s) { return panel_corner(s) && !first_preview(s); }))
      << "the panel closed or still shows a stamp";

  ASSERT_NO_FATAL_FAILURE(end_cleanly());
  EXPECT_EQ(stderr_text().find("Fehler"), std::string::npos) << stderr_text();
}

// A selection dragged with the mouse: while the button is still down the window shows the bow
// where the pointer took it and nothing where it was; the release saves the stroke moved by the
// pointer's distance (the same for every point, in the pointer's direction), and one Ctrl+Z
// brings the press state back.
TEST_F(SelectionOnXvfb, ADraggedSelectionIsShownAndEndsWhereThePointerEnded) {
  ASSERT_NO_FATAL_FAILURE(start());
  const std::vector<Point> drawn = bow(30, 100);
  NotebookSession::drag(window, 1, drawn);
  ASSERT_TRUE(strokes_within(1)) << "the pen stroke was not saved: " << page();
  const std::vector<double> xs = numbers_of(page(), "x");
  const std::vector<double> ys = numbers_of(page(), "y");
  key("v");
  select_the_bow();

  const Point delta{150, 200};
  const auto moved = [&](Point p) { return Point{p.x + delta.x, p.y + delta.y}; };
  // Inside the selection's box, above the bow's lowest point.
  NotebookSession::drag(window, 1, line({640, 330}, moved({640, 330})), false);
  const auto shows_moved_bow = [&](const std::string& s) {
    for (size_t i = 2; i + 2 < drawn.size(); i += 4) {
      if (!ink_near(s, moved(drawn[i])) || ink_near(s, drawn[i])) return false;
    }
    return true;
  };
  EXPECT_TRUE(shot_where(shows_moved_bow)) << "the window did not show the bow moved while it was dragged";
  EXPECT_EQ(numbers_of(page(), "x"), xs) << "the drag was saved before its release";

  xdo("mouseup 1");
  ASSERT_TRUE(until(60s, [&] { return numbers_of(page(), "x") != xs; })) << "the moved stroke was not saved";
  const std::vector<double> mx = numbers_of(page(), "x");
  const std::vector<double> my = numbers_of(page(), "y");
  ASSERT_EQ(mx.size(), xs.size());
  ASSERT_EQ(my.size(), ys.size());
  const double dx = mx[0] - xs[0];
  const double dy = my[0] - ys[0];
  for (size_t i = 0; i < xs.size(); ++i) {
    EXPECT_NEAR(mx[i] - xs[i], dx, 0.01) << "point " << i;
    EXPECT_NEAR(my[i] - ys[i], dy, 0.01) << "point " << i;
  }
  EXPECT_GT(dx, 0.0);
  EXPECT_NEAR(dy / dx, static_cast<double>(delta.y) / delta.x, 0.02) << dx << ", " << dy;
  EXPECT_TRUE(shot_where(shows_moved_bow)) << "the released bow is not where it was dragged";

  key("ctrl+z");
  EXPECT_TRUE(until(60s, [&] { return numbers_of(page(), "x") == xs && numbers_of(page(), "y") == ys; }))
      << "one undo did not bring the bow back: " << page().substr(0, 300);
  ASSERT_TRUE(strokes_within(1));

  ASSERT_NO_FATAL_FAILURE(end_cleanly());
  EXPECT_EQ(stderr_text().find("Fehler"), std::string::npos) << stderr_text();
}

}  // namespace
}  // namespace tavrin
