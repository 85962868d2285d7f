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

// True when a pixel within 4 px of the point is ink (much darker than paper and grid).
bool ink_near(const std::string& shot, Point p) {
  for (int dy = -4; dy <= 4; ++dy) {
    for (int dx = -4; dx <= 4; ++dx) {
      const Rgb c = pixel(shot, kWidth, static_cast<uint32_t>(p.x + dx), static_cast<uint32_t>(p.y + dy));
      if (c[0] + c[1] + c[2] < 3 * 120) return true;
    }
  }
  return false;
}

// How many of the inner points of the path have ink beside them.
int inked_points(const std::string& shot) {
  const std::vector<Point> path = drag_path();
  int n = 0;
  for (size_t i = 2; i + 2 < path.size(); ++i) n += ink_near(shot, path[i]);
  return n;
}

bool wait_for_text(const std::filesystem::path& file, const std::string& text, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (test::read_file(file).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(50ms);
  }
  return test::read_file(file).find(text) != std::string::npos;
}

class NotebookOnXvfb : public NotebookSession {
 protected:
  // A screenshot once the predicate holds, trying for up to 10 s; the last one otherwise.
  template <typename Pred>
  std::string shot_when(unsigned long window, Pred pred) {
    std::string last;
    for (int attempt = 0; attempt < 100; ++attempt) {
      auto s = screenshot(window);
      if (s && s->size() == size_t{kWidth} * kHeight * 3) {
        last = std::move(*s);
        if (pred(last)) break;
      }
      std::this_thread::sleep_for(100ms);
    }
    return last;
  }

  void drag(unsigned long window) { NotebookSession::drag(window, 1, drag_path()); }

  enum class Quit { CloseRequest, CtrlQ };

  void close_and_expect_clean_end(Child& child, unsigned long window, const std::filesystem::path& out,
                                  Quit how = Quit::CloseRequest) {
    if (how == Quit::CtrlQ) {
      ASSERT_TRUE(xdo("windowfocus --sync " + std::to_string(window) + " key --clearmodifiers ctrl+q"));
    } else {
      request_close(window);
    }
    ASSERT_TRUE(child.wait_for(20s)) << "the program did not end after the quit request";
    ASSERT_TRUE(WIFEXITED(*child.status));
    EXPECT_EQ(WEXITSTATUS(*child.status), 0);
    const std::string text = test::read_file(out);
    const std::string line = kShutdownLine;
    ASSERT_GE(text.size(), line.size()) << text;
    EXPECT_EQ(text.substr(text.size() - line.size()), line) << text;
  }
};

const std::string kTabletLineOnX11 =
    "[Input] Hinweis: wl-tablet-v2: Tablet-Manager nicht aktiv (handle doesn't contain a supported display type). "
    "Nutze Standard-Event-Pipeline.\n";

TEST_F(NotebookOnXvfb, DrawsAStrokeSavesItAndShowsItAgainAfterARestart) {
  app = spawn(program, env(), dir / "out1.txt", dir / "err1.txt");
  ASSERT_GT(app.pid, 0);
  auto window = find_window();
  ASSERT_TRUE(window) << "no window; stderr: " << test::read_file(dir / "err1.txt");
  ASSERT_TRUE(wait_for_text(dir / "out1.txt", kBannerFirstLine, 10s)) << test::read_file(dir / "out1.txt");
  const std::string out1 = test::read_file(dir / "out1.txt");
  // The tablet layer's start-up line comes first: it is not active on X11.
  EXPECT_EQ(out1.rfind(kTabletLineOnX11 + "[Storage] Erstelle neues Notizbuch in: " + notebook().string() + "\n", 0), 0u)
      << out1;
  EXPECT_NE(out1.find("  Strg + Q       : Beenden (mit sicherem Disk-Flush)\n"), std::string::npos) << out1;
  EXPECT_NE(test::read_file(notebook() / "manifest.json").find("\"title\":\"Standard-Notizbuch\""), std::string::npos);

  // A white A4 page, nothing drawn on it yet.
  std::string shot = shot_when(*window, page_shown);
  ASSERT_EQ(shot.size(), size_t{kWidth} * kHeight * 3);
  EXPECT_TRUE(page_shown(shot));
  EXPECT_EQ(inked_points(shot), 0);
  std::filesystem::copy_file(dir / "shot.rgb", dir / "before.rgb");

  drag(*window);
  const auto released = std::chrono::steady_clock::now();
  const int inner = static_cast<int>(drag_path().size()) - 4;
  shot = shot_when(*window, [&](const std::string& s) { return page_shown(s) && inked_points(s) >= inner * 9 / 10; });
  EXPECT_TRUE(page_shown(shot));
  EXPECT_GE(inked_points(shot), inner * 9 / 10) << "the stroke is not on the screen";
  std::filesystem::copy_file(dir / "shot.rgb", dir / "drawn.rgb");

  // The autosave writes the page soon after the release (its delay is 1.5 s; the bound leaves
  // room for a loaded machine).
  const std::filesystem::path page = notebook() / "page_1.json";
  bool saved = false;
  while (!saved && std::chrono::steady_clock::now() < released + 10s) {
    saved = test::read_file(page).find("\"strokes\":[{") != std::string::npos;
    if (!saved) std::this_thread::sleep_for(50ms);
  }
  EXPECT_TRUE(saved) << "page_1.json after 10 s: " << test::read_file(page);
  EXPECT_NE(test::read_file(page).find("\"tool\":\"pen\""), std::string::npos);

  close_and_expect_clean_end(app, *window, dir / "out1.txt", Quit::CtrlQ);
  EXPECT_FALSE(std::filesystem::exists(notebook() / ".opened_by.json"));
  EXPECT_EQ(test::read_file(dir / "err1.txt").find("Fehler"), std::string::npos) << test::read_file(dir / "err1.txt");

  // Second start: the notebook is loaded and the stroke is back on the screen.
  app = spawn(program, env(), dir / "out2.txt", dir / "err2.txt");
  ASSERT_GT(app.pid, 0);
  window = find_window();
  ASSERT_TRUE(window) << "no window; stderr: " << test::read_file(dir / "err2.txt");
  ASSERT_TRUE(wait_for_text(dir / "out2.txt", kBannerFirstLine, 10s));
  EXPECT_EQ(test::read_file(dir / "out2.txt")
                .rfind(kTabletLineOnX11 + "[Storage] Lade Notizbuch aus: " + notebook().string() + "\n", 0),
            0u);
  shot = shot_when(*window, [&](const std::string& s) { return page_shown(s) && inked_points(s) >= inner * 9 / 10; });
  EXPECT_TRUE(page_shown(shot));
  EXPECT_GE(inked_points(shot), inner * 9 / 10) << "the stroke is not shown after the restart";
  std::filesystem::copy_file(dir / "shot.rgb", dir / "restarted.rgb");
  close_and_expect_clean_end(app, *window, dir / "out2.txt");

  // Kept for a look at the pictures when TAVRIN_GUI_SHOTS names a folder.
  if (const char* keep = std::getenv("TAVRIN_GUI_SHOTS")) {
    for (const char* name : {"before.rgb", "drawn.rgb", "restarted.rgb"}) {
      std::filesystem::copy_file(dir / name, std::filesystem::path(keep) / name,
                                 std::filesystem::copy_options::overwrite_existing);
    }
  }
}

TEST_F(NotebookOnXvfb, ASecondInstanceOpensTheNotebookReadOnlyAndSavesNothing) {
  app = spawn(program, env(), dir / "out1.txt", dir / "err1.txt");
  ASSERT_GT(app.pid, 0);
  auto first = find_window();
  ASSERT_TRUE(first) << test::read_file(dir / "err1.txt");
  ASSERT_TRUE(wait_for_text(dir / "out1.txt", kBannerFirstLine, 10s));
  const std::string page_before = test::read_file(notebook() / "page_1.json");
  const std::string marker_before = test::read_file(notebook() / ".opened_by.json");
  ASSERT_FALSE(marker_before.empty());

  second = spawn(program, env(), dir / "out2.txt", dir / "err2.txt");
  ASSERT_GT(second.pid, 0);
  auto other = find_window_of(second);
  ASSERT_TRUE(other) << test::read_file(dir / "err2.txt");
  ASSERT_TRUE(wait_for_text(dir / "out2.txt", kBannerFirstLine, 10s));
  EXPECT_NE(test::read_file(dir / "err2.txt")
                .find("[Storage-Lock] Notizbuch '" + notebook().string() + "' wird bereits von einer anderen Instanz verwendet\n"),
            std::string::npos)
      << test::read_file(dir / "err2.txt");

  // A drag in the read-only window pans instead of drawing; nothing reaches the file.
  drag(*other);
  std::this_thread::sleep_for(3500ms);
  EXPECT_EQ(test::read_file(notebook() / "page_1.json"), page_before);
  close_and_expect_clean_end(second, *other, dir / "out2.txt");
  EXPECT_EQ(test::read_file(notebook() / "page_1.json"), page_before);
  // The first instance's open marker is not the second's to remove.
  EXPECT_EQ(test::read_file(notebook() / ".opened_by.json"), marker_before);

  // The first instance still saves.
  drag(*first);
  bool saved = false;
  const auto end = std::chrono::steady_clock::now() + 10s;
  while (!saved && std::chrono::steady_clock::now() < end) {
    saved = test::read_file(notebook() / "page_1.json").find("\"strokes\":[{") != std::string::npos;
    if (!saved) std::this_thread::sleep_for(50ms);
  }
  EXPECT_TRUE(saved);
  close_and_expect_clean_end(app, *first, dir / "out1.txt");
}

// Another program replaces page_1.json while the notebook is open and nothing is unsaved: the
// disk watch takes the file in within a few seconds, the screen shows its stroke, and the save
// at Ctrl+Q keeps it.
TEST_F(NotebookOnXvfb, APageFileRewrittenByAnotherProgramIsShownAndKept) {
  // First run: the empty page as created, then the same page with the bow.
  app = spawn(program, env(), dir / "out1.txt", dir / "err1.txt");
  ASSERT_GT(app.pid, 0);
  auto window = find_window();
  ASSERT_TRUE(window) << test::read_file(dir / "err1.txt");
  ASSERT_TRUE(wait_for_text(dir / "out1.txt", kBannerFirstLine, 10s));
  const std::filesystem::path page = notebook() / "page_1.json";
  const std::string empty_page = test::read_file(page);
  ASSERT_EQ(empty_page.find("\"strokes\":[{"), std::string::npos) << empty_page;
  drag(*window);
  const auto end = std::chrono::steady_clock::now() + 10s;
  while (test::read_file(page).find("\"strokes\":[{") == std::string::npos && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(50ms);
  }
  const std::string drawn_page = test::read_file(page);
  ASSERT_NE(drawn_page.find("\"strokes\":[{"), std::string::npos) << drawn_page;
  close_and_expect_clean_end(app, *window, dir / "out1.txt", Quit::CtrlQ);

  // Second run on the empty page.
  test::write_file(page, empty_page);
  app = spawn(program, env(), dir / "out2.txt", dir / "err2.txt");
  ASSERT_GT(app.pid, 0);
  window = find_window();
  ASSERT_TRUE(window) << test::read_file(dir / "err2.txt");
  ASSERT_TRUE(wait_for_text(dir / "out2.txt", kBannerFirstLine, 10s));
  std::string shot = shot_when(*window, page_shown);
  ASSERT_TRUE(page_shown(shot));
  EXPECT_EQ(inked_points(shot), 0);

  // The other program writes atomically, as sync tools do.
  const std::filesystem::path temporary = notebook() / "page_1.json.other-program";
  test::write_file(temporary, drawn_page);
  std::filesystem::rename(temporary, page);
  const int inner = static_cast<int>(drag_path().size()) - 4;
  shot = shot_when(*window, [&](const std::string& s) { return page_shown(s) && inked_points(s) >= inner * 9 / 10; });
  EXPECT_GE(inked_points(shot), inner * 9 / 10) << "the outside stroke is not on the screen";

  close_and_expect_clean_end(app, *window, dir / "out2.txt", Quit::CtrlQ);
  EXPECT_NE(test::read_file(page).find("\"strokes\":[{"), std::string::npos) << test::read_file(page);
  EXPECT_EQ(test::read_file(dir / "err2.txt").find("Fehler"), std::string::npos) << test::read_file(dir / "err2.txt");
}

}  // namespace
}  // namespace tavrin
