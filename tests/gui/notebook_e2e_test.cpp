// The road of one stroke through the built program on Xvfb: the first start creates the
// "default" notebook and prints its banner, a mouse drag draws a stroke that the screen shows and
// the autosave writes soon after the pen lifts, Ctrl+Q (and a close request) saves and ends with
// status 0, and the next start shows the stroke again from the file. A second instance on the same notebook cannot take
// its lock: it shows the notebook read-only and writes nothing. A page file that another program
// replaces while the notebook is open comes onto the screen and stays in the file.
#include <sys/stat.h>

#include <cmath>

#include "gui/notebook_session.h"

namespace tavrin {
namespace {

using namespace std::chrono_literals;
using namespace gui_test;

const char* const kShutdownLine = "[Shutdown] Sichere alle ungespeicherten Daten auf Festplatte...\n";

// The bow the mouse draws, in window pixels.
std::vector<Point> drag_path() { return bow(40, 120); }

// How many of the inner points of the path have ink beside them.
int inked_points(const std::string& shot) {
  const std::vector<Point> path = drag_path();
  int n = 0;
  for (size_t i = 2; i + 2 < path.size(); ++i) n += ink_near(shot, path[i]);
  return n;
}

class NotebookOnXvfb : public NotebookSession {
 protected:
  void drag(unsigned long window) { NotebookSession::drag(window, 1, drag_path()); }

  // The program run as `child` ends cleanly at the request, its shutdown line last on stdout.
  void close_and_expect_clean_end(Child& child, unsigned long window, const std::string& tag,
                                  Quit how = Quit::CloseRequest) {
    ASSERT_NO_FATAL_FAILURE(end_cleanly(child, window, how));
    const std::string text = stdout_text(tag);
    const std::string line = kShutdownLine;
    ASSERT_GE(text.size(), line.size()) << text;
    EXPECT_EQ(text.substr(text.size() - line.size()), line) << text;
  }

  // The stroke is on the screen: ink beside most of its inner points.
  static bool stroke_shown(const std::string& s) {
    const int inner = static_cast<int>(drag_path().size()) - 4;
    return page_shown(s) && inked_points(s) >= inner * 9 / 10;
  }
};

const std::string kTabletLineOnX11 =
    "[Input] Hinweis: wl-tablet-v2: Tablet-Manager nicht aktiv (handle doesn't contain a supported display type). "
    "Nutze Standard-Event-Pipeline.\n";

TEST_F(NotebookOnXvfb, DrawsAStrokeSavesItAndShowsItAgainAfterARestart) {
  ASSERT_NO_FATAL_FAILURE(launch(env(), "1"));
  ASSERT_TRUE(banner_within(60s, "1")) << stdout_text("1");
  const std::string out1 = stdout_text("1");
  // The tablet layer's start-up line comes first: it is not active on X11.
  EXPECT_EQ(out1.rfind(kTabletLineOnX11 + "[Storage] Erstelle neues Notizbuch in: " + notebook().string() + "\n", 0), 0u)
      << out1;
  EXPECT_NE(out1.find("  Strg + Q       : Beenden (mit sicherem Disk-Flush)\n"), std::string::npos) << out1;
  EXPECT_NE(test::read_file(notebook() / "manifest.json").find("\"title\":\"Standard-Notizbuch\""), std::string::npos);

  // A white A4 page, nothing drawn on it yet.
  ASSERT_TRUE(screen_within(60s, page_shown)) << "the page is not on the screen";
  EXPECT_EQ(inked_points(*last_shot), 0);
  std::filesystem::copy_file(dir / "shot.rgb", dir / "before.rgb");

  drag(window);
  const auto released = std::chrono::steady_clock::now();
  EXPECT_TRUE(screen_within(60s, stroke_shown))
      << "the stroke is not on the screen: ink at " << inked_points(*last_shot) << " points";
  std::filesystem::copy_file(dir / "shot.rgb", dir / "drawn.rgb");

  // The autosave writes the page soon after the release (its delay is 1.5 s; the bound leaves
  // room for a loaded machine).
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(released + 60s - std::chrono::steady_clock::now());
  EXPECT_TRUE(page_within(left, [](const std::string& p) { return p.find("\"strokes\":[{") != std::string::npos; }))
      << "page_1.json 60 s after the release: " << page();
  EXPECT_NE(page().find("\"tool\":\"pen\""), std::string::npos);

  close_and_expect_clean_end(app, window, "1", Quit::CtrlQ);
  EXPECT_FALSE(std::filesystem::exists(notebook() / ".opened_by.json"));
  EXPECT_EQ(stderr_text("1").find("Fehler"), std::string::npos) << stderr_text("1");

  // Second start: the notebook is loaded and the stroke is back on the screen.
  ASSERT_NO_FATAL_FAILURE(launch(env(), "2"));
  ASSERT_TRUE(banner_within(60s, "2"));
  EXPECT_EQ(stdout_text("2").rfind(kTabletLineOnX11 + "[Storage] Lade Notizbuch aus: " + notebook().string() + "\n", 0),
            0u);
  EXPECT_TRUE(screen_within(60s, stroke_shown))
      << "the stroke is not shown after the restart: ink at " << inked_points(*last_shot) << " points";
  std::filesystem::copy_file(dir / "shot.rgb", dir / "restarted.rgb");
  close_and_expect_clean_end(app, window, "2");

  // Kept for a look at the pictures when TAVRIN_GUI_SHOTS names a folder.
  if (const char* keep = std::getenv("TAVRIN_GUI_SHOTS")) {
    for (const char* name : {"before.rgb", "drawn.rgb", "restarted.rgb"}) {
      std::filesystem::copy_file(dir / name, std::filesystem::path(keep) / name,
                                 std::filesystem::copy_options::overwrite_existing);
    }
  }
}

TEST_F(NotebookOnXvfb, ASecondInstanceOpensTheNotebookReadOnlyAndSavesNothing) {
  ASSERT_NO_FATAL_FAILURE(launch(env(), "1"));
  ASSERT_TRUE(banner_within(60s, "1"));
  const std::string page_before = page();
  const std::string marker_before = test::read_file(notebook() / ".opened_by.json");
  ASSERT_FALSE(marker_before.empty());

  unsigned long other = 0;
  ASSERT_NO_FATAL_FAILURE(launch(second, other, env(), "2"));
  ASSERT_TRUE(banner_within(60s, "2"));
  EXPECT_NE(stderr_text("2").find("[Storage-Lock] Notizbuch '" + notebook().string() +
                                  "' wird bereits von einer anderen Instanz verwendet\n"),
            std::string::npos)
      << stderr_text("2");

  // A drag in the read-only window pans instead of drawing: the page's left edge follows the
  // pointer to the right, and nothing reaches the file, neither then nor at the end.
  std::optional<uint32_t> edge_before;
  ASSERT_TRUE(until(60s, [&] {
    const std::optional<std::string> s = shot_of(other);
    return s && page_shown(*s) && (edge_before = paper_left_edge(*s, 600)).has_value();
  }, 100ms)) << "the read-only window shows no page";
  drag(other);
  std::optional<uint32_t> edge_after;
  EXPECT_TRUE(until(60s, [&] {
    const std::optional<std::string> s = shot_of(other);
    edge_after = s ? paper_left_edge(*s, 600) : std::nullopt;
    return edge_after && *edge_after > *edge_before + 100;
  }, 100ms)) << "the drag did not pan: the page's left edge went from " << *edge_before << " to "
             << edge_after.value_or(0);
  EXPECT_EQ(page(), page_before);
  close_and_expect_clean_end(second, other, "2");
  EXPECT_EQ(page(), page_before);
  // The first instance's open marker is not the second's to remove.
  EXPECT_EQ(test::read_file(notebook() / ".opened_by.json"), marker_before);

  // The first instance still saves.
  drag(window);
  EXPECT_TRUE(page_within(60s, [](const std::string& p) { return p.find("\"strokes\":[{") != std::string::npos; }));
  close_and_expect_clean_end(app, window, "1");
}

// Another program replaces page_1.json while the notebook is open and nothing is unsaved: the
// disk watch takes the file in within a few seconds, the screen shows its stroke, and the save
// at Ctrl+Q keeps it.
TEST_F(NotebookOnXvfb, APageFileRewrittenByAnotherProgramIsShownAndKept) {
  // First run: the empty page as created, then the same page with the bow. The bow must be what
  // the first run drew and saved (a stroke cut short by a snap to a figure would be a different
  // page), since the second run looks for it.
  ASSERT_NO_FATAL_FAILURE(launch(env(), "1"));
  ASSERT_TRUE(banner_within(60s, "1"));
  const std::string empty_page = page();
  ASSERT_EQ(empty_page.find("\"strokes\":[{"), std::string::npos) << empty_page;
  drag(window);
  ASSERT_TRUE(screen_within(60s, stroke_shown))
      << "the first run does not show the bow: ink at " << inked_points(*last_shot) << " points; screenshot "
      << keep_last_shot("rewritten-page-first-run") << "; stderr: " << stderr_text("1");
  page_within(60s, [](const std::string& p) { return p.find("\"strokes\":[{") != std::string::npos; });
  const std::string drawn_page = page();
  ASSERT_NE(drawn_page.find("\"strokes\":[{"), std::string::npos) << drawn_page;
  close_and_expect_clean_end(app, window, "1", Quit::CtrlQ);

  // Second run on the empty page.
  test::write_file(page_file(), empty_page);
  ASSERT_NO_FATAL_FAILURE(launch(env(), "2"));
  ASSERT_TRUE(banner_within(60s, "2"));
  ASSERT_TRUE(screen_within(60s, page_shown));
  EXPECT_EQ(inked_points(*last_shot), 0);

  // The other program writes atomically, as sync tools do.
  const std::filesystem::path temporary = notebook() / "page_1.json.other-program";
  test::write_file(temporary, drawn_page);
  std::filesystem::rename(temporary, page_file());
  const auto renamed = std::chrono::steady_clock::now();
  EXPECT_TRUE(screen_within(60s, stroke_shown))
      << "the outside stroke is not on the screen: ink at " << inked_points(*last_shot) << " points after "
      << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - renamed).count()
      << " ms; screenshot " << keep_last_shot("rewritten-page-second-run") << "; page file now: " << page()
      << "\nstderr: " << stderr_text("2");

  close_and_expect_clean_end(app, window, "2", Quit::CtrlQ);
  EXPECT_NE(page().find("\"strokes\":[{"), std::string::npos) << page();
  EXPECT_EQ(stderr_text("2").find("Fehler"), std::string::npos) << stderr_text("2");
}

}  // namespace
}  // namespace tavrin
