// Two devices on one page: two real processes, each with its own home, device name and X display,
// connected to one Apache mod_dav server with the same notebook open, each drawing 50 strokes
// while their rounds run (every save asks for one). At the end, however long the machine needs,
// both page files hold all 100 strokes and both screens show ink where each of them was drawn.
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <thread>

// Before the harness, whose X11 headers define Status as a macro.
#include "support/apache_dav.h"
#include "sync/account_file.h"
#include "sync/secret_store.h"

#include "gui/keyring_session.h"

namespace tavrin::gui_test {
namespace {

namespace fs = std::filesystem;

constexpr int kStrokesEach = 50;

// The window point where stroke `i` of device `d` (0 or 1) begins: device 0 on the left half
// of the page, device 1 on the right, five columns by ten rows each, far enough apart that
// the ink of one never reaches the check of another.
Point stroke_start(int d, int i) { return {420 + d * 260 + (i % 5) * 50, 140 + (i / 5) * 60}; }
Point stroke_middle(int d, int i) {
  const Point p = stroke_start(d, i);
  return {p.x + 15, p.y + 4};
}

// One blank page, no strokes yet: the same bytes on both devices before they first meet.
constexpr const char* kBlankPage = "{\"format_version\":9,\"id\":1,\"background\":\"Blank\",\"strokes\":[]}";
constexpr const char* kManifest =
    "{\"format_version\":9,\"id\":\"default\",\"title\":\"Geteilt\",\"created_at\":1,\"modified_at\":2,"
    "\"current_page_index\":0,\"next_stroke_id\":1,\"next_page_id\":2,\"page_ids\":[1],\"layout\":\"Paged\"}";

struct Device {
  std::string name;
  fs::path root;
  test::XvfbServer server;
  Display* display = nullptr;
  Child child;
  unsigned long window = 0;

  fs::path page_file() const { return root / "data" / "tavrin" / "notebooks" / "default" / "page_1.json"; }
  std::string page() const { return test::read_file(page_file()); }
  std::string tag() const { return "-" + name; }
};

// The strokes a page file holds.
size_t strokes_in(const std::string& page) { return count_of(page, "\"samples\""); }

class TwoDevices : public KeyringSession {
 protected:
  void SetUp() override {
    KeyringSession::SetUp();
    if (HasFatalFailure()) return;
    set_input_focus = reinterpret_cast<decltype(set_input_focus)>(dlsym(x.lib, "XSetInputFocus"));
    default_root = reinterpret_cast<decltype(default_root)>(dlsym(x.lib, "XDefaultRootWindow"));
    ASSERT_TRUE(set_input_focus && default_root);
    devices[0].name = "laptop";
    devices[0].root = dir / "laptop";
    devices[0].server = server;
    devices[0].display = display;
    devices[1].name = "tablet";
    devices[1].root = dir / "tablet";
    std::optional<test::XvfbServer> started = test::start_xvfb(find_program("Xvfb"), "1600x1000x24");
    ASSERT_TRUE(started) << "the second Xvfb did not start within 60 s";
    devices[1].server = *started;
    devices[1].display = x.open_display(devices[1].server.display_name.c_str());
    ASSERT_NE(devices[1].display, nullptr);
  }

  void TearDown() override {
    for (Device& d : devices) d.child.stop();
    if (devices[1].display != nullptr) x.close_display(devices[1].display);
    test::stop_xvfb(devices[1].server);
    KeyringSession::TearDown();
  }

  std::map<std::string, std::string> device_env(const Device& d) const {
    const fs::path& r = d.root;
    return {{"PATH", "/usr/bin:/bin"},
            {"TAVRIN_UPDATE_SERVER", kNoReleaseServer},
            {"TAVRIN_DEVICE", d.name},
            {"HOME", (r / "home").string()},
            {"XDG_CONFIG_HOME", (r / "config").string()},
            {"XDG_DATA_HOME", (r / "data").string()},
            {"XDG_CACHE_HOME", (r / "cache").string()},
            {"LANG", "de_DE.UTF-8"},
            {"LIBGL_ALWAYS_SOFTWARE", "1"},
            {"DISPLAY", d.server.display_name},
            {"TAVRIN_DISPLAY", "x11"},
            {"DBUS_SESSION_BUS_ADDRESS", keyring->address()}};
  }

  // The notebook and the connected account, as both devices hold them before they start.
  void prepare(const Device& d) {
    const fs::path notebook = d.page_file().parent_path();
    fs::create_directories(notebook);
    test::write_file(notebook / "page_1.json", kBlankPage);
    test::write_file(notebook / "manifest.json", kManifest);
    Account account{apache.server(), "alice", "alice", "app-pw", std::nullopt};
    const fs::path config = d.root / "config" / "tavrin";
    const int code = test::in_child(keyring->address(), [&] {
      auto secrets = make_secret_service_store();
      return write_account_file(config, account, *secrets) ? 0 : 1;
    });
    ASSERT_EQ(code, 0) << "the account could not be stored";
  }

  bool xdo_on(const Device& d, const std::string& args) {
    return capture("DISPLAY=" + d.server.display_name + " " + xdotool + " " + args + " 2>&1").has_value();
  }

  std::optional<std::string> shot_on(const Device& d) {
    const fs::path file = dir / ("shot-" + d.name + ".rgb");
    if (!capture("DISPLAY=" + d.server.display_name + " " + import + " -window " + std::to_string(d.window) +
                 " -depth 8 rgb:" + file.string() + " 2>/dev/null")) {
      return std::nullopt;
    }
    std::string s = test::read_file(file);
    if (s.size() != size_t{kWidth} * kHeight * 3) return std::nullopt;
    return s;
  }

  // The user turns to the window again (focus away, then back), which asks for a round.
  void refocus(const Device& d) {
    set_input_focus(d.display, default_root(d.display), RevertToNone, CurrentTime);
    x.flush(d.display);
    set_input_focus(d.display, d.window, RevertToNone, CurrentTime);
    x.flush(d.display);
  }

  // Stroke `i` of the device: a short slanting line in one xdotool gesture.
  bool draw(const Device& d, int which, int i) {
    const Point a = stroke_start(which, i);
    const std::string w = std::to_string(d.window);
    std::string args;
    for (int k = 0; k <= 5; ++k) {
      args += " mousemove --window " + w + " " + std::to_string(a.x + k * 6) + " " + std::to_string(a.y + k * 2);
      if (k == 0) args += " mousedown 1";
      args += " sleep 0.01";
    }
    return xdo_on(d, args + " mouseup 1 mousemove --window " + w + " 1200 800");
  }

  // How many of the 100 strokes show ink on the screenshot.
  static int strokes_shown(const std::string& s) {
    int n = 0;
    for (int which = 0; which < 2; ++which) {
      for (int i = 0; i < kStrokesEach; ++i) n += ink_near(s, stroke_middle(which, i));
    }
    return n;
  }

  int (*set_input_focus)(Display*, ::Window, int, ::Time) = nullptr;
  ::Window (*default_root)(Display*) = nullptr;
  test::ApacheDav apache;
  std::array<Device, 2> devices;
};

TEST_F(TwoDevices, EveryStrokeOfBothReachesBothPagesAndScreens) {
  for (Device& d : devices) ASSERT_NO_FATAL_FAILURE(prepare(d));
  for (Device& d : devices) {
    xdo_on(d, "mousemove 1200 800");
    d.child = spawn(program, device_env(d), out_file(d.tag()), err_file(d.tag()));
    ASSERT_GT(d.child.pid, 0);
  }
  for (Device& d : devices) {
    // find_window_of looks on the fixture's display; the devices' windows are found on their own.
    const bool found = until(60s, [&] {
      auto out = capture("DISPLAY=" + d.server.display_name + " " + xdotool + " search --all --pid " +
                         std::to_string(d.child.pid) + " --name '^tavrin( [|] |$)' 2>/dev/null");
      if (!out || out->empty()) return false;
      d.window = std::stoul(*out);
      return true;
    }, 100ms);
    ASSERT_TRUE(found) << d.name << ": no window; stderr: " << stderr_text(d.tag());
  }
  // Both show the blank page, paper under every point a stroke will cross.
  for (Device& d : devices) {
    ASSERT_TRUE(until(30s, [&] {
      auto s = shot_on(d);
      if (!s) return false;
      for (int which = 0; which < 2; ++which) {
        for (int i = 0; i < kStrokesEach; ++i) {
          const Point m = stroke_middle(which, i);
          if (paper_pixels_at(*s, m.x, m.y) < 21 * 21 - 10) return false;
        }
      }
      return true;
    }, 100ms)) << d.name << ": the blank page is not on the screen; stderr: " << stderr_text(d.tag());
  }

  // Both draw at once, each stroke once the one before shows on its own screen, in bursts of
  // five with a pause until the burst is saved, as a hand rests between words: the saves ask
  // for rounds, which run while the other device goes on drawing.
  std::array<std::string, 2> failures;
  auto draw_all = [&](int which) {
    Device& d = devices[which];
    size_t before_burst = 0;
    for (int i = 0; i < kStrokesEach; ++i) {
      if (i % 5 == 0) {
        // A file that never grows by the burst is left to the final check, which says what is missing.
        if (i > 0) until(60s, [&] { return strokes_in(d.page()) >= before_burst + 5; });
        before_burst = strokes_in(d.page());
      }
      if (!draw(d, which, i)) {
        failures[which] = d.name + ": xdotool failed at stroke " + std::to_string(i);
        return;
      }
      const bool shown = until(60s, [&] {
        auto s = shot_on(d);
        return s && ink_near(*s, stroke_middle(which, i));
      }, 20ms);
      if (!shown) {
        failures[which] = d.name + ": stroke " + std::to_string(i) + " never showed";
        return;
      }
    }
  };
  std::thread laptop(draw_all, 0), tablet(draw_all, 1);
  laptop.join();
  tablet.join();
  for (const std::string& f : failures) ASSERT_EQ(f, "") << "stderr: " << stderr_text(devices[0].tag());

  // Until both page files and both screens hold all 100. A device whose last round ran before
  // the other's last upload is turned to again every few seconds, as its user would.
  std::array<std::string, 2> shots;
  auto next_turn = std::chrono::steady_clock::now() + 4s;
  const bool converged = until(180s, [&] {
    bool all = true;
    for (int k = 0; k < 2; ++k) {
      if (strokes_in(devices[k].page()) != 2 * kStrokesEach) all = false;
      auto s = shot_on(devices[k]);
      if (s) shots[k] = std::move(*s);
      if (shots[k].empty() || strokes_shown(shots[k]) != 2 * kStrokesEach) all = false;
    }
    if (!all && std::chrono::steady_clock::now() >= next_turn) {
      for (const Device& d : devices) refocus(d);
      next_turn = std::chrono::steady_clock::now() + 4s;
    }
    return all;
  }, 200ms);
  ASSERT_TRUE(converged) << "laptop file " << strokes_in(devices[0].page()) << ", screen "
                         << (shots[0].empty() ? -1 : strokes_shown(shots[0])) << "; tablet file "
                         << strokes_in(devices[1].page()) << ", screen "
                         << (shots[1].empty() ? -1 : strokes_shown(shots[1])) << "; server "
                         << strokes_in(test::read_file(apache.files() / "tavrin" / "default" / "page_1.json"))
                         << "\nlaptop: " << stdout_text(devices[0].tag()) << stderr_text(devices[0].tag())
                         << "\ntablet: " << stdout_text(devices[1].tag()) << stderr_text(devices[1].tag());

  // No stroke twice under one id (the page's own id 1 taken out once).
  for (const Device& d : devices) {
    std::vector<double> ids = numbers_of(d.page(), "id");
    std::sort(ids.begin(), ids.end());
    if (auto page_id = std::find(ids.begin(), ids.end(), 1.0); page_id != ids.end()) ids.erase(page_id);
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end()) << d.name << ": " << d.page();
  }
  for (Device& d : devices) d.child.stop();
  // How many of the uploads Apache refused (a 412 from a condition on a file another device or
  // the same one had changed): each such upload waits for a later round.
  const test::ApacheDav::Replies puts = apache.replies("PUT");
  std::printf("[two devices] %llu PUTs, %llu refused (%.1f %%)\n", static_cast<unsigned long long>(puts.all),
              static_cast<unsigned long long>(puts.refused),
              puts.all ? 100.0 * static_cast<double>(puts.refused) / static_cast<double>(puts.all) : 0.0);
}

}  // namespace
}  // namespace tavrin::gui_test
