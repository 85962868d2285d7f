// Turning pages in the built program on Xvfb: a notebook of two pages whose ink differs (a red
// band across page 1, a blue one across page 2, at the same place) is turned by every way the
// program offers, and after each turn the screen must show the ink of the page the title names.
// Pages that were read lazily arrive with a clean geometry cache, which once left the canvas
// drawing the first page's ink on every later page. Nothing was edited, so no page file is
// written again: each keeps its bytes, its modification time and its inode.
#include <sys/stat.h>
#include <sys/wait.h>

#include <functional>
#include <ostream>
#include <vector>

#include "gui/notebook_session.h"

namespace tavrin {
namespace {

using namespace std::chrono_literals;
using namespace gui_test;

struct InkSeen {
  int red = 0;
  int blue = 0;
};

// Red and blue pixels right of the tool bar.
InkSeen ink_seen(const std::string& rgb) {
  InkSeen seen;
  for (uint32_t y = 0; y < kHeight; ++y) {
    for (uint32_t x = 100; x < kWidth; ++x) {
      const Rgb c = pixel(rgb, kWidth, x, y);
      seen.red += c[0] > 180 && c[1] < 90 && c[2] < 90;
      seen.blue += c[2] > 180 && c[0] < 90 && c[1] < 90;
    }
  }
  return seen;
}

// What tells a rewritten file from an untouched one: a save replaces the file.
struct FileState {
  std::string bytes;
  int64_t mtime_ns = 0;
  ino_t inode = 0;
  bool operator==(const FileState&) const = default;
};

void PrintTo(const FileState& f, std::ostream* os) {
  *os << f.bytes.size() << " bytes, mtime " << f.mtime_ns << " ns, inode " << f.inode;
}

FileState file_state(const std::filesystem::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return FileState{test::read_file(p), static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
                   st.st_ino};
}

class PageTurnOnXvfb : public NotebookSession {
 protected:
  std::vector<FileState> page_files() const { return {file_state(page_file(1)), file_state(page_file(2))}; }

  // Writes the notebook "default" with the two pages, in the given layout.
  void write_notebook(const std::string& layout, bool continuous_scroll) {
    write_band_notebook(layout);
    write_settings(std::string("{\"continuous_scroll\":") + (continuous_scroll ? "true" : "false") + "}");
  }

  // Waits up to 60 s until the title names page `number` of 2 and a screenshot satisfies `seen`;
  // the last ink counts for the message otherwise.
  bool shows(int number, const std::function<bool(const InkSeen&)>& seen, InkSeen& last) {
    const std::string page = "Seite " + std::to_string(number) + " / 2";
    return until(
        60s,
        [&] {
          if (title().find(page) == std::string::npos) return false;
          const std::optional<std::string> s = shot();
          if (!s) return false;
          last = ink_seen(*s);
          return seen(last);
        },
        100ms);
  }

  // In the paged layout only the current page is on the screen: its own band, nothing else.
  void expect_page(int number, const std::string& how) {
    InkSeen last;
    const bool ok = shows(number, [&](const InkSeen& s) {
      return number == 1 ? s.red > 1000 && s.blue == 0 : s.blue > 1000 && s.red == 0;
    }, last);
    EXPECT_TRUE(ok) << how << ": page " << number << " shows red " << last.red << ", blue " << last.blue
                    << "; title " << title();
  }
};

// The tool bar at 1280 × 850 in the paged layout: the page buttons under undo and redo.
constexpr int kToolbarX = 29;
constexpr int kPreviousPageY = 541;
constexpr int kNextPageY = 597;

TEST_F(PageTurnOnXvfb, EveryPageTurnOfThePagedLayoutShowsThePagesOwnInk) {
  write_notebook("Paged", false);
  const std::vector<FileState> written = page_files();
  ASSERT_NO_FATAL_FAILURE(launch(env()));
  expect_page(1, "at the start");

  key("Next");
  expect_page(2, "PageDown");
  key("Prior");
  expect_page(1, "PageUp");
  key("n");
  expect_page(2, "N");
  click_at({kToolbarX, kPreviousPageY});
  expect_page(1, "the previous-page button");
  move_to(window, {1200, 800});  // off the button, so a hover text cannot cover it
  click_at({kToolbarX, kNextPageY});
  expect_page(2, "the next-page button");
  key("Home");
  expect_page(1, "Home");
  key("End");
  expect_page(2, "End");

  ASSERT_NO_FATAL_FAILURE(end_cleanly());
  // Turning pages lost no ink: each file still holds its one band, and none was written again.
  for (const char* name : {"page_1.json", "page_2.json"}) {
    const std::string text = test::read_file(notebook() / name);
    EXPECT_EQ(text.find("\"samples\":"), text.rfind("\"samples\":")) << name << ": " << text;
    EXPECT_NE(text.find("\"samples\":"), std::string::npos) << name << ": " << text;
  }
  EXPECT_EQ(page_files(), written);
}

// One page below the other: PageDown, and scrolling down until the second page becomes current,
// must bring its blue band into view (drawn from the second page's own strokes, not the first's);
// turning back and forth then keeps each page's own band.
TEST_F(PageTurnOnXvfb, PageDownAndScrollingInTheContinuousLayoutShowTheSecondPagesInk) {
  write_notebook("Continuous", true);
  const std::vector<FileState> written = page_files();
  ASSERT_NO_FATAL_FAILURE(launch(env()));
  InkSeen last;
  ASSERT_TRUE(shows(1, [](const InkSeen& s) { return s.red > 1000 && s.blue == 0; }, last))
      << "red " << last.red << ", blue " << last.blue;

  key("Next");
  EXPECT_TRUE(shows(2, [](const InkSeen& s) { return s.blue > 1000; }, last))
      << "after PageDown: red " << last.red << ", blue " << last.blue << "; title " << title();
  key("Home");
  ASSERT_TRUE(shows(1, [](const InkSeen& s) { return s.red > 1000; }, last))
      << "after Home: red " << last.red << ", blue " << last.blue << "; title " << title();

  move_to(window, {640, 425});
  // A wheel step at a time, each once the view has stopped moving (two screenshots in a row
  // agree): steps sent ahead of a slow program overshoot past the last page.
  for (int step = 0; step < 60 && title().find("Seite 2 / 2") == std::string::npos; ++step) {
    xdo("click 5");
    std::optional<std::string> previous;
    screen_within(60s, [&](const std::string& s) {
      const bool same = previous == s;
      previous = s;
      return same;
    });
  }
  EXPECT_TRUE(shows(2, [](const InkSeen& s) { return s.blue > 1000; }, last))
      << "after the scroll: red " << last.red << ", blue " << last.blue << "; title " << title();

  // Back and forth: each turn takes the buffers the page was drawn from beside the other, and
  // each page still shows its own band from them.
  for (int round = 0; round < 2; ++round) {
    key("Prior");
    EXPECT_TRUE(shows(1, [](const InkSeen& s) { return s.red > 1000; }, last))
        << "after PageUp " << round << ": red " << last.red << ", blue " << last.blue << "; title " << title();
    key("Next");
    EXPECT_TRUE(shows(2, [](const InkSeen& s) { return s.blue > 1000; }, last))
        << "after PageDown " << round << ": red " << last.red << ", blue " << last.blue << "; title " << title();
  }

  ASSERT_NO_FATAL_FAILURE(end_cleanly());
  // Both pages were shown, loaded in the window's neighbourhood and turned to; none was written.
  EXPECT_EQ(page_files(), written);
}

// A second page arriving (here written by another device, as a sync round would) brings the
// page scrollbar and moves the tool bar over its strip, but the first page stays where it was on
// the screen: a pen set down at its edge still meets it.
TEST_F(PageTurnOnXvfb, ASecondPageLeavesTheFirstWhereItIsOnTheScreen) {
  std::filesystem::create_directories(notebook());
  test::write_file(page_file(1), band_page(1, "0.9,0.05,0.05,1"));
  const auto manifest = [](const std::string& ids, int next) {
    return "{\"format_version\":9,\"id\":\"default\",\"title\":\"Wachsend\",\"created_at\":1,\"modified_at\":2,"
           "\"current_page_index\":0,\"next_stroke_id\":" + std::to_string(next) + ",\"next_page_id\":" +
           std::to_string(next) + ",\"page_ids\":[" + ids + "],\"layout\":\"Continuous\"}";
  };
  test::write_file(notebook() / "manifest.json", manifest("1", 2));
  write_settings("{\"continuous_scroll\":true}");
  ASSERT_NO_FATAL_FAILURE(launch(env()));
  // Two screenshots in a row that agree: the view has settled.
  const auto settled = [&] {
    std::optional<std::string> previous;
    return shot_when(60s, [&](const std::string& s) {
      const bool same = previous == s && page_shown(s);
      previous = s;
      return same;
    });
  };
  ASSERT_TRUE(until(60s, [&] { return title().find("Seite 1 / 1") != std::string::npos; })) << title();
  const std::optional<std::string> before = settled();
  ASSERT_TRUE(before);
  const std::optional<uint32_t> edge = paper_left_edge(*before, 200);
  ASSERT_TRUE(edge);

  test::write_file(page_file(2), band_page(2, "0.05,0.05,0.9,1"));
  test::write_file(notebook() / "manifest.json", manifest("1,2", 3));
  ASSERT_TRUE(until(60s, [&] { return title().find("Seite 1 / 2") != std::string::npos; })) << title();
  const std::optional<std::string> after = settled();
  ASSERT_TRUE(after);
  EXPECT_EQ(paper_left_edge(*after, 200), edge) << keep_last_shot("second-page");
  end_cleanly();
}

}  // namespace
}  // namespace tavrin
