// The GPU instance, its adapters and the device, over EGL and OpenGL ES 3.0.
//
// An instance is one EGL display on one platform: the window system's (X11 or Wayland) or
// Mesa's surfaceless platform, which needs no display and serves the headless tests. An adapter
// is the driver behind that display with one GLES 3 context; its name is the driver's renderer
// string and its back end "Gl". The device is that context made current with the default limits.
// GL has one implicit queue: buffer writes take effect in command order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/result.h"
#include "gpu/gl.h"
#include "render/gpu_config.h"

namespace tavrin::gpu {

enum class Platform : uint8_t { Surfaceless, X11, Wayland };

class Instance {
 public:
  Instance() = default;
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;
  Instance(Instance&& o) noexcept;
  Instance& operator=(Instance&& o) noexcept;
  ~Instance();

  Platform platform = Platform::Surfaceless;
  void* native_display = nullptr;  // Display* or wl_display*; null for surfaceless
  EGLDisplay display = EGL_NO_DISPLAY;
  bool no_config_context = false;  // EGL_KHR_no_config_context: one context fits every config
  bool present_opaque = false;     // EGL_EXT_present_opaque
};

// Opens and initialises the EGL display of a platform. EGL hands out one display per native
// display, so two instances on the same one share it: keep one instance per native display. Fails with the layer's text when the
// platform is not offered (for example no EGL_MESA_platform_surfaceless) or EGL cannot start.
Result<Instance, std::string> create_instance(Platform platform, void* native_display);

class Adapter {
 public:
  Adapter() = default;
  Adapter(const Adapter&) = delete;
  Adapter& operator=(const Adapter&) = delete;
  Adapter(Adapter&& o) noexcept;
  Adapter& operator=(Adapter&& o) noexcept;
  ~Adapter();

  AdapterInfo info;
  EGLDisplay display = EGL_NO_DISPLAY;
  EGLContext context = EGL_NO_CONTEXT;
  EGLConfig context_config = nullptr;  // null with a config-less context
  GlReportedLimits reported;
  std::vector<uint32_t> render_sample_counts;  // offered for RGBA8 render targets
  std::vector<EGLConfig> window_configs;       // 8-bit RGB(A) window configs, alpha first
  EGLint min_swap_interval = 1;
  EGLint max_swap_interval = 1;
};

// The adapters of an instance in the layer's order (one per EGL display: the driver Mesa loads,
// which is itself the software renderer when no hardware driver can be used). Empty when no
// GLES 3 context can be made.
std::vector<Adapter> enumerate_adapters(const Instance& instance);

struct Device {
  std::string label;
  EGLDisplay display = EGL_NO_DISPLAY;
  EGLContext context = EGL_NO_CONTEXT;  // the adapter's; the adapter owns it
  GpuLimits limits;
};

// Checks the limits and makes the context current without a surface.
Result<Device, std::string> request_device(const Adapter& adapter, const std::string& label);

// The last GL error as text, or empty; clears the error flag.
std::string take_gl_error();

}  // namespace tavrin::gpu
