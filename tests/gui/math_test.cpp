// Handwritten arithmetic in the built program on Xvfb: "2+3=" drawn with the mouse along the
// symbol templates' shapes brings up the result beside the "=", a click writes it onto the page
// as a text box, and page_1.json holds it soon after. With the math assist switched off in
// ui.json the same writing offers nothing.
#include <algorithm>
#include <array>
#include <functional>

// Before the harness, whose X11 headers define names such as None.
#include "support/math_handwriting.h"
#include "gui/notebook_session.h"

namespace tavrin {
namespace {

using namespace std::chrono_literals;
using namespace gui_test;

constexpr float kLeft = 420.0f, kTop = 300.0f, kSymbol = 60.0f;  // window pixels

// The result's plate: its dark blue-grey, nearly opaque over the paper (ink is darker or bluer).
bool plate_pixel(const Rgb& c) {
  const auto near = [](int v, int want) { return v > want - 14 && v < want + 14; };
  return near(c[0], 47) && near(c[1], 50) && near(c[2], 60);
}

struct Found {
  uint32_t count = 0;
  uint32_t min_x = kWidth, min_y = kHeight, max_x = 0, max_y = 0;
};

class MathOnXvfb : public NotebookSession {
 protected:
  void start(bool math_assist) {
    write_settings(math_assist ? "{\"math_assist\":true}" : "{\"math_assist\":false}");
    ASSERT_NO_FATAL_FAILURE(launch(env()));
    ASSERT_TRUE(screen_within(60s, page_shown)) << "the page is not on the screen";
  }

  // Writes the line with the mouse, stroke by stroke, from `left`; returns the right end of its "=".
  float write(const std::string& line, float left = kLeft) {
    test::MathHand hand(left, kTop, kSymbol, 5, 0.01f);
    hand.text(line);
    for (const InkStroke& s : hand.strokes) {
      std::vector<Point> path;
      for (const InkPoint& p : s) path.push_back({static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(p.y))});
      if (path.size() == 1) path.push_back({path[0].x + 1, path[0].y});
      drag(window, 1, path);
    }
    return hand.x();
  }

  // Plate pixels right of the "=", within two symbol heights of the line.
  Found plate(uint32_t from_x) {
    Found f;
    const std::optional<std::string> shot = this->shot();
    if (!shot) return f;
    for (uint32_t y = static_cast<uint32_t>(kTop - kSymbol); y < static_cast<uint32_t>(kTop + 2 * kSymbol); ++y) {
      for (uint32_t x = from_x; x < kWidth - 1; ++x) {
        if (!plate_pixel(pixel(*shot, kWidth, x, y))) continue;
        ++f.count;
        f.min_x = std::min(f.min_x, x), f.max_x = std::max(f.max_x, x);
        f.min_y = std::min(f.min_y, y), f.max_y = std::max(f.max_y, y);
      }
    }
    return f;
  }
};

TEST_F(MathOnXvfb, TheResultOfAHandwrittenSumIsOfferedAndAClickWritesIt) {
  ASSERT_NO_FATAL_FAILURE(start(true));
  const float end = write("2+3=");
  const uint32_t from = static_cast<uint32_t>(end - 0.3f * kSymbol);

  Found f;
  until(60s, [&] { return (f = plate(from)).count >= 400; });
  ASSERT_GE(f.count, 400u) << "no result beside the \"=\"; page: " << page();

  const auto clicked = std::chrono::steady_clock::now();
  move_to(window, {static_cast<int>((f.min_x + f.max_x) / 2), static_cast<int>((f.min_y + f.max_y) / 2)});
  xdo("click --window " + std::to_string(window) + " 1");
  const bool saved = page_within(60s, [](const std::string& p) { return p.find("\"content\":\"5\"") != std::string::npos; });
  ASSERT_TRUE(saved) << "the result is not on the page: " << page();
  EXPECT_LT(std::chrono::steady_clock::now() - clicked, 3s) << "the result took longer than 3 s to reach the page";
  // The written result's anti-aliased edges may pass for a few plate pixels; the plate does not.
  const uint32_t after = plate(from).count;
  EXPECT_LT(after, f.count / 5) << "the offer is still shown after it was taken (" << f.count << " before)";
}

TEST_F(MathOnXvfb, SwitchedOffNothingIsOffered) {
  ASSERT_NO_FATAL_FAILURE(start(false));
  const float end = write("2+3=");
  // The page is saved 1.5 s after its last stroke, well after the 500 ms an offer would take.
  ASSERT_TRUE(page_within(60s, [](const std::string& p) { return count_of(p, "\"samples\":") == 6; }))
      << page();
  // The frame after the save shows what the program offers by then.
  EXPECT_LT(plate(static_cast<uint32_t>(end - 0.3f * kSymbol)).count, 50u) << "a result was offered";
  EXPECT_EQ(page().find("\"content\""), std::string::npos) << page();
}

// The boxes (min x, min y, max x, max y) of the page file's strokes, apart: the text boxes' and
// the ink's.
struct PageBoxes {
  std::vector<std::array<double, 4>> text, ink;
};
PageBoxes page_boxes(const std::string& page) {
  PageBoxes out;
  const std::string mark = "{\"id\":";
  std::vector<size_t> starts;
  for (size_t at = page.find(mark); at != std::string::npos; at = page.find(mark, at + 1)) starts.push_back(at);
  for (size_t i = 0; i < starts.size(); ++i) {
    const std::string part = page.substr(starts[i], (i + 1 < starts.size() ? starts[i + 1] : page.size()) - starts[i]);
    const std::vector<double> xs = numbers_of(part, "x"), ys = numbers_of(part, "y");
    if (xs.empty() || ys.empty()) continue;
    const std::array<double, 4> box{*std::min_element(xs.begin(), xs.end()), *std::min_element(ys.begin(), ys.end()),
                                    *std::max_element(xs.begin(), xs.end()), *std::max_element(ys.begin(), ys.end())};
    (part.find("\"content\"") != std::string::npos ? out.text : out.ink).push_back(box);
  }
  return out;
}

// Written up to the right edge of the page, the sum's result does not fit beside the "=": it
// goes where it covers none of the handwriting, on the page.
TEST_F(MathOnXvfb, NearTheRightEdgeTheResultCoversNoHandwriting) {
  ASSERT_NO_FATAL_FAILURE(start(true));
  // The page's right edge on the line's row: the last paper pixel before the desk.
  ASSERT_TRUE(last_shot);
  int right_edge = 0;
  for (int x = int(kWidth) - 1; x > 0 && right_edge == 0; --x) {
    if (pixel(*last_shot, kWidth, uint32_t(x), uint32_t(kTop + kSymbol / 2)) == kPaper) right_edge = x;
  }
  ASSERT_GT(right_edge, 600);
  const float end = write("2+3=", float(right_edge) - 300.0f);
  const uint32_t from = static_cast<uint32_t>(end - 0.3f * kSymbol);
  Found f;
  until(15s, [&] { return (f = plate(from)).count >= 400; });
  ASSERT_GE(f.count, 400u) << "no result beside the \"=\"; page: " << page();
  move_to(window, {static_cast<int>((f.min_x + f.max_x) / 2), static_cast<int>((f.min_y + f.max_y) / 2)});
  xdo("click --window " + std::to_string(window) + " 1");
  ASSERT_TRUE(page_within(60s, [](const std::string& p) { return p.find("\"content\":\"5\"") != std::string::npos; }))
      << page();
  const PageBoxes boxes = page_boxes(page());
  ASSERT_EQ(boxes.text.size(), 1u) << page();
  const auto& t = boxes.text[0];
  EXPECT_GE(t[0], 0.0);
  EXPECT_LE(t[2], 2100.0) << "the result runs off the page";
  for (const auto& b : boxes.ink) {
    EXPECT_FALSE(t[0] < b[2] && b[0] < t[2] && t[1] < b[3] && b[1] < t[3])
        << "the result (" << t[0] << ", " << t[1] << ")–(" << t[2] << ", " << t[3] << ") lies on ink (" << b[0]
        << ", " << b[1] << ")–(" << b[2] << ", " << b[3] << ")";
  }
}

}  // namespace
}  // namespace tavrin
