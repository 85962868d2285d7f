// A damaged page and a lost focus, in the built program on Xvfb. A notebook whose page file is
// broken opens with the damage warning over that page; its button lifts the write protection,
// after which a stroke drawn there is saved into a fresh page file while the broken file stays
// aside, byte for byte; a page file of garbage bytes is set aside the same way. A stroke under
// way when another window takes the focus disappears and never reaches the page; the next
// stroke is saved alone.
#include <sys/wait.h>

#include <cstdlib>
#include <functional>

#include "gui/notebook_session.h"

namespace tavrin {
namespace {

using namespace std::chrono_literals;
using namespace gui_test;

const char* const kBrokenPage = "{\"format_version\":9,\"id\":1,\"background\":\"Blank\",\"strokes\":[{\"id\":3,";
const Rgb kWarningFill{44, 24, 26};

struct Box {
  uint32_t x0 = UINT32_MAX, y0 = UINT32_MAX, x1 = 0, y1 = 0;
  int count = 0;
  void add(uint32_t x, uint32_t y) {
    x0 = std::min(x0, x);
    y0 = std::min(y0, y);
    x1 = std::max(x1, x);
    y1 = std::max(y1, y);
    ++count;
  }
  Point centre() const { return {static_cast<int>((x0 + x1) / 2), static_cast<int>((y0 + y1) / 2)}; }
};

// The pixels of the rectangle [x0, x1] x [y0, y1] that satisfy `is`, with their bounds.
Box pixels_where(const std::string& rgb, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1,
                 const std::function<bool(const Rgb&)>& is) {
  Box box;
  for (uint32_t y = y0; y <= y1; ++y) {
    for (uint32_t x = x0; x <= x1; ++x) {
      if (is(pixel(rgb, kWidth, x, y))) box.add(x, y);
    }
  }
  return box;
}

bool dark(const Rgb& c) { return c[0] + c[1] + c[2] < 3 * 120; }

class DamageOnXvfb : public NotebookSession {
 protected:
  void write_notebook(bool broken) {
    std::filesystem::create_directories(notebook());
    test::write_file(notebook() / "manifest.json",
                     "{\"format_version\":9,\"id\":\"default\",\"title\":\"Beschädigt\",\"created_at\":1,"
                     "\"modified_at\":2,\"current_page_index\":0,\"next_stroke_id\":10,\"next_page_id\":2,"
                     "\"page_ids\":[1],\"layout\":\"Paged\"}");
    if (broken) test::write_file(page_file(), kBrokenPage);
  }

  // The warning's frame: its fill, over the middle of the window.
  static Box warning(const std::string& shot) {
    return pixels_where(shot, 200, 100, kWidth - 200, kHeight - 100, [](const Rgb& c) { return c == kWarningFill; });
  }

  // The files the broken page was put aside as.
  std::vector<std::filesystem::path> quarantined() const {
    std::vector<std::filesystem::path> out;
    for (const auto& e : std::filesystem::directory_iterator(notebook())) {
      if (e.path().filename().string().rfind("page_1.json.corrupt-", 0) == 0) out.push_back(e.path());
    }
    return out;
  }
};

TEST_F(DamageOnXvfb, TheWarningsButtonLiftsTheWriteProtectionAndTheBrokenFileStaysAside) {
  write_notebook(true);
  ASSERT_NO_FATAL_FAILURE(launch(env()));

  // The warning with its button stands over the page.
  Box button;
  const bool shown = screen_within(60s, [&](const std::string& shot) {
    const Box w = warning(shot);
    if (w.count < 20000) return false;
    button = pixels_where(shot, w.x0, w.y0, w.x1, w.y1, [](const Rgb& c) {
      return c == kButtonFill || c == kButtonHovered;
    });
    return button.count > 2000;
  });
  ASSERT_TRUE(shown) << "no damage warning with its button; stderr: " << stderr_text();
  EXPECT_NE(stderr_text().find("[Storage] Erste Seite 1 ist beschädigt ("), std::string::npos)
      << stderr_text();
  std::vector<std::filesystem::path> aside = quarantined();
  ASSERT_EQ(aside.size(), 1u) << "the broken file was not put aside";
  EXPECT_FALSE(std::filesystem::exists(page_file()));

  move_to(window, button.centre());
  ASSERT_TRUE(xdo("click --window " + std::to_string(window) + " 1"));
  ASSERT_TRUE(screen_within(60s, [](const std::string& shot) { return warning(shot).count == 0 && page_shown(shot); }))
      << "the warning stayed after its button";

  // Writable now: a stroke goes onto the page and into a new page file.
  drag(window, 1, bow(24, 80));
  EXPECT_TRUE(page_within(60s, [](const std::string& p) { return count_of(p, "\"samples\":") == 1; }))
      << "the stroke was not saved: " << test::read_file(page_file());
  ASSERT_NO_FATAL_FAILURE(end_cleanly(Quit::CtrlQ));
  aside = quarantined();
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(test::read_file(aside[0]), kBrokenPage) << "the file put aside was changed";
}

// A page file of bytes that are not text at all is a damaged page like broken JSON: set aside,
// with the warning's button, not taken for a file that exists but cannot be read.
TEST_F(DamageOnXvfb, APageFileOfGarbageBytesIsSetAsideAsDamaged) {
  write_notebook(false);
  const std::string garbage("\xff\xfe\x00\x81garbage\xc3(\x80\x01", 14);
  test::write_file(page_file(), garbage);
  ASSERT_NO_FATAL_FAILURE(launch(env()));

  const bool shown = screen_within(60s, [&](const std::string& shot) {
    const Box w = warning(shot);
    if (w.count < 20000) return false;
    return pixels_where(shot, w.x0, w.y0, w.x1, w.y1, [](const Rgb& c) {
             return c == kButtonFill || c == kButtonHovered;
           }).count > 2000;
  });
  EXPECT_TRUE(shown) << "no damage warning with its button; stderr: " << stderr_text();
  EXPECT_NE(stderr_text().find("[Storage] Erste Seite 1 ist beschädigt (stream did not contain valid UTF-8)"),
            std::string::npos)
      << stderr_text();
  const std::vector<std::filesystem::path> aside = quarantined();
  ASSERT_EQ(aside.size(), 1u) << "the file was not put aside";
  EXPECT_EQ(test::read_file(aside[0]), garbage) << "the file put aside was changed";
  EXPECT_FALSE(std::filesystem::exists(page_file()));
  ASSERT_NO_FATAL_FAILURE(end_cleanly(Quit::CtrlQ));
}

TEST_F(DamageOnXvfb, AStrokeUnderWayWhenTheFocusGoesIsDroppedAndTheNextIsSavedAlone) {
  write_notebook(false);
  ASSERT_NO_FATAL_FAILURE(launch(env()));
  ASSERT_TRUE(screen_within(60s, page_shown)) << "the page is not on the screen";
  ASSERT_TRUE(xdo("windowfocus --sync " + std::to_string(window)));

  // A horizontal stroke, the button still held: the live stroke is on the screen.
  const auto ink_on_row = [](const std::string& shot) {
    return pixels_where(shot, 480, 290, 800, 310, dark).count > 100;
  };
  drag(window, 1, line({450, 300}, {830, 300}), false);
  ASSERT_TRUE(screen_within(60s, ink_on_row)) << "the stroke being drawn is not shown";

  // Another window takes the focus (the root, there being no window manager): the stroke goes.
  const unsigned long root = RootWindow(display, DefaultScreen(display));
  ASSERT_TRUE(xdo("windowfocus " + std::to_string(root)));
  ASSERT_TRUE(screen_within(60s, [&](const std::string& shot) { return !ink_on_row(shot); }))
      << "the stroke stayed on the screen after the focus went";
  ASSERT_TRUE(xdo("mouseup 1"));

  // Back in the window, an upright stroke: saved, and alone on the page.
  ASSERT_TRUE(xdo("windowfocus --sync " + std::to_string(window)));
  drag(window, 1, line({640, 420}, {640, 640}));
  ASSERT_TRUE(page_within(60s, [](const std::string& p) { return count_of(p, "\"samples\":") >= 1; }))
      << "the second stroke was not saved: " << test::read_file(page_file());
  const std::string page = test::read_file(page_file());
  EXPECT_EQ(count_of(page, "\"samples\":"), 1u) << page;
  const std::vector<double> xs = numbers_of(page, "x");
  ASSERT_FALSE(xs.empty()) << page;
  const auto [lo, hi] = std::minmax_element(xs.begin(), xs.end());
  EXPECT_LT(*hi - *lo, 50.0) << "the saved stroke is not the upright one: " << page;
  ASSERT_NO_FATAL_FAILURE(end_cleanly(Quit::CtrlQ));
}

}  // namespace
}  // namespace tavrin
