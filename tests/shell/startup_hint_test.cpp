/*
 * Checks the advice given when the program cannot open its window. window_layer_fault works out
 * from the forced window system and the display variables what is missing, and startup_hint turns
 * such a fault into one sentence, German or English. read_startup_hint_env and
 * startup_language_is_english supply the inputs from the process environment and the settings
 * file. The tests for those two change real environment variables, which the whole test program
 * shares, so they save the old values first and put them back at the end.
 */
#include "shell/startup_hint.h"

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace tavrin {
namespace {

// Leaves wayland_socket unset; the cases that need it build their own environment.
StartupHintEnv hint_env(std::optional<std::string> display, std::optional<std::string> wayland_display = {},
                        std::optional<std::string> driver_override = {}) {
  StartupHintEnv env;
  env.window.display = std::move(display);
  env.window.wayland_display = std::move(wayland_display);
  env.driver_override = std::move(driver_override);
  return env;
}

TEST(WindowLayerFault, NamesWhatTheChosenSystemLacks) {
  struct Case {
    const char* name;
    std::optional<WindowSystem> forced;
    StartupHintEnv env;
    StartupFault want;
  };
  StartupHintEnv socket_only;
  socket_only.window.wayland_socket = "5";
  // A forced system decides first, whatever the variables say. Without one, a Wayland display or
  // socket comes before DISPLAY: ":0" together with "wayland-0" gives NoCompositor, ":7" alone
  // gives NoX11Server. Empty values count as unset, so two empty strings still end in NoDisplay.
  const Case cases[] = {
      {"nothing set", std::nullopt, hint_env(std::nullopt), StartupFault::NoDisplay},
      {"only empty values", std::nullopt, hint_env("", ""), StartupFault::NoDisplay},
      {"Wayland forced without a compositor", WindowSystem::Wayland, hint_env(std::nullopt), StartupFault::NoCompositor},
      {"Wayland forced beside an X display", WindowSystem::Wayland, hint_env(":0"), StartupFault::NoCompositor},
      {"the session's Wayland display", std::nullopt, hint_env(":0", "wayland-0"), StartupFault::NoCompositor},
      {"a Wayland socket", std::nullopt, socket_only, StartupFault::NoCompositor},
      {"the session's X display", std::nullopt, hint_env(":7"), StartupFault::NoX11Server},
      {"X11 forced without DISPLAY", WindowSystem::X11, hint_env(std::nullopt, "wayland-0"), StartupFault::NoX11Server},
  };
  for (const Case& c : cases) EXPECT_EQ(window_layer_fault(c.forced, c.env.window), c.want) << c.name;
}

// Each fault's sentence names the variable to unset or the package to install, in both
// languages, and a fault without advice adds nothing.
TEST(StartupHint, EachFaultNamesWhatToDoInBothLanguages) {
  struct Case {
    const char* name;
    StartupFault fault;
    std::optional<WindowSystem> forced;
    StartupHintEnv env;
    const char* german;
    const char* english;
  };
  StartupHintEnv socket_only;
  socket_only.window.wayland_socket = "5";
  // One fault can have several sentences, and the cause picks among them. For NoCompositor a
  // forced system is blamed before the session's variables: with TAVRIN_DISPLAY=wayland the hint
  // names that variable even though "wayland-0" is set. Otherwise it quotes the value of
  // WAYLAND_DISPLAY, or names WAYLAND_SOCKET without its value. An empty DISPLAY reads as not set,
  // and a driver override adds the advice to unset it.
  const Case cases[] = {
      {"no display", StartupFault::NoDisplay, std::nullopt, hint_env(std::nullopt),
       "tavrin findet keine Anzeige: Starte es in einer grafischen Sitzung oder setze DISPLAY (X11) oder "
       "WAYLAND_DISPLAY (Wayland).",
       "tavrin finds no display: start it in a graphical session or set DISPLAY (X11) or WAYLAND_DISPLAY (Wayland)."},
      {"Wayland forced", StartupFault::NoCompositor, WindowSystem::Wayland, hint_env(":0", "wayland-0"),
       "TAVRIN_DISPLAY=wayland verlangt Wayland, aber kein Wayland-Compositor antwortet: Entferne die Variable (unset "
       "TAVRIN_DISPLAY), damit tavrin die Anzeige der Sitzung nimmt, oder starte es in einer Wayland-Sitzung.",
       "TAVRIN_DISPLAY=wayland asks for Wayland, but no Wayland compositor answers: remove the variable (unset "
       "TAVRIN_DISPLAY) so that tavrin takes the session's display, or start it in a Wayland session."},
      {"the session's compositor", StartupFault::NoCompositor, std::nullopt, hint_env(":0", "wayland-1"),
       "Der Wayland-Compositor 'wayland-1' (WAYLAND_DISPLAY) antwortet nicht: Starte tavrin in einer laufenden "
       "Wayland-Sitzung oder entferne die Variable (unset WAYLAND_DISPLAY), damit es X11 nimmt.",
       "The Wayland compositor 'wayland-1' (WAYLAND_DISPLAY) does not answer: start tavrin in a running Wayland "
       "session or remove the variable (unset WAYLAND_DISPLAY) so that it takes X11."},
      {"a socket's compositor", StartupFault::NoCompositor, std::nullopt, socket_only,
       "Der Wayland-Compositor von WAYLAND_SOCKET antwortet nicht: Starte tavrin in einer laufenden Wayland-Sitzung "
       "oder entferne die Variable (unset WAYLAND_SOCKET), damit es X11 nimmt.",
       "The Wayland compositor of WAYLAND_SOCKET does not answer: start tavrin in a running Wayland session or remove "
       "the variable (unset WAYLAND_SOCKET) so that it takes X11."},
      {"X11 forced without DISPLAY", StartupFault::NoX11Server, WindowSystem::X11, hint_env(""),
       "TAVRIN_DISPLAY=x11 verlangt X11, aber DISPLAY ist nicht gesetzt: Entferne die Variable (unset TAVRIN_DISPLAY) "
       "oder starte tavrin in einer X11-Sitzung.",
       "TAVRIN_DISPLAY=x11 asks for X11, but DISPLAY is not set: remove the variable (unset TAVRIN_DISPLAY) or start "
       "tavrin in an X11 session."},
      {"a dead X display", StartupFault::NoX11Server, std::nullopt, hint_env(":9"),
       "Die X11-Anzeige ':9' (DISPLAY) antwortet nicht: Starte tavrin in einer laufenden grafischen Sitzung oder setze "
       "DISPLAY auf eine laufende Anzeige.",
       "The X11 display ':9' (DISPLAY) does not answer: start tavrin in a running graphical session or set DISPLAY to "
       "a running display."},
      {"no EGL driver", StartupFault::NoGraphicsDriver, std::nullopt, hint_env(":0"),
       "Kein EGL-Treiber funktioniert: Installiere Mesas Treiber (sudo apt install libegl-mesa0 libgl1-mesa-dri); "
       "eine Grafikkarte braucht tavrin nicht, Mesa zeichnet auch in Software.",
       "No EGL driver works: install Mesa's drivers (sudo apt install libegl-mesa0 libgl1-mesa-dri); tavrin needs no "
       "graphics card, Mesa also draws in software."},
      {"a redirected driver search", StartupFault::NoGraphicsDriver, std::nullopt,
       hint_env(":0", std::nullopt, "__EGL_VENDOR_LIBRARY_FILENAMES"),
       "Kein EGL-Treiber funktioniert, und __EGL_VENDOR_LIBRARY_FILENAMES lenkt die Treibersuche um: Entferne die "
       "Variable (unset __EGL_VENDOR_LIBRARY_FILENAMES) oder installiere Mesas Treiber (sudo apt install "
       "libegl-mesa0 libgl1-mesa-dri).",
       "No EGL driver works, and __EGL_VENDOR_LIBRARY_FILENAMES redirects the driver search: remove the variable "
       "(unset __EGL_VENDOR_LIBRARY_FILENAMES) or install Mesa's drivers (sudo apt install libegl-mesa0 "
       "libgl1-mesa-dri)."},
  };
  // The sentences are compared in full, so a change of wording has to be made here as well, in
  // both languages.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(startup_hint(c.fault, c.forced, c.env, false), c.german);
    EXPECT_EQ(startup_hint(c.fault, c.forced, c.env, true), c.english);
  }
  // The environment has no display at all, which shows that the fault passed in decides and the
  // hint does not search for one itself.
  EXPECT_EQ(startup_hint(StartupFault::None, std::nullopt, hint_env(std::nullopt), true), std::nullopt);
}

TEST(StartupHint, DriverOverrideIsTheFirstSetVariable) {
  const char* names[] = {"LIBGL_DRIVERS_PATH", "__EGL_VENDOR_LIBRARY_FILENAMES", "__EGL_VENDOR_LIBRARY_DIRS",
                         "MESA_LOADER_DRIVER_OVERRIDE", "GALLIUM_DRIVER"};
  // Kept as optionals because a variable that was unset must be removed again at the end, not
  // restored as an empty string.
  std::vector<std::optional<std::string>> saved;
  for (const char* n : names) {
    const char* v = std::getenv(n);
    // Copied into a string before the variable is unset, since the pointer from getenv may not
    // outlive that change.
    saved.push_back(v ? std::optional<std::string>(v) : std::nullopt);
    ::unsetenv(n);
  }
  // With the listed variables cleared there is no override. A value inherited from the developer's
  // shell would otherwise decide this check.
  EXPECT_EQ(read_startup_hint_env({}).driver_override, std::nullopt);
  ::setenv("GALLIUM_DRIVER", "nothing", 1);
  ::setenv("LIBGL_DRIVERS_PATH", "", 1);  // empty: the default search
  // An empty LIBGL_DRIVERS_PATH is passed over and does not end the search, so GALLIUM_DRIVER is
  // still found.
  EXPECT_EQ(read_startup_hint_env({}).driver_override, "GALLIUM_DRIVER");
  ::setenv("__EGL_VENDOR_LIBRARY_FILENAMES", "/nonexistent", 1);
  // Both variables are set now, and the vendor file list takes precedence over GALLIUM_DRIVER. The
  // result is the variable's name, not its value, because the hint tells the user what to unset.
  EXPECT_EQ(read_startup_hint_env({}).driver_override, "__EGL_VENDOR_LIBRARY_FILENAMES");
  // Reached even after a failed check, because EXPECT_EQ does not leave the test as an ASSERT
  // would.
  for (size_t i = 0; i < std::size(names); ++i) {
    if (saved[i]) ::setenv(names[i], saved[i]->c_str(), 1);
    else ::unsetenv(names[i]);
  }
}

// The settings' language wins over the environment's, as at the start of the interface; an
// unreadable or silent settings file leaves the environment's.
TEST(StartupLanguage, SettingsFirstThenEnvironment) {
  // The locale variables beside LANG are in the list because they would take precedence over it
  // and hide the value each case sets.
  const char* vars[] = {"XDG_CONFIG_HOME", "LC_ALL", "LC_MESSAGES", "LANG", "LANGUAGE"};
  std::vector<std::optional<std::string>> saved;
  for (const char* n : vars) {
    const char* v = std::getenv(n);
    saved.push_back(v ? std::optional<std::string>(v) : std::nullopt);
  }
  // Serves as the configuration folder, so the user's own ui.json has no influence on the result.
  test::TempDir dir;
  ::setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
  ::unsetenv("LC_ALL");
  ::unsetenv("LC_MESSAGES");
  ::unsetenv("LANGUAGE");
  std::filesystem::create_directories(dir / "tavrin");
  struct Case {
    const char* settings;  // none: no ui.json
    const char* lang;
    bool english;
  };
  // Only "English" and "German" settle the language. A null, an unknown name such as "Klingon" or
  // a file that does not parse falls back to LANG: "Klingon" with de_DE gives German, "not json"
  // with en_US gives English.
  const Case cases[] = {
      {nullptr, "de_DE.UTF-8", false},
      {nullptr, "en_GB.UTF-8", true},
      {R"({"language":"English"})", "de_DE.UTF-8", true},
      {R"({"language":"German"})", "en_US.UTF-8", false},
      {R"({"language":null})", "de_DE.UTF-8", false},
      {R"({"language":"Klingon","paper_theme":"sepia"})", "de_DE.UTF-8", false},
      {"not json", "en_US.UTF-8", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings ? c.settings : "no settings");
    // The previous case may have left its file, which would turn a case without settings into one
    // with them. Removing a file that does not exist is no error.
    std::filesystem::remove(dir / "tavrin" / "ui.json");
    if (c.settings) test::write_file(dir / "tavrin" / "ui.json", c.settings);
    ::setenv("LANG", c.lang, 1);
    // Started just before the call, so the captured text is what reading the language printed. It
    // must be empty even for the broken file.
    testing::internal::CaptureStderr();
    EXPECT_EQ(startup_language_is_english(), c.english);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "the settings are reported once, by the start";
  }
  // Runs before the temporary folder is deleted at the end of the scope, so XDG_CONFIG_HOME does
  // not go on pointing at a removed path.
  for (size_t i = 0; i < std::size(vars); ++i) {
    if (saved[i]) ::setenv(vars[i], saved[i]->c_str(), 1);
    else ::unsetenv(vars[i]);
  }
}

}  // namespace
}  // namespace tavrin
