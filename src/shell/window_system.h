// Which window system the window layer is told to use: the user's TAVRIN_DISPLAY, X11 by
// default under WSL, or the layer's own choice. Pure functions over the environment and the
// kernel's release text, so every rule can be tested without a display.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/result.h"

namespace tavrin {

enum class WindowSystem : uint8_t { X11, Wayland };

// What the choice reads. An unset variable is none; a set one holds its bytes as they are.
struct WindowSystemEnv {
  std::optional<std::string> tavrin_display;  // TAVRIN_DISPLAY
  bool wsl_distro_name = false;               // WSL_DISTRO_NAME present (any value)
  bool wsl_interop = false;                   // WSL_INTEROP present (any value)
  std::optional<std::string> display;         // DISPLAY
  std::optional<std::string> osrelease;       // /proc/sys/kernel/osrelease; none when unreadable
  std::optional<std::string> wayland_display; // WAYLAND_DISPLAY (the layer's own choice)
  std::optional<std::string> wayland_socket;  // WAYLAND_SOCKET (the layer's own choice)
};

struct WindowSystemChoice {
  std::optional<WindowSystem> forced;  // none: the layer decides
  std::string announcement;            // the line for standard error with its "\n", or empty
};

// WSL_DISTRO_NAME or WSL_INTEROP present, or "microsoft" in the release text (valid UTF-8,
// ASCII letters lowered).
bool runs_under_wsl(const WindowSystemEnv& env);

// TAVRIN_DISPLAY trimmed of Unicode white space and lowered: "wayland" or "x11" force that
// system; any other value, or text that is not UTF-8, leaves the WSL default (X11 under WSL with
// a non-empty DISPLAY, otherwise none). A forced or WSL choice comes with its announcement.
WindowSystemChoice choose_window_system(const WindowSystemEnv& env);

// The layer's own choice when none is forced: Wayland when WAYLAND_DISPLAY or WAYLAND_SOCKET is
// set and not empty, else X11 when DISPLAY is, otherwise the error
// "neither WAYLAND_DISPLAY nor WAYLAND_SOCKET nor DISPLAY is set.".
Result<WindowSystem, std::string> resolve_window_system(std::optional<WindowSystem> forced,
                                                        const WindowSystemEnv& env);

// Reads the variables and /proc/sys/kernel/osrelease.
WindowSystemEnv read_window_system_env();

}  // namespace tavrin
