// Paging through a notebook of full pages in the built program on Xvfb (20 pages of 200 strokes
// of 100 samples, about 1 MB a file): every page turned to comes on the screen (the resident
// sets after the first and the last turn are printed; the heap's bound is the headless pager's
// test). Then a stroke is written on the last page: once the page's file holds it, the tool
// bar's save mark turns to saved with nothing else happening, since a save that completes is
// news to the idle loop, which draws nothing otherwise.
#include <fstream>
#include <string>

#include "gui/notebook_session.h"
#include "support/big_notebook.h"

namespace tavrin {
namespace {

using namespace std::chrono_literals;
using namespace gui_test;

constexpr uint32_t kPages = 20;

// The save mark's colours (interface/more_functions.cpp) on the menu button of the tool bar.
const Rgb kSavedGreen{46, 204, 113};
const Rgb kUnsavedOrange{230, 126, 34};
const Rgb kSavingYellow{241, 196, 15};

// Pixels of the colour in the tool bar's column.
int toolbar_pixels(const std::string& shot, const Rgb& colour) { return count_colour(shot, 0, 0, 70, kHeight - 1, colour, 12); }

bool shows_saved_mark(const std::string& shot) {
  return toolbar_pixels(shot, kSavedGreen) >= 12 && toolbar_pixels(shot, kUnsavedOrange) == 0 &&
         toolbar_pixels(shot, kSavingYellow) == 0;
}

// Ink on the page: dark pixels right of the tool bar.
bool ink_shown(const std::string& shot) {
  return count_where(shot, 100, 0, kWidth - 1, kHeight - 1, [](const Rgb& c) { return c[0] + c[1] + c[2] < 200; }) > 500;
}

// VmRSS of the process, in bytes; 0 when unknown.
uint64_t resident_of(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stoull(line.substr(6)) * 1024;
  }
  return 0;
}

class FullPagesOnXvfb : public NotebookSession {
 protected:
  // Waits until the title names page `number` and the screen shows its ink.
  bool on_page(uint32_t number) {
    const std::string page = "Seite " + std::to_string(number) + " / " + std::to_string(kPages);
    return until(30s, [&] {
      if (title().find(page) == std::string::npos) return false;
      const std::optional<std::string> s = shot();
      return s && ink_shown(*s);
    }, 100ms);
  }
};

TEST_F(FullPagesOnXvfb, PagingThroughFullPagesThenASaveShowsTheSavedMark) {
  ASSERT_TRUE(test::write_big_notebook(notebook(), {.pages = kPages, .strokes_per_page = 200, .samples_per_stroke = 100}));
  ASSERT_NO_FATAL_FAILURE(launch(env()));
  ASSERT_TRUE(on_page(1)) << "title " << title();
  const uint64_t rss_first = resident_of(app.pid);
  for (uint32_t n = 2; n <= kPages; ++n) {
    key("Next");
    ASSERT_TRUE(on_page(n)) << "after PageDown to page " << n << ": title " << title();
  }
  const uint64_t rss_last = resident_of(app.pid);
  std::printf("[memory] resident %llu MiB on page 1, %llu MiB on page %u\n",
              static_cast<unsigned long long>(rss_first >> 20), static_cast<unsigned long long>(rss_last >> 20), kPages);
  ASSERT_TRUE(screen_within(30s, shows_saved_mark)) << "no saved mark before writing";

  const std::string before = page(kPages);
  drag(window, 1, bow(30, 120));
  rest_pointer();
  ASSERT_TRUE(page_within(30s, [&](const std::string& text) {
    return count_of(text, "\"samples\"") == count_of(before, "\"samples\"") + 1;
  }, kPages)) << "the stroke was not saved";
  // Nothing moves now: only the save's completion can bring the saved mark back.
  EXPECT_TRUE(screen_within(30s, shows_saved_mark))
      << "save mark: green " << (last_shot ? toolbar_pixels(*last_shot, kSavedGreen) : -1) << ", orange "
      << (last_shot ? toolbar_pixels(*last_shot, kUnsavedOrange) : -1) << ", yellow "
      << (last_shot ? toolbar_pixels(*last_shot, kSavingYellow) : -1);
  ASSERT_NO_FATAL_FAILURE(end_cleanly());
}

}  // namespace
}  // namespace tavrin
