// While a stroke is being drawn, the frames that redraw only what the live stroke covers leave
// the window as a whole frame would show it: the tool bar and the page away from the stroke
// exactly as before the stroke, the ink along the path.
#include "gui/notebook_session.h"

namespace tavrin::gui_test {
namespace {

class LiveStrokeFrames : public NotebookSession {};

// Pixels outside [x0, x1] × [y0, y1] that differ between the two screenshots.
int changed_outside(const std::string& a, const std::string& b, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (uint32_t y = 0; y < kHeight; ++y) {
    for (uint32_t x = 0; x < kWidth; ++x) {
      const bool inside = static_cast<int>(x) >= x0 && static_cast<int>(x) <= x1 && static_cast<int>(y) >= y0 &&
                          static_cast<int>(y) <= y1;
      if (!inside && pixel(a, kWidth, x, y) != pixel(b, kWidth, x, y)) ++n;
    }
  }
  return n;
}

TEST_F(LiveStrokeFrames, TheWindowShowsTheWholePictureWhileTheButtonIsDown) {
  ASSERT_NO_FATAL_FAILURE(launch_on_page(env()));
  const std::vector<Point> path = line({560, 380}, {780, 470});
  const std::string id = std::to_string(window);
  ASSERT_TRUE(xdo("mousemove --window " + id + " " + std::to_string(path.front().x) + " " +
                  std::to_string(path.front().y)));
  // The picture before the stroke, once two screenshots in a row agree.
  std::optional<std::string> before;
  const std::optional<std::string> settled = shot_when(20s, [&](const std::string& s) {
    const bool same = before && *before == s;
    before = s;
    return same && page_shown(s);
  });
  ASSERT_TRUE(settled) << "the window does not settle";

  std::string moves = " mousedown 1";
  for (const Point& p : path) moves += " mousemove --window " + id + " " + std::to_string(p.x) + " " + std::to_string(p.y) + " sleep 0.01";
  ASSERT_TRUE(xdo(moves));
  const std::optional<std::string> drawn = shot_when(20s, [&](const std::string& s) { return ink_near(s, path.back()); });
  ASSERT_TRUE(drawn) << "the live stroke's end is not on the screen";
  for (size_t i = 0; i < path.size(); i += 4) EXPECT_TRUE(ink_near(*drawn, path[i])) << "no ink at point " << i;
  // The stroke's pen is a few pixels wide; its smoothed edges reach a little further.
  constexpr int kAround = 24;
  EXPECT_EQ(changed_outside(*settled, *drawn, path.front().x - kAround, path.front().y - kAround,
                            path.back().x + kAround, path.back().y + kAround),
            0);
  ASSERT_TRUE(xdo("mouseup 1"));
  ASSERT_TRUE(page_within(60s, [](const std::string& p) { return count_of(p, "\"samples\"") >= 1; })) << page();
  ASSERT_NO_FATAL_FAILURE(end_cleanly());
}

}  // namespace
}  // namespace tavrin::gui_test
