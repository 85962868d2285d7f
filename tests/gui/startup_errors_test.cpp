// Starts that cannot succeed, as a person meets them: no display, Wayland asked for where no
// compositor runs, and an EGL that finds no driver. Each ends with status 1, its "Error: ..."
// line last, and before it one sentence in the interface language (the settings' choice, else
// the locale's) that names what is missing and what to do.
#include "gui/harness.h"

namespace tavrin {
namespace {

using namespace gui_test;
using namespace std::chrono_literals;

struct Ending {
  int status = -1;
  std::string hint;   // the line before the last
  std::string error;  // the last line
  std::string out;
};

// Runs the program to its end and splits its standard error.
template <class Fixture>
Ending run_to_end(Fixture& f, const std::map<std::string, std::string>& env, const std::string& tag) {
  Child app = spawn(f.program, env, f.out_file(tag), f.err_file(tag));
  EXPECT_GT(app.pid, 0);
  Ending e;
  if (!app.wait_for(30s)) {
    ADD_FAILURE() << "the program did not end; stderr: " << f.stderr_text(tag);
    return e;
  }
  if (WIFEXITED(*app.status)) e.status = WEXITSTATUS(*app.status);
  e.out = f.stdout_text(tag);
  std::string err = f.stderr_text(tag);
  if (!err.empty() && err.back() == '\n') err.pop_back();
  const size_t last = err.rfind('\n');
  e.error = last == std::string::npos ? err : err.substr(last + 1);
  if (last != std::string::npos) {
    const std::string before = err.substr(0, last);
    const size_t previous = before.rfind('\n');
    e.hint = previous == std::string::npos ? before : before.substr(previous + 1);
  }
  return e;
}

class StartupErrors : public Program {
 public:
  using Program::err_file;
  using Program::out_file;
  using Program::program;
  using Program::stderr_text;
  using Program::stdout_text;
};

class StartupErrorsOnXvfb : public ProgramOnXvfb {
 public:
  using ProgramOnXvfb::err_file;
  using ProgramOnXvfb::out_file;
  using ProgramOnXvfb::program;
  using ProgramOnXvfb::stderr_text;
  using ProgramOnXvfb::stdout_text;
};

// Without any display: the sentence follows the locale, and the settings' language wins over it.
TEST_F(StartupErrors, WithoutADisplayTheSentenceIsInTheInterfaceLanguage) {
  const std::string german =
      "tavrin findet keine Anzeige: Starte es in einer grafischen Sitzung oder setze DISPLAY (X11) oder "
      "WAYLAND_DISPLAY (Wayland).";
  const std::string english =
      "tavrin finds no display: start it in a graphical session or set DISPLAY (X11) or WAYLAND_DISPLAY (Wayland).";
  struct Case {
    const char* lang;
    const char* settings;  // none: no ui.json
    const std::string& want;
  };
  const Case cases[] = {
      {"de_DE.UTF-8", nullptr, german},
      {"C.UTF-8", nullptr, english},
      {"de_DE.UTF-8", R"({"language":"English"})", english},
      {"en_US.UTF-8", R"({"language":"German"})", german},
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.lang) + " " + (c.settings ? c.settings : "-"));
    std::filesystem::remove(settings_file());
    if (c.settings) write_settings(c.settings);
    auto env = base_env();
    env["LANG"] = c.lang;
    const Ending e = run_to_end(*this, env, std::to_string(round++));
    EXPECT_EQ(e.status, 1);
    EXPECT_EQ(e.hint, c.want);
    EXPECT_EQ(e.error, "Error: \"neither WAYLAND_DISPLAY nor WAYLAND_SOCKET nor DISPLAY is set.\"");
    EXPECT_EQ(e.out, "");
  }
}

// TAVRIN_DISPLAY=wayland in an X session without a compositor: the sentence says which variable
// to unset; without it the same session starts (the window smoke tests show that).
TEST_F(StartupErrorsOnXvfb, WaylandAskedForWithoutACompositorNamesTheVariableToUnset) {
  const std::filesystem::path runtime = dir / "runtime";  // no compositor's socket in it
  std::filesystem::create_directories(runtime);
  std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
  auto env = base_env();
  env["DISPLAY"] = display_name;
  env["XDG_RUNTIME_DIR"] = runtime.string();
  env["TAVRIN_DISPLAY"] = "wayland";
  env["LANG"] = "de_DE.UTF-8";
  const Ending e = run_to_end(*this, env, "");
  EXPECT_EQ(e.status, 1);
  EXPECT_EQ(e.hint,
            "TAVRIN_DISPLAY=wayland verlangt Wayland, aber kein Wayland-Compositor antwortet: Entferne die Variable "
            "(unset TAVRIN_DISPLAY), damit tavrin die Anzeige der Sitzung nimmt, oder starte es in einer "
            "Wayland-Sitzung.");
  EXPECT_EQ(e.error.rfind("Error: \"the window system cannot be opened: ", 0), 0u) << e.error;
  EXPECT_EQ(stderr_text().rfind("[Anzeige] Verwende Wayland (TAVRIN_DISPLAY=wayland)\n", 0), 0u) << stderr_text();
}

// EGL that finds no driver, by the two ways a driver search is led astray: the sentence names
// the variable to unset and the packages to install, and the window it had opened is gone.
TEST_F(StartupErrorsOnXvfb, NoWorkingEglDriverNamesTheVariableAndThePackages) {
  const char* variables[] = {"__EGL_VENDOR_LIBRARY_FILENAMES", "LIBGL_DRIVERS_PATH"};
  int round = 0;
  for (const char* variable : variables) {
    SCOPED_TRACE(variable);
    auto env = base_env();
    env["DISPLAY"] = display_name;
    env[variable] = (dir / "no-drivers").string();
    const Ending e = run_to_end(*this, env, std::to_string(round++));
    EXPECT_EQ(e.status, 1);
    EXPECT_EQ(e.hint, std::string("No EGL driver works, and ") + variable +
                          " redirects the driver search: remove the variable (unset " + variable +
                          ") or install Mesa's drivers (sudo apt install libegl-mesa0 libgl1-mesa-dri).");
    EXPECT_EQ(e.error.rfind("Error: \"", 0), 0u) << e.error;
    EXPECT_EQ(e.out, "");
  }
}

}  // namespace
}  // namespace tavrin
