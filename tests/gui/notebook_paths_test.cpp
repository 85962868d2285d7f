// Paths through one open notebook as a user takes them on Xvfb: the paper tab switches the
// notebook between fixed pages, one continuous strip and the endless page (and refuses the
// endless page while the notebook has two pages); the make-space tool pushes the writing below a
// line down; a manifest that another device changed is taken in, and so is a conflict copy that
// the synchronisation left beside a page, which becomes a page of its own.
#include <algorithm>
#include <functional>

#include "gui/notebook_session.h"

namespace tavrin::gui_test {
namespace {

namespace fs = std::filesystem;

// Window points of the widgets (1280 × 850 window, tool bar on the left).
constexpr Point kPaperTab{218, 103};
// The layout row at the end of the paper tab, scrolled to its end.
constexpr Point kFixedPages{127, 529};
constexpr Point kContinuous{250, 529};
constexpr Point kEndless{111, 573};
constexpr Point kFixedPagesBesideEndless{125, 529};  // on the endless page
constexpr Point kMakeSpaceTool{30, 246};

class NotebookPaths : public NotebookSession {
 protected:
  void start() {
    rest_pointer();
    ASSERT_NO_FATAL_FAILURE(launch_on_page(x11_env()));
  }

  std::string manifest() const { return test::read_file(notebook() / "manifest.json"); }
  bool manifest_within(const std::string& part) {
    return until(60s, [&] { return manifest().find(part) != std::string::npos; });
  }
  bool title_within(const std::string& part) {
    return until(60s, [&] { return title().find(part) != std::string::npos; }, 100ms);
  }

  // The tool bar and the popover stand further right when a scroll bar for the pages takes the
  // window's left edge: how far, from where the tool bar's fill begins.
  int measure_shift() {
    const std::optional<std::string> s = shot_when(60s, page_shown);
    if (!s) return 0;
    for (uint32_t x = 0; x < 200; ++x) {
      if (near(pixel(*s, kWidth, x, 700), Rgb{33, 33, 37}, 4)) return int(x) - 12;
    }
    return 0;
  }
  Point at(Point p) const { return {p.x + dx, p.y}; }

  // The popover on its paper tab, scrolled to its end where the layout row stands.
  void open_layout_row() {
    click_and_rest(at(kMenuButton));
    ASSERT_TRUE(screen_within(60s, [this](const std::string& s) {
      return near(pixel(s, kWidth, uint32_t(at({365, 200}).x), 200), kWindowFill, 3);
    })) << "the popover is not open";
    click_and_rest(at(kPaperTab));
    ASSERT_TRUE(screen_within(60s, [this](const std::string& s) { return selected(s, at(kPaperTab)); }))
        << "the paper tab is not shown";
    xdo("mousemove --window " + std::to_string(window) + " " + std::to_string(at({200, 400}).x) +
        " 400 click --repeat 30 --delay 20 5 mousemove 1200 800");
  }
  int dx = 0;  // see measure_shift
  // A selected button (a layout, a tab) is lit blue: its fill above the label.
  static bool selected(const std::string& s, Point p) {
    const Rgb c = pixel(s, kWidth, uint32_t(p.x), uint32_t(p.y - 11));
    return c[2] > c[0] + 40;
  }
};

TEST_F(NotebookPaths, ThePaperTabSwitchesTheSinglePageBetweenTheLayouts) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(open_layout_row());
  ASSERT_TRUE(screen_within(60s, [](const std::string& s) { return selected(s, kContinuous); }))
      << "the new notebook's layout is not shown as continuous";

  // The single page becomes the endless page, paper to the window's edges, and a sheet again.
  const auto paper_at_the_edge = [](const std::string& s) {
    const Rgb p = pixel(s, kWidth, 1200, 800);
    return p[0] > 200 && p[1] > 200 && p[2] > 200;
  };
  ASSERT_TRUE(screen_within(60s, [&](const std::string& s) { return !paper_at_the_edge(s); }));
  click_and_rest(kEndless);
  ASSERT_TRUE(manifest_within("\"layout\":\"Endless\"")) << manifest();
  ASSERT_TRUE(page_within(60s, [](const std::string& p) { return p.find("100000") != std::string::npos; })) << page();
  ASSERT_TRUE(screen_within(60s, paper_at_the_edge)) << "the endless page is not shown";
  // The endless page's tool bar is shorter, and the popover beside it with it.
  click_and_rest(kFixedPagesBesideEndless);
  ASSERT_TRUE(manifest_within("\"layout\":\"Paged\"")) << manifest();
  ASSERT_TRUE(page_within(60s, [](const std::string& p) { return p.find("100000") == std::string::npos; })) << page();
  EXPECT_TRUE(screen_within(60s, [&](const std::string& s) { return !paper_at_the_edge(s); })) << "still endless";
  end_cleanly();
}

// With two pages the endless page is refused: its button does nothing, the next choice still
// counts. The page scrollbar of the continuous notebook moves the tool bar and the popover right.
TEST_F(NotebookPaths, TheEndlessPageIsRefusedWhileTheNotebookHasTwoPages) {
  write_band_notebook("Continuous");
  ASSERT_NO_FATAL_FAILURE(start());
  dx = measure_shift();
  ASSERT_NO_FATAL_FAILURE(open_layout_row());
  ASSERT_TRUE(screen_within(60s, [this](const std::string& s) { return selected(s, at(kContinuous)); }));
  click_and_rest(at(kEndless));
  click_and_rest(at(kFixedPages));
  ASSERT_TRUE(manifest_within("\"layout\":\"Paged\"")) << manifest();
  EXPECT_EQ(manifest().find("Endless"), std::string::npos);
  EXPECT_EQ(count_of(page(1) + page(2), "100000"), 0u);
  end_cleanly();
}

TEST_F(NotebookPaths, MakeSpacePushesTheWritingBelowTheLineDown) {
  fs::create_directories(notebook());
  test::write_file(page_file(1), band_page(1, "0.9,0.05,0.05,1"));
  test::write_file(notebook() / "manifest.json",
                   "{\"format_version\":9,\"id\":\"default\",\"title\":\"Platz\",\"created_at\":1,\"modified_at\":2,"
                   "\"current_page_index\":0,\"next_stroke_id\":2,\"next_page_id\":2,\"page_ids\":[1],"
                   "\"layout\":\"Continuous\"}");
  ASSERT_NO_FATAL_FAILURE(start());
  const auto band_y = [](const std::string& p) {
    const std::vector<double> ys = numbers_of(p, "y");
    return ys.empty() ? 0.0 : ys.front();
  };
  ASSERT_EQ(band_y(page()), 1400.0);
  click_and_rest(kMakeSpaceTool);
  // From above the band downwards: everything below the start line moves by the drag.
  drag(window, 1, line({640, 250}, {640, 400}));
  ASSERT_TRUE(page_within(60s, [&](const std::string& p) { return band_y(p) > 1500.0; })) << page();
  end_cleanly();
}

// A frame that comes late (a busy machine) gets the tool's click and the drag below it at once:
// the drag is still the chosen tool's. The program is stopped while both are sent.
TEST_F(NotebookPaths, TheToolClickedJustBeforeADragMakesTheDrag) {
  fs::create_directories(notebook());
  test::write_file(page_file(1), band_page(1, "0.9,0.05,0.05,1"));
  test::write_file(notebook() / "manifest.json",
                   "{\"format_version\":9,\"id\":\"default\",\"title\":\"Platz\",\"created_at\":1,\"modified_at\":2,"
                   "\"current_page_index\":0,\"next_stroke_id\":2,\"next_page_id\":2,\"page_ids\":[1],"
                   "\"layout\":\"Continuous\"}");
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_EQ(kill(app.pid, SIGSTOP), 0);
  click_and_rest(kMakeSpaceTool);
  drag(window, 1, line({640, 250}, {640, 400}));
  ASSERT_EQ(kill(app.pid, SIGCONT), 0);
  ASSERT_TRUE(page_within(60s, [&](const std::string& p) {
    const std::vector<double> ys = numbers_of(p, "y");
    return !ys.empty() && ys.front() > 1500.0;
  })) << page();
  EXPECT_EQ(count_of(page(), "\"samples\":"), 1u) << "the drag drew: " << page();
  end_cleanly();
}

// Ctrl+Z takes the made space back and Ctrl+Y makes it again; the stroke drawn before it stays
// undoable behind it.
TEST_F(NotebookPaths, MadeSpaceIsUndoneAndRedoneAndTheStepBeforeItStaysUndoable) {
  fs::create_directories(notebook());
  test::write_file(page_file(1), band_page(1, "0.9,0.05,0.05,1"));
  test::write_file(notebook() / "manifest.json",
                   "{\"format_version\":9,\"id\":\"default\",\"title\":\"Platz\",\"created_at\":1,\"modified_at\":2,"
                   "\"current_page_index\":0,\"next_stroke_id\":2,\"next_page_id\":2,\"page_ids\":[1],"
                   "\"layout\":\"Continuous\"}");
  ASSERT_NO_FATAL_FAILURE(start());
  // The band lies lowest: the largest y of the page (the pen's stroke may come first).
  const auto band_y = [](const std::string& p) {
    const std::vector<double> ys = numbers_of(p, "y");
    return ys.empty() ? 0.0 : *std::max_element(ys.begin(), ys.end());
  };
  const auto strokes = [](const std::string& p) { return count_of(p, "\"samples\""); };
  // A stroke above the line, drawn with the pen first.
  drag(window, 1, line({520, 180}, {760, 180}));
  ASSERT_TRUE(page_within(60s, [&](const std::string& p) { return strokes(p) == 2; })) << page();
  click_and_rest(kMakeSpaceTool);
  drag(window, 1, line({640, 250}, {640, 400}));
  ASSERT_TRUE(page_within(60s, [&](const std::string& p) { return band_y(p) > 1500.0; })) << page();

  key("ctrl+z");
  ASSERT_TRUE(page_within(60s, [&](const std::string& p) { return band_y(p) == 1400.0; })) << page();
  key("ctrl+y");
  ASSERT_TRUE(page_within(60s, [&](const std::string& p) { return band_y(p) > 1500.0; })) << page();
  key("ctrl+z");
  ASSERT_TRUE(page_within(60s, [&](const std::string& p) { return band_y(p) == 1400.0; })) << page();
  key("ctrl+z");
  ASSERT_TRUE(page_within(60s, [&](const std::string& p) { return strokes(p) == 1; }))
      << "the stroke drawn before the space is not undone: " << page();
  end_cleanly();
}

TEST_F(NotebookPaths, AManifestChangedElsewhereAndAConflictCopyAreTakenIn) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_TRUE(title_within("[Standard-Notizbuch] Seite 1 / 1")) << title();
  ASSERT_TRUE(manifest_within("\"title\":\"Standard-Notizbuch\""));

  // Another device renamed the notebook: the title follows.
  std::string m = manifest();
  const std::string old_title = "\"title\":\"Standard-Notizbuch\"";
  m.replace(m.find(old_title), old_title.size(), "\"title\":\"Von draußen\"");
  test::write_file(notebook() / "manifest.json", m);
  ASSERT_TRUE(title_within("[Von draußen]")) << title();

  // A conflict copy of a page the notebook does not have becomes a page of its own after the
  // last, saved in the manifest; the copy is marked as taken in.
  const fs::path copy = notebook() / "page_7 (conflict 1700000000).json";
  test::write_file(copy, band_page(7, "0.05,0.05,0.9,1"));
  ASSERT_TRUE(title_within("Seite 1 / 2")) << title();
  ASSERT_TRUE(until(60s, [&] { return fs::exists(notebook() / "page_7 (conflict 1700000000).json.imported"); }));
  EXPECT_FALSE(fs::exists(copy));
  ASSERT_TRUE(until(60s, [&] { return count_of(manifest(), "\"id\":") >= 3; })) << manifest();
  end_cleanly();
}

}  // namespace
}  // namespace tavrin::gui_test
