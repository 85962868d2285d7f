// The built program on a real X server, for the tests of tests/gui/: an Xvfb started on a free
// display, the program run with temporary XDG directories and a clean environment, its
// window found by title, screenshots with ImageMagick, and waiting for what a condition looks for
// (on the screen or in files) instead of for a time. Tests fail, with the reason, when Xvfb,
// xdotool, ImageMagick or libX11 are missing.
#pragma once
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/child_process.h"
#include "support/temp_dir.h"
#include "support/xvfb.h"

// Last, for its macros. Only Xlib's types and constants: the functions are looked up at run
// time, so the test needs no X11 link.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

extern char** environ;

namespace tavrin::gui_test {

using namespace std::chrono_literals;

inline std::string find_program(const char* name) {
  for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"}) {
    const std::string p = std::string(dir) + "/" + name;
    if (access(p.c_str(), X_OK) == 0) return p;
  }
  return {};
}

// The text with every ' written as '\'' so that it can stand between single quotes.
inline std::string shell_quoted(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out;
}

// Runs a command and returns its standard output; none when it fails or runs past 30 s (an
// X client can block on a server that went away, and a hung step must fail, not stall the run).
inline std::optional<std::string> capture(const std::string& command) {
  FILE* p = popen(("timeout -k 5 30 sh -c '" + shell_quoted(command) + "'").c_str(), "r");
  if (p == nullptr) return std::nullopt;
  std::string out;
  char buf[4096];
  size_t n = 0;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  if (pclose(p) != 0) return std::nullopt;
  return out;
}

// Asks `ready` every `step` until it holds or `limit` has passed, and once more at the end.
inline bool until(std::chrono::milliseconds limit, const std::function<bool()>& ready,
                  std::chrono::milliseconds step = 50ms) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (ready()) return true;
    std::this_thread::sleep_for(step);
  }
  return ready();
}

// How often `needle` stands in the text, counted without overlaps.
inline size_t count_of(const std::string& text, const std::string& needle) {
  size_t n = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) ++n;
  return n;
}

struct Xlib {
  void* lib = nullptr;
  Display* (*open_display)(const char*) = nullptr;
  Atom (*intern_atom)(Display*, const char*, Bool) = nullptr;
  Status (*send_event)(Display*, ::Window, Bool, long, XEvent*) = nullptr;
  int (*flush)(Display*) = nullptr;
  Status (*get_class_hint)(Display*, ::Window, XClassHint*) = nullptr;
  int (*free)(void*) = nullptr;
  int (*close_display)(Display*) = nullptr;
  int (*get_window_property)(Display*, ::Window, Atom, long, long, Bool, Atom, Atom*, int*, unsigned long*,
                             unsigned long*, unsigned char**) = nullptr;
  char* (*get_atom_name)(Display*, Atom) = nullptr;

  bool load() {
    lib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!lib) return false;
    open_display = reinterpret_cast<decltype(open_display)>(dlsym(lib, "XOpenDisplay"));
    intern_atom = reinterpret_cast<decltype(intern_atom)>(dlsym(lib, "XInternAtom"));
    send_event = reinterpret_cast<decltype(send_event)>(dlsym(lib, "XSendEvent"));
    flush = reinterpret_cast<decltype(flush)>(dlsym(lib, "XFlush"));
    get_class_hint = reinterpret_cast<decltype(get_class_hint)>(dlsym(lib, "XGetClassHint"));
    free = reinterpret_cast<decltype(free)>(dlsym(lib, "XFree"));
    close_display = reinterpret_cast<decltype(close_display)>(dlsym(lib, "XCloseDisplay"));
    get_window_property = reinterpret_cast<decltype(get_window_property)>(dlsym(lib, "XGetWindowProperty"));
    get_atom_name = reinterpret_cast<decltype(get_atom_name)>(dlsym(lib, "XGetAtomName"));
    return open_display && intern_atom && send_event && flush && get_class_hint && free && close_display &&
           get_window_property && get_atom_name;
  }
};

using Rgb = std::array<int, 3>;

inline Rgb pixel(const std::string& rgb, uint32_t width, uint32_t x, uint32_t y) {
  const size_t i = (size_t{y} * width + x) * 3;
  return {static_cast<uint8_t>(rgb[i]), static_cast<uint8_t>(rgb[i + 1]), static_cast<uint8_t>(rgb[i + 2])};
}

// The program's window at its first start, in pixels.
inline constexpr uint32_t kWidth = 1280;
inline constexpr uint32_t kHeight = 850;

// Each channel within `tolerance` of the other colour's.
inline bool near(const Rgb& a, const Rgb& b, int tolerance) {
  for (int i = 0; i < 3; ++i) {
    if (std::abs(a[i] - b[i]) > tolerance) return false;
  }
  return true;
}

// How many pixels of a window screenshot in the rectangle [x0, x1] × [y0, y1] satisfy `is`.
inline int count_where(const std::string& rgb, int x0, int y0, int x1, int y1,
                       const std::function<bool(const Rgb&)>& is) {
  int n = 0;
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) n += is(pixel(rgb, kWidth, static_cast<uint32_t>(x), static_cast<uint32_t>(y)));
  }
  return n;
}

// How many pixels of the rectangle [x0, x1] × [y0, y1] are near `colour`.
inline int count_colour(const std::string& rgb, int x0, int y0, int x1, int y1, const Rgb& colour, int tolerance) {
  return count_where(rgb, x0, y0, x1, y1, [&](const Rgb& p) { return near(p, colour, tolerance); });
}

// A child process of the test with its standard output and error in files, ended by process id
// however the test ends: by the test, by the destructor, with the test process
// (support/child_process). Moving it hands the process on.
struct Child {
  pid_t pid = 0;
  std::optional<int> status;  // the wait status once it ended

  Child() = default;
  Child(Child&& other) noexcept : pid(std::exchange(other.pid, 0)), status(std::exchange(other.status, {})) {}
  Child& operator=(Child&& other) noexcept {
    if (this != &other) {
      kill_if_running();
      pid = std::exchange(other.pid, 0);
      status = std::exchange(other.status, {});
    }
    return *this;
  }
  ~Child() { kill_if_running(); }

  // Waits up to `limit`; true when it has ended.
  bool wait_for(std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!status) {
      status = test::reap_child(pid, false);
      if (status) break;
      if (std::chrono::steady_clock::now() >= end) return false;
      std::this_thread::sleep_for(20ms);
    }
    return true;
  }

  // Asks it to end (a compositor then takes its own helpers down), and kills it after 5 s.
  void stop() {
    if (pid > 0 && !status) status = test::end_child(pid, SIGTERM, 5000);
  }

  void kill_if_running() {
    if (pid > 0 && !status) status = test::end_child(pid, SIGKILL, 0);
  }
};

// Every thread's stack of the running process `pid`, for the message of a test whose program
// did not end: a hang names the wait it hangs in. Empty when gdb is missing or cannot attach.
inline std::string thread_stacks(pid_t pid) {
  const std::string gdb = find_program("gdb");
  if (gdb.empty() || pid <= 0) return "(no gdb to show the threads)";
  return capture(gdb + " -p " + std::to_string(pid) + " -batch -nx -ex 'thread apply all bt' 2>&1 </dev/null; true")
      .value_or("(gdb could not attach)");
}

// Starts `program` with exactly the environment `env`; the pid is 0 when it cannot be started.
// It is killed with the test process if that dies first.
inline Child spawn(const std::string& program, const std::map<std::string, std::string>& env,
                   const std::filesystem::path& out, const std::filesystem::path& err) {
  std::vector<std::string> entries;
  for (const auto& [k, v] : env) entries.push_back(k + "=" + v);
  Child c;
  c.pid = test::start_child({.argv = {program}, .env = entries, .out = out, .err = err, .death_signal = SIGKILL});
  return c;
}

// A release server address on loopback that refuses every connection at once.
inline constexpr const char* kNoReleaseServer = "https://127.0.0.1:9";

class Program : public ::testing::Test {
 protected:
  // The program TAVRIN_EXECUTABLE names, else the one built beside this test binary: the tests
  // also run by hand, outside ctest.
  void SetUp() override {
    if (const char* exe = std::getenv("TAVRIN_EXECUTABLE"); exe != nullptr && *exe != '\0') {
      program = exe;
    } else {
      std::error_code ec;
      const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
      program = (self.parent_path() / "tavrin").string();
    }
    ASSERT_EQ(access(program.c_str(), X_OK), 0) << "no program at " << program << " (TAVRIN_EXECUTABLE names it)";
  }

  // The environment of a run: temporary home and XDG directories, nothing else inherited. The
  // release check of every start goes to a loopback port where nothing listens, so no test waits
  // on a name lookup or reaches a real server; the update test points it at its own server.
  // Only the sanitizers' options pass through, so that a sanitizer build checks the program
  // the way it checks the test.
  std::map<std::string, std::string> base_env() const {
    std::map<std::string, std::string> env{{"PATH", "/usr/bin:/bin"},
                                           {"TAVRIN_UPDATE_SERVER", kNoReleaseServer},
                                           {"HOME", (dir / "home").string()},
                                           {"XDG_CONFIG_HOME", (dir / "config").string()},
                                           {"XDG_DATA_HOME", (dir / "data").string()},
                                           {"XDG_CACHE_HOME", (dir / "cache").string()},
                                           {"LANG", "C.UTF-8"},
                                           {"LIBGL_ALWAYS_SOFTWARE", "1"}};
    for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"}) {
      if (const char* value = std::getenv(name)) env[name] = value;
    }
    return env;
  }

  // The settings file the program reads at start, and writing it before a start.
  std::filesystem::path settings_file() const { return dir / "config" / "tavrin" / "ui.json"; }
  void write_settings(const std::string& text) const {
    std::filesystem::create_directories(settings_file().parent_path());
    test::write_file(settings_file(), text);
  }

  // Where a run's standard output and error go: out<tag>.txt and err<tag>.txt in the test's folder.
  std::filesystem::path out_file(const std::string& tag = "") const { return dir / ("out" + tag + ".txt"); }
  std::filesystem::path err_file(const std::string& tag = "") const { return dir / ("err" + tag + ".txt"); }
  std::string stdout_text(const std::string& tag = "") const { return test::read_file(out_file(tag)); }
  std::string stderr_text(const std::string& tag = "") const { return test::read_file(err_file(tag)); }

  std::string program;
  test::TempDir dir;
};

class ProgramOnXvfb : public Program {
 protected:
  void SetUp() override {
    Program::SetUp();
    const std::string xvfb = find_program("Xvfb");
    if (xvfb.empty()) GTEST_FAIL() << "Xvfb is not installed";
    xdotool = find_program("xdotool");
    if (xdotool.empty()) GTEST_FAIL() << "xdotool is not installed";
    import = find_program("import");
    if (import.empty()) GTEST_FAIL() << "ImageMagick's import is not installed";
    if (!x.load()) GTEST_FAIL() << "libX11 cannot be loaded";
    std::optional<test::XvfbServer> started = test::start_xvfb(xvfb, screen_geometry());
    if (!started) GTEST_FAIL() << "Xvfb did not start within 60 s";
    server = *started;
    display_name = server.display_name;
    display = x.open_display(display_name.c_str());
    ASSERT_NE(display, nullptr) << "cannot connect to " << display_name;
  }

  void TearDown() override {
    app.kill_if_running();
    second.kill_if_running();
    compositor.stop();
    if (display != nullptr) x.close_display(display);
    display = nullptr;
    test::stop_xvfb(server);
  }
  // What TearDown did not get to end (it stopped at an exception), ended here: the program
  // before its display server.
  ~ProgramOnXvfb() override {
    app.kill_if_running();
    second.kill_if_running();
    compositor.stop();
    test::stop_xvfb(server);
  }

  // The screen of the test's Xvfb, as its -screen option gives it.
  virtual std::string screen_geometry() const { return "1600x1000x24"; }

  // The id of the program's window (titled "tavrin", or "tavrin | …" once the notebook is open),
  // waiting up to 60 s for it (a loaded machine starts it late).
  std::optional<unsigned long> find_window() { return find_window_of(app); }

  std::optional<unsigned long> find_window_of(Child& child) {
    const auto end = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < end) {
      if (child.wait_for(0ms)) return std::nullopt;  // it ended instead
      auto out = capture("DISPLAY=" + display_name + " " + xdotool + " search --all --pid " + std::to_string(child.pid) +
                         " --name '^tavrin( [|] |$)' 2>/dev/null");
      if (out && !out->empty()) return std::stoul(*out);
      std::this_thread::sleep_for(100ms);
    }
    return std::nullopt;
  }

  // The window's pixels as RGB rows.
  std::optional<std::string> screenshot(unsigned long window) {
    const std::filesystem::path file = dir / "shot.rgb";
    const std::string cmd = "DISPLAY=" + display_name + " " + import + " -window " + std::to_string(window) +
                            " -depth 8 rgb:" + file.string() + " 2>/dev/null";
    if (!capture(cmd)) return std::nullopt;
    return test::read_file(file);
  }

  void request_close(unsigned long window) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = x.intern_atom(display, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(x.intern_atom(display, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    x.send_event(display, window, False, NoEventMask, &e);
    x.flush(display);
  }

  // Starts the program as `child` with the environment `e` (its output in out_file(tag) and
  // err_file(tag)) and waits for its window, whose id goes to `into`; the test fails without one.
  void launch(Child& child, unsigned long& into, const std::map<std::string, std::string>& e,
              const std::string& tag = "") {
    child = spawn(program, e, out_file(tag), err_file(tag));
    ASSERT_GT(child.pid, 0);
    const std::optional<unsigned long> found = find_window_of(child);
    ASSERT_TRUE(found) << "no window; stderr: " << stderr_text(tag);
    into = *found;
  }
  // The same for `app` and `window`.
  void launch(const std::map<std::string, std::string>& e, const std::string& tag = "") { launch(app, window, e, tag); }

  // xdotool with the arguments on the test's display; false when it fails.
  bool xdo(const std::string& args) {
    return capture("DISPLAY=" + display_name + " " + xdotool + " " + args + " 2>&1").has_value();
  }

  // The pointer to the desk right of the page (screen and window share their origin), where it
  // hovers over nothing.
  bool rest_pointer() { return xdo("mousemove 1200 800"); }

  // A text property of the window as its type's name and its bytes; none when it is not set.
  struct TextProperty {
    std::string type;
    std::string bytes;
  };
  std::optional<TextProperty> text_property(unsigned long w, const char* name) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (x.get_window_property(display, w, x.intern_atom(display, name, False), 0, 1 << 20, False, AnyPropertyType,
                              &type, &format, &count, &after, &data) != Success ||
        type == 0) {
      if (data != nullptr) x.free(data);
      return std::nullopt;
    }
    TextProperty p;
    if (char* n = x.get_atom_name(display, type)) {
      p.type = n;
      x.free(n);
    }
    if (data != nullptr) {
      if (format == 8) p.bytes.assign(reinterpret_cast<const char*>(data), count);
      x.free(data);
    }
    return p;
  }

  // The title of `window`; empty when it cannot be read.
  std::string title() {
    return capture("DISPLAY=" + display_name + " " + xdotool + " getwindowname " + std::to_string(window)).value_or("");
  }

  // A screenshot of the window at the window's size; none when it fails or comes out in another
  // size. shot() takes `window`.
  std::optional<std::string> shot_of(unsigned long w) {
    auto s = screenshot(w);
    if (!s || s->size() != size_t{kWidth} * kHeight * 3) return std::nullopt;
    return s;
  }
  std::optional<std::string> shot() { return shot_of(window); }

  // Screenshots until one satisfies `ready`, for at most `limit`: that one, or none. The last
  // screenshot taken is kept in `last_shot`.
  std::optional<std::string> shot_when(std::chrono::milliseconds limit,
                                       const std::function<bool(const std::string&)>& ready) {
    std::optional<std::string> found;
    until(
        limit,
        [&] {
          std::optional<std::string> s = shot();
          if (!s) return false;
          last_shot = std::move(s);
          if (!ready(*last_shot)) return false;
          found = last_shot;
          return true;
        },
        100ms);
    return found;
  }
  bool screen_within(std::chrono::milliseconds limit, const std::function<bool(const std::string&)>& ready) {
    return shot_when(limit, ready).has_value();
  }

  // The last screenshot as a PPM file in gui-screenshots/ of the working directory (the build
  // directory under ctest), where it outlives the test's folder; its path, for a failure message.
  std::string keep_last_shot(const std::string& name) const {
    if (!last_shot) return "(no screenshot)";
    const std::filesystem::path folder = std::filesystem::current_path() / "gui-screenshots";
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = folder / (name + ".ppm");
    test::write_file(file, "P6\n" + std::to_string(kWidth) + " " + std::to_string(kHeight) + "\n255\n" + *last_shot);
    return file.string();
  }

  // The window as a PNG in gui-screenshots/ of the working directory, for a look.
  void keep_png(const std::string& name) {
    const std::filesystem::path folder = std::filesystem::current_path() / "gui-screenshots";
    std::filesystem::create_directories(folder);
    capture("DISPLAY=" + display_name + " " + import + " -window " + std::to_string(window) + " " +
            (folder / name).string() + " 2>/dev/null");
  }

  Xlib x;
  test::XvfbServer server;
  std::string display_name;
  Display* display = nullptr;
  std::string xdotool;
  std::string import;
  Child app;
  Child second;  // a second instance, for the tests that start one
  Child compositor;  // a nested Wayland compositor, for the tests that use one
  unsigned long window = 0;  // the program's window, once launch() found it
  std::optional<std::string> last_shot;  // see shot_when
};


}  // namespace tavrin::gui_test
