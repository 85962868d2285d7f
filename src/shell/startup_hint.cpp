/*
 * Chooses the advice shown after a failed start, matching the fault to the environment that led to
 * it. The window layer's fault comes from resolving the window system again, and the environment
 * snapshot supplies the variable or display named in the text. The language is determined
 * separately and passed in, so the advice is translated by an explicit flag.
 */
#include "shell/startup_hint.h"

#include <cstdio>
#include <cstdlib>

#include "i18n/i18n.h"
#include "settings/ui_settings.h"
#include "storage/paths.h"

namespace tavrin {
namespace {

bool set_and_not_empty(const std::optional<std::string>& v) { return v && !v->empty(); }

// The command that brings Mesa's EGL driver and its software renderer.
constexpr const char* kDriverPackages = "sudo apt install libegl-mesa0 libgl1-mesa-dri";

std::string hint(bool english, std::string_view german, std::initializer_list<NamedArg> args = {}) {
  return format_named(tr(english, german), args);
}

}  // namespace

StartupHintEnv read_startup_hint_env(const WindowSystemEnv& window) {
  StartupHintEnv env{window, std::nullopt};
  // The order decides which variable is named: with both LIBGL_DRIVERS_PATH and GALLIUM_DRIVER
  // set, the hint mentions only LIBGL_DRIVERS_PATH. A variable set to an empty value is skipped.
  for (const char* name : {"LIBGL_DRIVERS_PATH", "__EGL_VENDOR_LIBRARY_FILENAMES", "__EGL_VENDOR_LIBRARY_DIRS",
                           "MESA_LOADER_DRIVER_OVERRIDE", "GALLIUM_DRIVER"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') {
      env.driver_override = name;
      break;
    }
  }
  return env;
}

// Tells only which system was to be used, not whether it answers, so the result has a meaning only
// once the window layer has failed.
StartupFault window_layer_fault(std::optional<WindowSystem> forced, const WindowSystemEnv& env) {
  const auto system = resolve_window_system(forced, env);
  if (!system) return StartupFault::NoDisplay;
  return *system == WindowSystem::Wayland ? StartupFault::NoCompositor : StartupFault::NoX11Server;
}

std::optional<std::string> startup_hint(StartupFault fault, std::optional<WindowSystem> forced,
                                        const StartupHintEnv& env, bool english) {
  const WindowSystemEnv& w = env.window;
  switch (fault) {
    case StartupFault::None: return std::nullopt;
    case StartupFault::NoDisplay:
      return hint(english,
                  "tavrin findet keine Anzeige: Starte es in einer grafischen Sitzung oder setze DISPLAY (X11) "
                  "oder WAYLAND_DISPLAY (Wayland).");
    case StartupFault::NoCompositor:
      // A forced system is checked first, since then TAVRIN_DISPLAY is the variable to remove,
      // even when WAYLAND_DISPLAY is set too. An empty `forced` compares unequal and falls
      // through.
      if (forced == WindowSystem::Wayland) {
        return hint(english,
                    "TAVRIN_DISPLAY=wayland verlangt Wayland, aber kein Wayland-Compositor antwortet: Entferne die "
                    "Variable (unset TAVRIN_DISPLAY), damit tavrin die Anzeige der Sitzung nimmt, oder starte es in "
                    "einer Wayland-Sitzung.");
      }
      if (set_and_not_empty(w.wayland_display)) {
        return hint(english,
                    "Der Wayland-Compositor '{name}' (WAYLAND_DISPLAY) antwortet nicht: Starte tavrin in einer "
                    "laufenden Wayland-Sitzung oder entferne die Variable (unset WAYLAND_DISPLAY), damit es X11 nimmt.",
                    {{"name", *w.wayland_display}});
      }
      return hint(english,
                  "Der Wayland-Compositor von WAYLAND_SOCKET antwortet nicht: Starte tavrin in einer laufenden "
                  "Wayland-Sitzung oder entferne die Variable (unset WAYLAND_SOCKET), damit es X11 nimmt.");
    case StartupFault::NoX11Server:
      // This check also guards the dereference of `w.display` further down, which needs a value.
      if (!set_and_not_empty(w.display)) {
        return hint(english,
                    "TAVRIN_DISPLAY=x11 verlangt X11, aber DISPLAY ist nicht gesetzt: Entferne die Variable (unset "
                    "TAVRIN_DISPLAY) oder starte tavrin in einer X11-Sitzung.");
      }
      return hint(english,
                  "Die X11-Anzeige '{display}' (DISPLAY) antwortet nicht: Starte tavrin in einer laufenden grafischen "
                  "Sitzung oder setze DISPLAY auf eine laufende Anzeige.",
                  {{"display", *w.display}});
    case StartupFault::NoGraphicsDriver:
      if (env.driver_override) {
        return hint(english,
                    "Kein EGL-Treiber funktioniert, und {variable} lenkt die Treibersuche um: Entferne die Variable "
                    "(unset {variable}) oder installiere Mesas Treiber ({command}).",
                    {{"variable", *env.driver_override}, {"command", kDriverPackages}});
      }
      return hint(english,
                  "Kein EGL-Treiber funktioniert: Installiere Mesas Treiber ({command}); eine Grafikkarte braucht "
                  "tavrin nicht, Mesa zeichnet auch in Software.",
                  {{"command", kDriverPackages}});
  }
  // Every enumerator returns inside the switch; this line covers a value outside the enumeration.
  return std::nullopt;
}

bool startup_language_is_english() {
  if (const auto dir = config_dir()) {
    // The settings reader gets a stream to /dev/null, so what it writes there does not appear
    // beside the start-up error. If that stream cannot be opened, the settings are not read at
    // all.
    if (std::FILE* quiet = std::fopen("/dev/null", "w")) {
      const UiSettings settings = read_ui_settings(*dir / "ui.json", quiet);
      std::fclose(quiet);
      // A language chosen in the settings wins; without one, or without a configuration folder,
      // the result of ui_language_is_english() decides.
      if (settings.language) return *settings.language == Language::English;
    }
  }
  return ui_language_is_english();
}

}  // namespace tavrin
