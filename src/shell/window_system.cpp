/*
 * Turns the process environment into a window-system decision. read_window_system_env takes the
 * snapshot, choose_window_system derives from it a forced system and its announcement, and
 * resolve_window_system settles on one system from a forced value and a snapshot. Apart from the
 * reading, the functions work only on the values handed to them.
 */
#include "shell/window_system.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "base/text.h"

namespace tavrin {
namespace {

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    // Only A to Z change, so the bytes of multi-byte UTF-8 characters pass through and the result
    // does not depend on the locale.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool set_and_not_empty(const std::optional<std::string>& v) { return v.has_value() && !v->empty(); }

std::optional<std::string> env_value(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr) return std::nullopt;
  return std::string(v);
}

std::optional<std::string> read_whole_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return text;
}

constexpr const char* kWaylandLine = "[Anzeige] Verwende Wayland (TAVRIN_DISPLAY=wayland)\n";
constexpr const char* kX11Line =
    "[Anzeige] Verwende X11 (unter WSL Standard; übersteuerbar mit TAVRIN_DISPLAY=wayland)\n";

}  // namespace

bool runs_under_wsl(const WindowSystemEnv& env) {
  if (env.wsl_distro_name || env.wsl_interop) return true;
  if (!env.osrelease || !is_valid_utf8(*env.osrelease)) return false;
  return ascii_lower(*env.osrelease).find("microsoft") != std::string::npos;
}

WindowSystemChoice choose_window_system(const WindowSystemEnv& env) {
  const bool wsl = runs_under_wsl(env);
  std::optional<WindowSystem> choice;
  // The WSL default is set first so that a recognised word below can replace it, while an unknown
  // word such as "auto" leaves it standing.
  if (wsl && set_and_not_empty(env.display)) choice = WindowSystem::X11;
  if (env.tavrin_display && is_valid_utf8(*env.tavrin_display)) {
    const std::string word = ascii_lower(trim_unicode_space(*env.tavrin_display));
    if (word == "wayland") choice = WindowSystem::Wayland;
    if (word == "x11") choice = WindowSystem::X11;
  }
  WindowSystemChoice out;
  out.forced = choice;
  if (choice == WindowSystem::Wayland) out.announcement = kWaylandLine;
  if (choice == WindowSystem::X11) out.announcement = kX11Line;
  return out;
}

Result<WindowSystem, std::string> resolve_window_system(std::optional<WindowSystem> forced,
                                                        const WindowSystemEnv& env) {
  // A forced system is returned as it is, without checking that its display variable is set.
  if (forced) return *forced;
  // Wayland is tested first, so with both WAYLAND_DISPLAY and DISPLAY set the result is Wayland.
  if (set_and_not_empty(env.wayland_display) || set_and_not_empty(env.wayland_socket)) {
    return WindowSystem::Wayland;
  }
  if (set_and_not_empty(env.display)) return WindowSystem::X11;
  return make_error(std::string("neither WAYLAND_DISPLAY nor WAYLAND_SOCKET nor DISPLAY is set."));
}

WindowSystemEnv read_window_system_env() {
  WindowSystemEnv env;
  env.tavrin_display = env_value("TAVRIN_DISPLAY");
  env.wsl_distro_name = std::getenv("WSL_DISTRO_NAME") != nullptr;
  env.wsl_interop = std::getenv("WSL_INTEROP") != nullptr;
  env.display = env_value("DISPLAY");
  // The kernel's text ends in a newline, which does no harm to the substring search in
  // runs_under_wsl.
  env.osrelease = read_whole_file("/proc/sys/kernel/osrelease");
  env.wayland_display = env_value("WAYLAND_DISPLAY");
  env.wayland_socket = env_value("WAYLAND_SOCKET");
  return env;
}

}  // namespace tavrin
