// Text in scripts the built-in faces lack, as a user meets it: a notebook titled in Chinese,
// Japanese and Korean shows its title in the library window and on its tab, in German and in
// English; a Xournal++ file with such text, chosen in the file browser, opens with the text
// drawn on the page. The glyphs come from the system face (Noto CJK), not as boxes: a title or
// text of dense characters shows far more ink than one of the same count of one-stroke
// characters (一), which boxes would draw alike, and the one-stroke ones stand on a line of
// their own height.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

// Last: it brings Xlib, whose macros (Status among them) would break the headers above.
#include "gui/import_session.h"

namespace tavrin::gui_test {
namespace {

namespace fs = std::filesystem;

constexpr Point kNotebooksButton{29, 29};

// The Chinese, Japanese and Korean part of the titles of the library window's first two rows
// (newest notebook first), left of the Greek word, at 1280 x 850.
constexpr int kTitleLeft = 465;
constexpr int kTitleRight = 545;
constexpr int kFirstTitleTop = 323;
constexpr int kRowStep = 56;

// Light text pixels (the library's titles are drawn light on the dark card).
int light_pixels(const std::string& s, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      const Rgb p = pixel(s, kWidth, static_cast<uint32_t>(x), static_cast<uint32_t>(y));
      n += p[0] > 150 && p[1] > 150 && p[2] > 150;
    }
  }
  return n;
}

// Rows of the rectangle with at least three light pixels: one-stroke characters (一) fill one or
// two, boxes or real glyphs of dense characters most of the line.
int light_rows(const std::string& s, int x0, int y0, int x1, int y1) {
  int rows = 0;
  for (int y = y0; y < y1; ++y) rows += light_pixels(s, x0, y, x1, y + 1) >= 3;
  return rows;
}

bool library_shown(const std::string& s) { return pixel(s, kWidth, 700, 102) == kWindowFill; }

class Scripts : public ImportSession {
 protected:
  fs::path root() const { return dir / "data" / "tavrin" / "notebooks"; }

  void write_notebook(const std::string& id, const std::string& title, int modified) const {
    fs::create_directories(root() / id);
    test::write_file(root() / id / "page_1.json", "{\"format_version\":9,\"id\":1,\"background\":\"Blank\",\"strokes\":[]}");
    test::write_file(root() / id / "manifest.json",
                     "{\"format_version\":9,\"id\":\"" + id + "\",\"title\":\"" + title +
                         "\",\"created_at\":1,\"modified_at\":" + std::to_string(modified) +
                         ",\"current_page_index\":0,\"next_stroke_id\":1,\"next_page_id\":2,\"page_ids\":[1],"
                         "\"layout\":\"Paged\"}");
  }
};

TEST_F(Scripts, ANotebookTitledInChineseJapaneseAndKoreanShowsItsTitleInBothLanguages) {
  // The dense title is the newest (first row, and the notebook that opens), the sparse one next.
  write_notebook("dicht", "测试 テスト 한국어 Ελληνικά", 30);
  write_notebook("licht", "一一 一一一 一一一 Ελληνικά", 20);
  for (const char* language : {"German", "English"}) {
    SCOPED_TRACE(language);
    write_settings(std::string("{\"language\":\"") + language + "\"}");
    rest_pointer();
    ASSERT_NO_FATAL_FAILURE(launch(x11_env(), language));
    ASSERT_TRUE(screen_within(30s, page_shown)) << "the page is not on the screen";
    EXPECT_TRUE(until(30s, [&] { return title().find("测试 テスト 한국어") != std::string::npos; })) << title();
    ASSERT_TRUE(click_and_rest(kNotebooksButton));
    // The rows' titles: once the interface has taken the system face's glyphs in, the dense
    // title shows well over the ink of the sparse one.
    int dense = 0, sparse = 0, dense_rows = 0, sparse_rows = 0;
    const bool shown = screen_within(60s, [&](const std::string& s) {
      if (!library_shown(s)) return false;
      const int y0 = kFirstTitleTop, y1 = kFirstTitleTop + kRowStep;
      dense = light_pixels(s, kTitleLeft, y0, kTitleRight, y0 + 15);
      sparse = light_pixels(s, kTitleLeft, y1, kTitleRight, y1 + 15);
      dense_rows = light_rows(s, kTitleLeft, y0, kTitleRight, y0 + 15);
      sparse_rows = light_rows(s, kTitleLeft, y1, kTitleRight, y1 + 15);
      return sparse > 20 && dense > sparse * 3 / 2 && dense_rows >= 8 && sparse_rows <= 3;
    });
    keep_png(std::string("scripts-library-") + language + ".png");
    EXPECT_TRUE(shown) << "dense title " << dense << " light pixels in " << dense_rows << " rows, sparse title "
                       << sparse << " in " << sparse_rows << "; stderr: " << stderr_text(language);
    ASSERT_NO_FATAL_FAILURE(end_cleanly());
  }
}

// The longest horizontal run of light pixels in the rectangle, and the width the light pixels span.
std::pair<int, int> light_run_and_width(const std::string& s, int x0, int y0, int x1, int y1) {
  int longest = 0, left = x1, right = x0 - 1;
  for (int y = y0; y < y1; ++y) {
    int run = 0;
    for (int x = x0; x < x1; ++x) {
      const Rgb p = pixel(s, kWidth, static_cast<uint32_t>(x), static_cast<uint32_t>(y));
      const bool light = p[0] > 150 && p[1] > 150 && p[2] > 150;
      run = light ? run + 1 : 0;
      longest = std::max(longest, run);
      if (light) {
        left = std::min(left, x);
        right = std::max(right, x);
      }
    }
  }
  return {longest, right - left + 1};
}

// A notebook titled in Arabic shows its title joined in the library window: the six behs run
// along one baseline for most of the title's width (unjoined they are six bowls apart).
TEST_F(Scripts, ANotebookTitledInArabicShowsItsTitleJoined) {
  write_notebook("arabisch", "بببببب", 30);
  rest_pointer();
  ASSERT_NO_FATAL_FAILURE(launch(x11_env()));
  ASSERT_TRUE(screen_within(30s, page_shown)) << "the page is not on the screen";
  ASSERT_TRUE(click_and_rest(kNotebooksButton));
  std::pair<int, int> run_width;
  const bool joined = screen_within(60s, [&](const std::string& s) {
    if (!library_shown(s)) return false;
    run_width = light_run_and_width(s, kTitleLeft - 10, kFirstTitleTop, kTitleRight + 60, kFirstTitleTop + 15);
    return run_width.second > 20 && run_width.first * 10 >= run_width.second * 6;
  });
  keep_png("scripts-library-arabic.png");
  EXPECT_TRUE(joined) << "longest run " << run_width.first << " of " << run_width.second
                      << "; stderr: " << stderr_text();
}

// A Xournal++ page with two texts of four characters each: dense ones in red, one-stroke ones
// in blue, both at 40 points.
constexpr const char* kCjkTexts =
    "<?xml version=\"1.0\"?><xournal creator=\"Xournal++ 1.2.8\" fileversion=\"4\">"
    "<page width=\"595.27559\" height=\"841.88976\"><background type=\"solid\" color=\"#ffffffff\" style=\"plain\"/>"
    "<layer>"
    "<text font=\"Sans\" size=\"40\" x=\"80\" y=\"200\" color=\"#ff0000ff\">测试한국</text>"
    "<text font=\"Sans\" size=\"40\" x=\"80\" y=\"400\" color=\"#0000ffff\">一一一一</text>"
    "</layer></page></xournal>";

// Canvas pixels near the pure colour (red or blue) over the paper.
size_t pixels_of(const std::string& shot, int channel) {
  size_t n = 0;
  for (uint32_t y = 60; y < kHeight - 30; ++y) {
    for (uint32_t x = 300; x < kWidth - 100; ++x) {
      const Rgb p = pixel(shot, kWidth, x, y);
      const int others = channel == 0 ? std::max(p[1], p[2]) : std::max(p[0], p[1]);
      n += p[channel] > 200 && others < 120;
    }
  }
  return n;
}

TEST_F(Scripts, AXournalFileWithChineseAndKoreanTextOpensWithTheTextDrawn) {
  fs::create_directories(downloads());
  test::write_file(downloads() / "Vokabeln.xopp", kCjkTexts);
  rest_pointer();
  ASSERT_NO_FATAL_FAILURE(launch(x11_env()));
  ASSERT_TRUE(screen_within(30s, page_shown)) << "the page is not on the screen";
  ASSERT_NO_FATAL_FAILURE(open_browser_through(kImportEntry));
  click_and_rest(kFirstFile);
  EXPECT_TRUE(until(30s, [&] { return title().find("Vokabeln") != std::string::npos; }))
      << title() << "; stderr: " << stderr_text();
  size_t red = 0, blue = 0;
  const bool drawn = screen_within(30s, [&](const std::string& s) {
    red = pixels_of(s, 0);
    blue = pixels_of(s, 2);
    return blue > 50 && red > 2 * blue;
  });
  keep_png("scripts-xournal-import.png");
  EXPECT_TRUE(drawn) << red << " red and " << blue << " blue pixels; stderr: " << stderr_text();
}

}  // namespace
}  // namespace tavrin::gui_test
