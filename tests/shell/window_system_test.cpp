#include "shell/window_system.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

constexpr const char* kWayland = "[Anzeige] Verwende Wayland (TAVRIN_DISPLAY=wayland)\n";
constexpr const char* kX11 = "[Anzeige] Verwende X11 (unter WSL Standard; übersteuerbar mit TAVRIN_DISPLAY=wayland)\n";

WindowSystemEnv wsl_env() {
  WindowSystemEnv env;
  env.wsl_distro_name = true;
  env.display = ":0";
  return env;
}

TEST(WindowSystemChoice, Table) {
  struct Case {
    const char* name;
    WindowSystemEnv env;
    std::optional<WindowSystem> want;
    const char* line;
  };
  auto with_display = [](WindowSystemEnv env, std::optional<std::string> v) {
    env.tavrin_display = std::move(v);
    return env;
  };
  WindowSystemEnv plain;
  plain.display = ":0";
  plain.osrelease = "6.1.0-13-amd64\n";
  WindowSystemEnv wsl_no_display = wsl_env();
  wsl_no_display.display.reset();
  WindowSystemEnv wsl_empty_display = wsl_env();
  wsl_empty_display.display = "";
  WindowSystemEnv wsl_empty_name;
  wsl_empty_name.wsl_distro_name = true;  // present, its value empty
  wsl_empty_name.display = ":0";
  WindowSystemEnv interop;
  interop.wsl_interop = true;
  interop.display = ":0";
  WindowSystemEnv kernel;
  kernel.osrelease = "5.15.133.1-Microsoft-standard-WSL2\n";
  kernel.display = ":0";
  WindowSystemEnv kernel_bad_utf8 = kernel;
  kernel_bad_utf8.osrelease = "5.15-microsoft-\xff\n";

  const Case cases[] = {
      {"unset outside WSL", plain, std::nullopt, ""},
      {"Wayland with capital and spaces", with_display(plain, "  Wayland \t"), WindowSystem::Wayland, kWayland},
      {"X11 in capitals outside WSL", with_display(plain, "X11"), WindowSystem::X11, kX11},
      {"unicode spaces are trimmed", with_display(plain, "\u3000x11\u00a0"), WindowSystem::X11, kX11},
      {"other word outside WSL", with_display(plain, "mir"), std::nullopt, ""},
      {"empty value outside WSL", with_display(plain, ""), std::nullopt, ""},
      {"not UTF-8 counts as unset", with_display(plain, "wayland\xff"), std::nullopt, ""},
      {"inner space is kept", with_display(plain, "way land"), std::nullopt, ""},
      {"WSL default", wsl_env(), WindowSystem::X11, kX11},
      {"WSL with wayland", with_display(wsl_env(), "wayland"), WindowSystem::Wayland, kWayland},
      {"WSL with other word", with_display(wsl_env(), "gtk"), WindowSystem::X11, kX11},
      {"WSL with non-UTF-8 value", with_display(wsl_env(), "\xc3"), WindowSystem::X11, kX11},
      {"WSL without DISPLAY", wsl_no_display, std::nullopt, ""},
      {"WSL with empty DISPLAY", wsl_empty_display, std::nullopt, ""},
      {"WSL without DISPLAY, forced x11", with_display(wsl_no_display, "x11"), WindowSystem::X11, kX11},
      {"empty WSL_DISTRO_NAME", wsl_empty_name, WindowSystem::X11, kX11},
      {"WSL_INTEROP", interop, WindowSystem::X11, kX11},
      {"Microsoft in the kernel release", kernel, WindowSystem::X11, kX11},
      {"kernel release not UTF-8", kernel_bad_utf8, std::nullopt, ""},
  };
  for (const Case& c : cases) {
    const WindowSystemChoice got = choose_window_system(c.env);
    EXPECT_EQ(got.forced, c.want) << c.name;
    EXPECT_EQ(got.announcement, c.line) << c.name;
  }
}

TEST(WindowSystemChoice, WslDetection) {
  WindowSystemEnv env;
  EXPECT_FALSE(runs_under_wsl(env));  // no osrelease file
  env.osrelease = "";
  EXPECT_FALSE(runs_under_wsl(env));
  env.osrelease = "4.4.0-19041-MICROSOFT";
  EXPECT_TRUE(runs_under_wsl(env));
  env.osrelease = "6.1.0-micro-soft";
  EXPECT_FALSE(runs_under_wsl(env));
}

TEST(WindowSystemChoice, LayerChoosesWhenNothingIsForced) {
  struct Case {
    const char* name;
    std::optional<std::string> wayland_display, wayland_socket, display;
    std::optional<WindowSystem> forced;
    std::optional<WindowSystem> want;
  };
  const Case cases[] = {
      {"wayland display", "wayland-0", std::nullopt, ":0", std::nullopt, WindowSystem::Wayland},
      {"wayland socket", std::nullopt, "5", std::nullopt, std::nullopt, WindowSystem::Wayland},
      {"empty wayland falls to X11", "", "", ":1", std::nullopt, WindowSystem::X11},
      {"forced wins", "wayland-0", std::nullopt, ":0", WindowSystem::X11, WindowSystem::X11},
      {"forced without any display", std::nullopt, std::nullopt, std::nullopt, WindowSystem::Wayland,
       WindowSystem::Wayland},
      {"nothing", std::nullopt, std::nullopt, "", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    WindowSystemEnv env;
    env.wayland_display = c.wayland_display;
    env.wayland_socket = c.wayland_socket;
    env.display = c.display;
    auto got = resolve_window_system(c.forced, env);
    if (c.want) {
      ASSERT_TRUE(got) << c.name;
      EXPECT_EQ(*got, *c.want) << c.name;
    } else {
      ASSERT_FALSE(got) << c.name;
      EXPECT_EQ(got.error(), "neither WAYLAND_DISPLAY nor WAYLAND_SOCKET nor DISPLAY is set.");
    }
  }
}

}  // namespace
}  // namespace tavrin
