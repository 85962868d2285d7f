// The built program on a real X server: an Xvfb started by the test on a free display, tavrin
// run with temporary XDG directories. Checks the window (its class hint, the paper in the
// middle, the desk around it), that a close request ends it with status 0, and the
// "Error: ..." ends of a failed start. Fails, with the reason, when Xvfb, xdotool, ImageMagick or libX11 are
// missing.
#include "gui/notebook_session.h"

namespace tavrin {
namespace {

using namespace gui_test;
using namespace std::chrono_literals;

const Rgb kDesk{111, 111, 118};  // the clear colour of white paper, as the screen shows it

// How many pixels of the square of side 21 around the window's centre show the paper.
int paper_pixels_at_centre(const std::string& rgb) { return paper_pixels_at(rgb, kWidth / 2, kHeight / 2); }

TEST_F(ProgramOnXvfb, ShowsThePaperAndEndsWithStatusZeroOnClose) {
  auto env = base_env();
  env["DISPLAY"] = display_name;
  env["TAVRIN_DISPLAY"] = " X11 ";
  // A settings file with one bad member: reported at start, and not rewritten by the start.
  const std::filesystem::path settings = settings_file();
  const std::string settings_text = R"({"paper_theme":"sepia","math_assist":true})";
  write_settings(settings_text);
  ASSERT_NO_FATAL_FAILURE(launch(env));

  XClassHint hint{};
  ASSERT_NE(x.get_class_hint(display, window, &hint), 0);
  EXPECT_STREQ(hint.res_name, "tavrin");
  EXPECT_STREQ(hint.res_class, "org.tavrin.Tavrin");
  x.free(hint.res_name);
  x.free(hint.res_class);

  // The first frame may still be on its way: look again for a while.
  screen_within(60s, [](const std::string& s) { return paper_pixels_at_centre(s) > 21 * 21 / 2; });
  ASSERT_TRUE(last_shot) << "no screenshot of the window";
  const std::string& shot = *last_shot;
  // The grid's thin lines cross the middle; the paper is the majority.
  EXPECT_GT(paper_pixels_at_centre(shot), 21 * 21 / 2);
  // The desk on both sides of the page (the tool bar column stands at the left edge).
  for (uint32_t x : {150u, kWidth - 10}) {
    const Rgb desk = pixel(shot, kWidth, x, kHeight / 2);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(desk[c], kDesk[c], 1) << "x " << x;
  }

  request_close(window);
  ASSERT_TRUE(app.wait_for(60s)) << "the program did not end after the close request";
  ASSERT_TRUE(WIFEXITED(*app.status));
  EXPECT_EQ(WEXITSTATUS(*app.status), 0) << "stderr: " << stderr_text();
  const std::string out = stdout_text();
  const std::string shutdown = "[Shutdown] Sichere alle ungespeicherten Daten auf Festplatte...\n";
  ASSERT_GE(out.size(), shutdown.size()) << out;
  EXPECT_EQ(out.substr(out.size() - shutdown.size()), shutdown) << out;
  const std::string err = stderr_text();
  EXPECT_EQ(err.rfind("[Anzeige] Verwende X11 (unter WSL Standard; übersteuerbar mit TAVRIN_DISPLAY=wayland)\n", 0), 0u)
      << err;
  EXPECT_NE(err.find("[Einstellungen] '" + settings.string() + "' ist ungültig ("), std::string::npos) << err;
  EXPECT_NE(err.find("[Einstellungen] 'paper_theme' ist ungültig, verwende Standardwert.\n"), std::string::npos) << err;
  EXPECT_EQ(err.find("Error"), std::string::npos) << err;
  EXPECT_EQ(test::read_file(settings), settings_text);
}

TEST_F(ProgramOnXvfb, FailedStartPrintsTheQuotedErrorAndEndsWithStatusOne) {
  auto env = base_env();
  env["DISPLAY"] = display_name;
  env["LIBGL_DRIVERS_PATH"] = (dir / "no-drivers").string();  // EGL finds no driver
  app = spawn(program, env, dir / "out.txt", dir / "err.txt");
  ASSERT_GT(app.pid, 0);
  ASSERT_TRUE(app.wait_for(60s));
  ASSERT_TRUE(WIFEXITED(*app.status));
  EXPECT_EQ(WEXITSTATUS(*app.status), 1);
  EXPECT_EQ(stdout_text(), "");  // no teardown line: there was no state
  const std::string err = stderr_text();
  const size_t last = err.rfind("Error: \"");
  ASSERT_NE(last, std::string::npos) << err;
  EXPECT_EQ(err.back(), '\n');
  EXPECT_EQ(err[err.size() - 2], '"') << err;
  EXPECT_EQ(err.find('\n', last), err.size() - 1) << err;
}

// Instances started one right after the other ended, killed or closed: the display takes the
// next connection at once or after a moment, and every start comes up.
TEST_F(ProgramOnXvfb, EveryStartRightAfterTheLastInstanceEndedComesUp) {
  auto env = base_env();
  env["DISPLAY"] = display_name;
  for (int round = 0; round < 16; ++round) {
    const std::string tag = std::to_string(round);
    SCOPED_TRACE("start " + tag);
    app = spawn(program, env, out_file(tag), err_file(tag));
    ASSERT_GT(app.pid, 0);
    const bool up = until(30s, [&] {
      return stdout_text(tag).find(kBannerFirstLine) != std::string::npos || app.wait_for(0ms);
    });
    ASSERT_TRUE(up && !app.status) << "status " << app.status.value_or(-1) << "; stderr: " << stderr_text(tag);
    if (round % 2 == 0) {
      app.kill_if_running();
    } else {
      const std::optional<unsigned long> w = find_window();
      ASSERT_TRUE(w);
      request_close(*w);
      ASSERT_TRUE(app.wait_for(60s)) << "the close request did not end it";
    }
  }
}

// Wayland: a Weston compositor nested in the Xvfb server (its X11 back end gives it a seat, which
// SDL needs), the program told to use Wayland. The window is found in a screenshot of the X
// screen, since Weston places it.
TEST_F(ProgramOnXvfb, ShowsThePaperOnWayland) {
  const std::string weston = find_program("weston");
  if (weston.empty()) GTEST_FAIL() << "weston is not installed";
  const std::filesystem::path runtime = dir / "runtime";
  std::filesystem::create_directories(runtime);
  std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
  auto compositor_env = base_env();
  compositor_env["DISPLAY"] = display_name;
  compositor_env["XDG_RUNTIME_DIR"] = runtime.string();
  {
    std::vector<std::string> entries;
    for (const auto& [k, v] : compositor_env) entries.push_back(k + "=" + v);
    const std::filesystem::path log = dir / "weston.txt";
    // SIGTERM if the test process dies: weston then takes its own helpers down.
    compositor.pid = test::start_child({.argv = {weston, "--backend=x11-backend.so", "--socket=tavrin-test",
                                                 "--width=1500", "--height=950", "--use-pixman", "--idle-time=0"},
                                        .env = entries,
                                        .out = log,
                                        .err = log,
                                        .death_signal = SIGTERM});
    ASSERT_GT(compositor.pid, 0) << "weston cannot be started";
  }
  if (!until(60s, [&] { return std::filesystem::exists(runtime / "tavrin-test"); })) {
    GTEST_FAIL() << "weston did not start: " << test::read_file(dir / "weston.txt");
  }

  auto env = base_env();
  env["XDG_RUNTIME_DIR"] = runtime.string();
  env["WAYLAND_DISPLAY"] = "tavrin-test";
  env["TAVRIN_DISPLAY"] = "wayland";
  app = spawn(program, env, dir / "out.txt", dir / "err.txt");
  ASSERT_GT(app.pid, 0);

  // A row of the screen with much paper (the grid's thin lines cross it) and the desk colour.
  bool seen = false;
  until(
      20s,
      [&] {
        if (app.wait_for(0ms)) return true;  // it ended: nothing more to see
        const std::filesystem::path file = dir / "screen.rgb";
        const std::string cmd = "DISPLAY=" + display_name + " " + import + " -window root -depth 8 rgb:" +
                                file.string() + " 2>/dev/null";
        if (!capture(cmd)) return false;
        const std::string shot = test::read_file(file);
        if (shot.size() != size_t{1600} * 1000 * 3) return false;
        for (uint32_t y = 100; y < 1000 && !seen; y += 50) {
          int paper = 0;
          bool desk = false;
          for (uint32_t x = 0; x < 1600; ++x) {
            const Rgb p = pixel(shot, 1600, x, y);
            paper += p == kPaper;
            desk = desk || p == kDesk;
          }
          seen = paper >= 300 && desk;
        }
        return seen;
      },
      100ms);
  EXPECT_TRUE(seen) << "no page on the screen; stderr: " << stderr_text();
  EXPECT_FALSE(app.wait_for(0ms)) << "the program ended: " << stderr_text();
  EXPECT_EQ(stderr_text().rfind("[Anzeige] Verwende Wayland (TAVRIN_DISPLAY=wayland)\n", 0), 0u);
}

TEST_F(Program, WithoutAnyDisplayTheLayersErrorEndsTheRun) {
  Child app = spawn(program, base_env(), dir / "out.txt", dir / "err.txt");
  ASSERT_GT(app.pid, 0);
  ASSERT_TRUE(app.wait_for(60s));
  ASSERT_TRUE(WIFEXITED(*app.status));
  EXPECT_EQ(WEXITSTATUS(*app.status), 1);
  EXPECT_EQ(stderr_text(),
            "tavrin finds no display: start it in a graphical session or set DISPLAY (X11) or WAYLAND_DISPLAY "
            "(Wayland).\n"
            "Error: \"neither WAYLAND_DISPLAY nor WAYLAND_SOCKET nor DISPLAY is set.\"\n");
  EXPECT_EQ(stdout_text(), "");
}

// The window title with characters beyond ASCII (the notebook's umlauts) reaches the desktop
// as UTF-8 in both of its properties, and follows every change (the page turned with N), in a
// German and in a neutral UTF-8 locale.
class WindowTitle : public NotebookSession {};

TEST_F(WindowTitle, IsUtf8InBothPropertiesAndFollowsThePage) {
  for (const char* lang : {"de_DE.UTF-8", "C.UTF-8"}) {
    SCOPED_TRACE(lang);
    write_band_notebook("Paged");
    std::string m = test::read_file(notebook() / "manifest.json");
    const std::string old_title = "\"title\":\"Zwei Seiten\"";
    m.replace(m.find(old_title), old_title.size(), "\"title\":\"Grüße\"");
    test::write_file(notebook() / "manifest.json", m);
    auto e = x11_env();
    e["LANG"] = lang;
    ASSERT_NO_FATAL_FAILURE(launch_on_page(e, lang));
    // The page part is in the locale's language: only its numbers are looked for.
    const auto both_hold = [&](const std::string& page) {
      return until(30s, [&] {
        for (const char* name : {"_NET_WM_NAME", "WM_NAME"}) {
          const auto p = text_property(window, name);
          if (!p || p->type != "UTF8_STRING" || p->bytes.rfind("tavrin | [Grüße] ", 0) != 0 ||
              p->bytes.find(page) == std::string::npos) {
            return false;
          }
        }
        return true;
      }, 100ms);
    };
    const auto shown = [&] {
      std::string out;
      for (const char* name : {"_NET_WM_NAME", "WM_NAME"}) {
        const auto p = text_property(window, name);
        out += std::string(name) + " = " + (p ? p->type + " '" + p->bytes + "'" : "(none)") + "\n";
      }
      return out;
    };
    EXPECT_TRUE(both_hold(" 1 / 2 |")) << shown();
    key("n");
    EXPECT_TRUE(both_hold(" 2 / 2 |")) << shown();
    ASSERT_NO_FATAL_FAILURE(end_cleanly());
  }
}

}  // namespace
}  // namespace tavrin
