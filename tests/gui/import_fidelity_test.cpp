// An imported notebook looks like its source: a Xournal++ file with a filled square, chosen in
// the file browser, opens with the square filled in its colour at its fill's alpha, as
// Xournal++ drew it, and not as an outline only.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

// Last: it brings Xlib, whose macros (Status among them) would break the headers above.
#include "gui/import_session.h"

namespace tavrin::gui_test {
namespace {

namespace fs = std::filesystem;


// A red square of 200 points filled at alpha 128 and a blue one left open, side by side.
constexpr const char* kFilledSquares =
    "<?xml version=\"1.0\"?><xournal creator=\"Xournal++ 1.2.8\" fileversion=\"4\">"
    "<page width=\"595.27559\" height=\"841.88976\"><background type=\"solid\" color=\"#ffffffff\" style=\"plain\"/>"
    "<layer>"
    "<stroke tool=\"pen\" color=\"#ff0000ff\" width=\"2\" fill=\"128\">"
    "80 200 280 200 280 400 80 400 80 200</stroke>"
    "<stroke tool=\"pen\" color=\"#0000ffff\" width=\"2\">"
    "320 200 520 200 520 400 320 400 320 200</stroke>"
    "</layer></page></xournal>";

class ImportFidelityOnXvfb : public ImportSession {};

// The pixels of the canvas in the fill's colour over white paper: red at 128/255 over white.
size_t fill_pixels(const std::string& shot) {
  size_t n = 0;
  for (uint32_t y = 60; y < kHeight - 30; ++y) {
    for (uint32_t x = 300; x < kWidth - 100; ++x) {
      const Rgb p = pixel(shot, kWidth, x, y);
      n += p[0] > 240 && std::abs(p[1] - 127) < 14 && std::abs(p[2] - 127) < 14;
    }
  }
  return n;
}

TEST_F(ImportFidelityOnXvfb, AFilledXournalShapeIsShownFilled) {
  fs::create_directories(downloads());
  test::write_file(downloads() / "Quadrate.xopp", kFilledSquares);
  rest_pointer();
  ASSERT_NO_FATAL_FAILURE(launch(x11_env()));
  ASSERT_TRUE(screen_within(30s, page_shown)) << "the page is not on the screen";
  EXPECT_EQ(fill_pixels(*last_shot), 0u) << "the empty default page already shows the fill colour";

  ASSERT_NO_FATAL_FAILURE(open_browser_through(kImportEntry));
  click_and_rest(kFirstFile);
  EXPECT_TRUE(until(30s, [&] { return title().find("Quadrate") != std::string::npos; }))
      << title() << "; stderr: " << stderr_text();

  // The square is about 200 points of the page's 842 high: some 190 window pixels a side at
  // the zoom that fits the page into the window, so well over 20000 pixels of its fill.
  size_t filled = 0;
  const bool shown = screen_within(30s, [&](const std::string& s) {
    filled = fill_pixels(s);
    return filled > 20000;
  });
  EXPECT_TRUE(shown) << "the window shows " << filled << " pixels of the fill; stderr: " << stderr_text();
  // The open square beside it stays open: its inside is paper.
  const std::string& s = *last_shot;
  size_t blue_inside = 0;
  for (uint32_t y = 60; y < kHeight - 30; ++y) {
    for (uint32_t x = 300; x < kWidth - 100; ++x) {
      const Rgb p = pixel(s, kWidth, x, y);
      blue_inside += p[2] > 200 && p[0] > 100 && p[0] < 200 && p[1] > 100 && p[1] < 200;
    }
  }
  // Its outline's soft edges give a few hundred such pixels; a fill would give tens of thousands.
  EXPECT_LT(blue_inside, 5000u) << "the open square came in filled";
}

}  // namespace
}  // namespace tavrin::gui_test
