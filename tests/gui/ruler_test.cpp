// The ruler from the user's side, in the built program on Xvfb: L shows it over the page, a drag
// on its face moves it, and a wobbly stroke begun just outside its lower edge is saved as a
// straight line along that edge. The page's scale is read from a first, free stroke.
#include "gui/canvas_session.h"

#include <algorithm>

namespace tavrin {
namespace {

using namespace std::chrono_literals;
using namespace gui_test;

// The ruler's body over white paper.
const Rgb kRulerOnPaper = over_paper(138, 144, 152, 165);

bool ruler_colour(const Rgb& c) { return near(c, kRulerOnPaper, 3); }

// The numbers of one stroke record: the text from its "samples" key to the next one.
std::string stroke_record(const std::string& page, size_t n) {
  size_t at = page.find("\"samples\"");
  for (size_t i = 0; i < n && at != std::string::npos; ++i) at = page.find("\"samples\"", at + 1);
  if (at == std::string::npos) return {};
  const size_t end = page.find("\"samples\"", at + 1);
  return page.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

class RulerOnXvfb : public CanvasSession {
 protected:
  // The top and bottom rows of the ruler's body on column x, within the window.
  std::optional<std::pair<int, int>> body_rows(int x) {
    std::optional<std::pair<int, int>> rows;
    for (int y = 0; y < static_cast<int>(kHeight); ++y) {
      if (!ruler_colour(at({x, y}))) continue;
      if (!rows) rows = std::make_pair(y, y);
      rows->second = y;
    }
    // Taller than a few pixels: not a stray pixel of antialiased ink.
    if (rows && rows->second - rows->first < 20) return std::nullopt;
    return rows;
  }
  size_t strokes() const { return count_of(page(), "\"samples\""); }
};

TEST_F(RulerOnXvfb, DragItAndDrawAlongItsEdge) {
  ASSERT_NO_FATAL_FAILURE(start());

  // A free horizontal stroke gives the page's scale and its row in page units.
  drag(window, 1, line({500, 300}, {800, 300}));
  ASSERT_TRUE(until(60s, [&] { return strokes() == 1; })) << page();
  const std::string free_stroke = stroke_record(page(), 0);
  const std::vector<double> fx = numbers_of(free_stroke, "x");
  const std::vector<double> fy = numbers_of(free_stroke, "y");
  ASSERT_GE(fx.size(), 2u);
  const double px_per_unit = 300.0 / (fx.back() - fx.front());
  const double row_300 = fy.front();
  const auto units_of_row = [&](double y_px) { return row_300 + (y_px - 300.0) / px_per_unit; };

  // L shows the ruler across the middle of the window.
  const int column = 700;  // off the angle label at the centre, on the page
  key("l");
  std::optional<std::pair<int, int>> shown;
  ASSERT_TRUE(screen_within(30s, [&](const std::string&) { return (shown = body_rows(column)).has_value(); }))
      << "no ruler on the screen";
  const double centre_px = (shown->first + shown->second) / 2.0;
  EXPECT_NEAR(centre_px, kHeight / 2.0, 3.0);

  // Dragged down by its face.
  const int down = 120;
  drag(window, 1, line({column, static_cast<int>(centre_px)}, {column, static_cast<int>(centre_px) + down}));
  std::optional<std::pair<int, int>> moved;
  ASSERT_TRUE(screen_within(30s, [&](const std::string&) {
    moved = body_rows(column);
    return moved && std::abs((moved->first + moved->second) / 2.0 - (centre_px + down)) <= 2.0;
  })) << "the ruler did not follow the drag";
  EXPECT_EQ(strokes(), 1u) << "the drag on the ruler drew: " << page();
  const double moved_px = (moved->first + moved->second) / 2.0;

  // A wobbly stroke begun 19 mm below the centre line (3 mm outside the edge, outside the band
  // that grabs the ruler) runs along the lower edge.
  const int y0 = static_cast<int>(moved_px + 190.0 * px_per_unit);
  std::vector<Point> wobbly;
  for (int x = 450; x <= 850; x += 8) wobbly.push_back({x, y0 + ((x / 8) % 3 - 1) * 4});
  drag(window, 1, wobbly);
  ASSERT_TRUE(until(60s, [&] { return strokes() == 2; })) << page();
  const std::string along = stroke_record(page(), 1);
  const std::vector<double> ys = numbers_of(along, "y");
  const std::vector<double> xs = numbers_of(along, "x");
  ASSERT_GE(ys.size(), 2u) << along;
  const auto [lo, hi] = std::minmax_element(ys.begin(), ys.end());
  EXPECT_LT(*hi - *lo, 0.5) << "not straight: " << along;
  const std::vector<double> width = numbers_of(along, "width");
  ASSERT_FALSE(width.empty()) << along;
  const double edge = units_of_row(moved_px) + 160.0 + width.front() / 2.0;
  EXPECT_NEAR(ys.front(), edge, 8.0) << "not along the ruler's lower edge";
  EXPECT_NEAR((*std::max_element(xs.begin(), xs.end()) - *std::min_element(xs.begin(), xs.end())) * px_per_unit, 400.0,
              20.0);
}

}  // namespace
}  // namespace tavrin
