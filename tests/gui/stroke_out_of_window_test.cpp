// A stroke drawn out of the window over its right edge and let go over the bare desktop still
// ends there (the pointer stays with the window while the button is down), and the next one is
// a stroke of its own.
#include "gui/notebook_session.h"

namespace tavrin::gui_test {
namespace {

// The strokes a page file holds.
size_t strokes_in(const std::string& page) { return count_of(page, "\"samples\""); }

class StrokeOutOfWindow : public NotebookSession {
 protected:
  std::string stroke(const std::vector<Point>& path) const { return xdotool_stroke(window, path); }
};

TEST_F(StrokeOutOfWindow, EndsWhereTheButtonIsLetGo) {
  ASSERT_NO_FATAL_FAILURE(launch_on_page(env()));
  // The window at the screen's left edge, so that the desktop lies right of it.
  ASSERT_TRUE(xdo("windowmove --sync " + std::to_string(window) + " 0 0"));
  ASSERT_TRUE(screen_within(60s, page_shown));
  ASSERT_TRUE(xdo(stroke(line({700, 300}, {1295, 330}))));
  ASSERT_TRUE(page_within(60s, [](const std::string& p) { return strokes_in(p) >= 1; })) << page();
  ASSERT_TRUE(xdo(stroke(line({500, 500}, {700, 520}))));
  ASSERT_TRUE(page_within(60s, [](const std::string& p) { return strokes_in(p) >= 2; })) << page();
  EXPECT_EQ(strokes_in(page()), 2u) << page();
  ASSERT_NO_FATAL_FAILURE(end_cleanly());
}

}  // namespace
}  // namespace tavrin::gui_test
