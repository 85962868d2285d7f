// The one sentence a failed start adds before its "Error: ..." line: what is missing and what
// the person can do (which variable to unset, which package to install), in the interface
// language. The choice is a pure function of the fault and the environment it names.
#pragma once

#include <optional>
#include <string>

#include "shell/app_error.h"
#include "shell/window_system.h"

namespace tavrin {

// What the hints read besides the window-system variables.
struct StartupHintEnv {
  WindowSystemEnv window;
  // The first set and non-empty variable that moves the GL layer's driver search away from the
  // installed drivers (LIBGL_DRIVERS_PATH, __EGL_VENDOR_LIBRARY_FILENAMES,
  // __EGL_VENDOR_LIBRARY_DIRS, MESA_LOADER_DRIVER_OVERRIDE, GALLIUM_DRIVER), by name.
  std::optional<std::string> driver_override;
};

StartupHintEnv read_startup_hint_env(const WindowSystemEnv& window);

// The fault of a window layer that could not be opened: no display named when the layer has
// nothing to choose, else the missing compositor or X server of the system it chose.
StartupFault window_layer_fault(std::optional<WindowSystem> forced, const WindowSystemEnv& env);

// The sentence for a fault, without a line break, in English when `english` is set; none for
// StartupFault::None.
std::optional<std::string> startup_hint(StartupFault fault, std::optional<WindowSystem> forced,
                                        const StartupHintEnv& env, bool english);

// The interface language as the start chooses it: the settings' choice in ui.json of the
// configuration folder, else the environment's. Reads the settings without reporting on them
// (the start reports once).
bool startup_language_is_english();

}  // namespace tavrin
