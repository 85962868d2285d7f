// The built program on Wayland, hosted by the tests' own compositor (support/wayland_host) and
// driven from the user's side: a stylus with pressure, an eraser end and a button draws and
// erases; pictures and texts that another program puts on the clipboard paste; a copied
// selection reaches the other program as a PNG. Each step waits for what the program writes
// (its stdout lines, page_1.json of the "default" notebook, ui.json) or for what the compositor
// hears from it.
#include <linux/input-event-codes.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <functional>
#include <regex>

#include "interface/pen_input.h"
#include "media/image_codec.h"
#include "support/picture_files.h"
#include "support/wayland_host.h"
// Last: the harness brings Xlib's macros.
#include "gui/notebook_session.h"

namespace tavrin {
namespace {

using namespace std::chrono_literals;
using namespace gui_test;
using test::StylusStep;
using test::StylusTool;
using K = StylusStep::Kind;

constexpr const char* kTabletActive =
    "[Input] wl-tablet-v2: Stylus-/Tablet-Manager erfolgreich initialisiert (Wayland/X11 Tablet-Protokoll aktiv).\n";

// The pressures of the page file's samples, in file order.
std::vector<double> stored_pressures(const std::string& page) {
  static const std::regex kPressure("\"p\":(-?[0-9.eE+-]+)");
  std::vector<double> out;
  for (auto it = std::sregex_iterator(page.begin(), page.end(), kPressure); it != std::sregex_iterator(); ++it) {
    out.push_back(std::stod((*it)[1].str()));
  }
  return out;
}

// A stylus touch along the path: in range above its start, down, along it with the given
// pressures (one per point), up and out of range; `button` held from before the tip lands.
std::vector<StylusStep> touch_along(const std::vector<Point>& path, const std::vector<double>& pressures,
                                    std::optional<uint32_t> button = std::nullopt) {
  const auto step = [](K kind) {
    StylusStep s;
    s.kind = kind;
    return s;
  };
  const auto motion = [](Point p, double pressure) {
    StylusStep s;
    s.x = p.x;
    s.y = p.y;
    s.pressure = pressure;
    return s;
  };
  const auto press = [](uint32_t code, bool pressed) {
    StylusStep s;
    s.kind = K::Button;
    s.button = code;
    s.pressed = pressed;
    return s;
  };
  std::vector<StylusStep> steps{step(K::In), motion(path[0], 0.0)};
  if (button) steps.push_back(press(*button, true));
  steps.push_back(step(K::Down));
  for (size_t i = 0; i < path.size(); ++i) steps.push_back(motion(path[i], pressures[i]));
  steps.push_back(step(K::Up));
  if (button) steps.push_back(press(*button, false));
  steps.push_back(step(K::Out));
  return steps;
}

class WaylandSession : public Program {
 protected:
  void SetUp() override {
    Program::SetUp();
    const std::filesystem::path runtime = dir / "runtime";
    std::filesystem::create_directories(runtime);
    ASSERT_EQ(chmod(runtime.c_str(), 0700), 0);
    std::string why;
    host = test::WaylandHost::start(runtime, kWidth, kHeight, why);
    ASSERT_NE(host, nullptr) << why;
    env = base_env();
    env["LANG"] = "de_DE.UTF-8";
    env["XDG_RUNTIME_DIR"] = runtime.string();
    env["WAYLAND_DISPLAY"] = host->socket();
    env["SDL_VIDEODRIVER"] = "wayland";
    // The host draws no decorations and offers none: SDL's plug-in library for them stays out.
    env["SDL_VIDEO_WAYLAND_ALLOW_LIBDECOR"] = "0";
  }

  void TearDown() override {
    app.kill_if_running();
    host.reset();
  }

  bool within(std::chrono::milliseconds limit, const std::function<bool()>& pred) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      if (pred()) return true;
      if (app.pid > 0 && app.wait_for(0ms)) return pred();  // it ended: nothing more will come
      std::this_thread::sleep_for(20ms);
    }
    return pred();
  }

  std::string out() const { return test::read_file(dir / "out.txt"); }
  std::string err() const { return test::read_file(dir / "err.txt"); }
  std::filesystem::path notebook() const { return dir / "data" / "tavrin" / "notebooks" / "default"; }
  std::string page() const { return test::read_file(notebook() / "page_1.json"); }
  bool page_within(const std::function<bool(const std::string&)>& pred) {
    return within(60s, [&] { return pred(page()); });
  }
  size_t strokes() const { return count_of(page(), "\"samples\":"); }

  // Starts the program and waits until its window is on the screen, its tablet layer active, its
  // banner written and a keyboard made for it.
  void start() {
    app = spawn(program, env, dir / "out.txt", dir / "err.txt");
    ASSERT_GT(app.pid, 0);
    // Its window, titled as the program, shown, and its banner written.
    ASSERT_TRUE(within(30s, [&] {
      const test::HostView v = host->view();
      return v.window_shown && v.title.rfind("tavrin", 0) == 0 && out().find(kBannerFirstLine) != std::string::npos;
    })) << "stdout: " << out() << "\nstderr: " << err();
    ASSERT_NE(out().find(kTabletActive), std::string::npos) << out();
    ASSERT_GE(host->view().tablet_seats, 1u);
    ASSERT_GE(host->view().keyboards, 1u);
  }

  void drag_pointer(const std::vector<Point>& path) {
    host->pointer_to(path.front().x, path.front().y);
    host->pointer_button(BTN_LEFT, true);
    for (const Point& p : path) host->pointer_to(p.x, p.y);
    host->pointer_button(BTN_LEFT, false);
  }

  // Asks the window to close and expects a clean exit.
  void close_and_expect_clean_exit() {
    host->close_window();
    ASSERT_TRUE(app.wait_for(60s)) << "still running after close; stderr: " << err();
    ASSERT_TRUE(WIFEXITED(*app.status)) << "stderr: " << err();
    EXPECT_EQ(WEXITSTATUS(*app.status), 0) << "stderr: " << err();
  }

  std::unique_ptr<test::WaylandHost> host;
  std::map<std::string, std::string> env;
  Child app;
};

TEST_F(WaylandSession, StylusDrawsWithItsPressureErasesWithItsEraserEndAndLearnsAButton) {
  start();
  const std::vector<Point> path = bow(30, 100);
  std::vector<double> pressures;
  for (size_t i = 0; i < path.size(); ++i) pressures.push_back(0.2 + 0.7 * static_cast<double>(i) / (path.size() - 1));

  // The pen draws one stroke whose samples keep the pressures the pen reported.
  host->stylus(StylusTool::Pen, touch_along(path, pressures));
  ASSERT_TRUE(page_within([](const std::string& p) { return count_of(p, "\"samples\":") == 1; }))
      << page() << "\nstderr: " << err();
  const std::vector<double> stored = stored_pressures(page());
  ASSERT_GE(stored.size(), 10u) << page();
  for (double p : stored) {
    const bool sent = std::any_of(pressures.begin(), pressures.end(), [p](double q) { return std::abs(p - q) < 1e-3; });
    EXPECT_TRUE(sent) << "stored pressure " << p << " was never reported";
  }
  EXPECT_LT(stored.front(), 0.3);
  EXPECT_GT(stored.back(), 0.8);

  // The eraser end over it takes it away.
  host->stylus(StylusTool::Eraser, touch_along(path, pressures));
  ASSERT_TRUE(page_within([](const std::string& p) { return count_of(p, "\"samples\":") == 0 && !p.empty(); }))
      << page();

  // A new stroke; the pen's first unknown button is learned as an eraser (ui.json keeps it) and
  // a touch with it held erases instead of drawing.
  host->stylus(StylusTool::Pen, touch_along(path, pressures));
  ASSERT_TRUE(page_within([](const std::string& p) { return count_of(p, "\"samples\":") == 1; })) << page();
  host->stylus(StylusTool::Pen, touch_along(path, pressures, BTN_STYLUS));
  ASSERT_TRUE(page_within([](const std::string& p) { return count_of(p, "\"samples\":") == 0; })) << page();
  const std::string learned = "{\"id\":" + std::to_string(stylus_button_id(BTN_STYLUS)) + ",\"action\":\"Erase\"}";
  EXPECT_TRUE(within(60s, [&] {
    return test::read_file(dir / "config" / "tavrin" / "ui.json").find(learned) != std::string::npos;
  })) << test::read_file(dir / "config" / "tavrin" / "ui.json");

  close_and_expect_clean_exit();
}

// A finger from the compositor: a quick flick glides on, measured by the compositor's times that
// the touch hook recorded (the glide diagnostics say so, and name no missing time); with touch
// drawing on, a finger draws with the middle pressure, for Wayland's touch events carry no force.
TEST_F(WaylandSession, AFingerFlickGlidesByTheCompositorsTimesAndAFingerDraws) {
  using T = test::TouchStep::Kind;
  env["TAVRIN_DEBUG_FLING"] = "1";
  start();
  // SDL's touch object and the hook's own.
  ASSERT_TRUE(within(30s, [&] { return host->view().touches >= 2; })) << host->view().touches;
  std::vector<test::TouchStep> flick{{T::Down, 1, 640, 600, 0}};
  for (int i = 1; i <= 4; ++i) flick.push_back({T::Motion, 1, 640, 600 - 30.0 * i, 10});
  flick.push_back({T::Up, 1, 640, 450, 10});
  host->touch(flick);
  ASSERT_TRUE(within(30s, [&] { return err().find("gleitet: true") != std::string::npos; })) << err();
  EXPECT_NE(err().find("[Nachgleiten] Finger aufgesetzt bei (640.0, 600.0), auf der Leiste: false"), std::string::npos)
      << err();
  EXPECT_NE(err().find("[Nachgleiten] Finger abgehoben (Ended), verschiebt: true, weitere Finger: 0"), std::string::npos)
      << err();
  // Four moves and the lift, each timed by the hook's record of the compositor's time.
  EXPECT_NE(err().find(" px/s beim Abheben, gleitet: true (4 Bewegungen, 120 px, letzte vor "), std::string::npos)
      << err();
  EXPECT_NE(err().find(" ms, laut System vor "), std::string::npos) << err();
  EXPECT_EQ(err().find("keine Systemzeit"), std::string::npos) << err();
  close_and_expect_clean_exit();

  // Touch drawing on: the finger's stroke is saved with the pressure of a finger without force.
  std::filesystem::create_directories(dir / "config" / "tavrin");
  test::write_file(dir / "config" / "tavrin" / "ui.json", "{\"touch_draw\":true}");
  start();
  ASSERT_TRUE(within(30s, [&] { return host->view().touches >= 2; })) << host->view().touches;
  const std::vector<Point> path = bow(30, 100);
  std::vector<test::TouchStep> stroke{{T::Down, 2, double(path[0].x), double(path[0].y), 0}};
  for (const Point& p : path) stroke.push_back({T::Motion, 2, double(p.x), double(p.y), 16});
  stroke.push_back({T::Up, 2, double(path.back().x), double(path.back().y), 16});
  host->touch(stroke);
  ASSERT_TRUE(page_within([](const std::string& p) { return count_of(p, "\"samples\":") == 1; }))
      << page() << "\nstderr: " << err();
  const std::vector<double> stored = stored_pressures(page());
  ASSERT_GE(stored.size(), 5u) << page();
  for (double p : stored) EXPECT_DOUBLE_EQ(p, 0.5);
  close_and_expect_clean_exit();
}

TEST_F(WaylandSession, PicturesAndTextsOfAnotherProgramPasteWithTheShortcut) {
  start();
  // A picture: it becomes a picture stroke with its file in the assets.
  std::vector<uint8_t> rgba(40 * 30 * 4, 0);
  for (size_t i = 0; i < rgba.size(); i += 4) rgba[i] = rgba[i + 3] = 255;
  host->offer_selection({{"image/png", test::png_file(40, 30, rgba)}, {"text/html", "<img>"}});
  host->keys({KEY_LEFTCTRL, KEY_V});
  ASSERT_TRUE(page_within([](const std::string& p) { return p.find("\"image\":") != std::string::npos; }))
      << page() << "\nstderr: " << err();
  EXPECT_TRUE(within(60s, [&] {
    std::error_code ec;
    return std::filesystem::exists(notebook() / "assets", ec) && !std::filesystem::is_empty(notebook() / "assets", ec);
  }));

  // A text: it becomes a text box, its line breaks made LF.
  host->offer_selection({{"text/plain;charset=utf-8", "Hallo\r\nWelt"}});
  host->keys({KEY_LEFTCTRL, KEY_V});
  ASSERT_TRUE(page_within([](const std::string& p) { return p.find("Hallo\\nWelt") != std::string::npos; }))
      << page() << "\nstderr: " << err();

  close_and_expect_clean_exit();
}

TEST_F(WaylandSession, CopiedSelectionReachesAnotherProgramAsAPng) {
  start();
  // Ink drawn with the pointer.
  drag_pointer(bow(30, 100));
  ASSERT_TRUE(page_within([](const std::string& p) { return count_of(p, "\"samples\":") == 1; }))
      << page() << "\nstderr: " << err();

  // The selection tool (V), a marquee around the bow with the pointer, then Ctrl+C.
  host->pointer_to(kWidth / 2, kHeight / 2);
  host->keys({KEY_V});
  drag_pointer(line({480, 250}, {800, 450}));
  host->keys({KEY_LEFTCTRL, KEY_C});
  ASSERT_TRUE(within(60s, [&] {
    const test::HostView v = host->view();
    return std::find(v.selection_types.begin(), v.selection_types.end(), "image/png") != v.selection_types.end();
  })) << "no selection offered; stderr: " << err();
  const test::HostView v = host->view();
  EXPECT_EQ(v.selection_types, std::vector<std::string>{"image/png"});
  // Set with the serial of an input event the compositor sent.
  EXPECT_NE(std::find(v.input_serials.begin(), v.input_serials.end(), v.selection_serial), v.input_serials.end());

  const std::optional<std::string> png = host->read_selection("image/png", 10s);
  ASSERT_TRUE(png) << "the program wrote no picture";
  ASSERT_EQ(png->rfind("\x89PNG\r\n\x1a\n", 0), 0u);
  Result<Image, std::string> picture = decode_image(*png);
  ASSERT_TRUE(picture) << picture.error();
  // The bow is wider than high, and the picture is of the selection, not of the page.
  EXPECT_GT(picture->width, picture->height);
  EXPECT_GE(picture->height, 20u);
  EXPECT_LE(picture->width, 4000u);
  // Some of it is ink, the rest transparent.
  size_t opaque = 0;
  for (size_t i = 3; i < picture->pixels.size(); i += 4) opaque += picture->pixels[i] > 0;
  EXPECT_GT(opaque, 0u);
  EXPECT_LT(opaque, picture->pixels.size() / 4);

  close_and_expect_clean_exit();
}

}  // namespace
}  // namespace tavrin
