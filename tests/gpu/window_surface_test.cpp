// The window path of the GL layer on a real X11 window: an Xvfb server started by the test, a
// window made through Xlib (loaded at run time, so the test needs no X11 link), EGL's X11
// platform on it. Checks the resolve blit into the window's own buffer, which has no alpha
// channel on a 24-bit visual, and the single-sample pass with the window's own stencil.
#include <dlfcn.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "gpu/canvas_gpu.h"
#include "support/xvfb.h"

// Both tests draw one frame into a real window and check pixels of the window's framebuffer
// against colours worked out by hand. The fixture builds a chain in which each link needs the one
// before: display server, Xlib connection, window, EGL instance and surface, canvas; teardown
// undoes it from the far end. The first test goes through a four-sample target that is resolved
// into the window, the second draws into the window directly with pipelines of its own. Pixels are
// read after the pass has ended and before the frame is presented.
extern char** environ;

namespace tavrin::gpu {
namespace {

// The few Xlib calls the test needs.
struct Xlib {
  // Stays open once loaded, so the function pointers below remain valid through teardown.
  void* lib = nullptr;
  // Display pointers travel as void* and window ids as unsigned long, which matches Xlib's C
  // interface without its headers.
  void* (*open_display)(const char*) = nullptr;
  unsigned long (*default_root_window)(void*) = nullptr;
  unsigned long (*create_simple_window)(void*, unsigned long, int, int, unsigned, unsigned, unsigned,
                                        unsigned long, unsigned long) = nullptr;
  int (*map_window)(void*, unsigned long) = nullptr;
  int (*sync)(void*, int) = nullptr;
  int (*destroy_window)(void*, unsigned long) = nullptr;
  int (*close_display)(void*) = nullptr;

  bool load() {
    lib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!lib) return false;
    open_display = reinterpret_cast<decltype(open_display)>(dlsym(lib, "XOpenDisplay"));
    default_root_window = reinterpret_cast<decltype(default_root_window)>(dlsym(lib, "XDefaultRootWindow"));
    create_simple_window = reinterpret_cast<decltype(create_simple_window)>(dlsym(lib, "XCreateSimpleWindow"));
    map_window = reinterpret_cast<decltype(map_window)>(dlsym(lib, "XMapWindow"));
    sync = reinterpret_cast<decltype(sync)>(dlsym(lib, "XSync"));
    destroy_window = reinterpret_cast<decltype(destroy_window)>(dlsym(lib, "XDestroyWindow"));
    close_display = reinterpret_cast<decltype(close_display)>(dlsym(lib, "XCloseDisplay"));
    // The lookups above are not checked one by one; a single missing symbol leaves a null pointer
    // and makes the whole load fail here.
    return open_display && default_root_window && create_simple_window && map_window && sync && destroy_window &&
           close_display;
  }
};

// Looks in two fixed folders, not along PATH, and returns an empty string when neither holds an
// executable Xvfb.
std::string find_xvfb() {
  for (const char* dir : {"/usr/bin", "/usr/local/bin"}) {
    const std::string p = std::string(dir) + "/Xvfb";
    if (access(p.c_str(), X_OK) == 0) return p;
  }
  return {};
}

// The vertices in the tests spell out 48, 96 and 64, so they must change together with this size.
constexpr uint32_t kW = 96;
constexpr uint32_t kH = 64;

class WindowSurface : public ::testing::Test {
 protected:
  // Each failure returns at once; GoogleTest then skips the test body but still runs TearDown,
  // which must cope with a half-built fixture.
  void SetUp() override {
    const std::string xvfb = find_xvfb();
    if (xvfb.empty()) GTEST_FAIL() << "Xvfb is not installed";
    if (!x.load()) GTEST_FAIL() << "libX11 cannot be loaded";
    std::optional<test::XvfbServer> started = test::start_xvfb(xvfb, "320x240x24");
    if (!started) GTEST_FAIL() << "Xvfb did not start within 60 s";
    server = *started;
    display = x.open_display(server.display_name.c_str());
    if (display == nullptr) GTEST_FAIL() << "cannot connect to the Xvfb display " << server.display_name;
    window = x.create_simple_window(display, x.default_root_window(display), 0, 0, kW, kH, 0, 0, 0);
    x.map_window(display, window);
    // Xlib buffers requests, so this waits until the server has handled the creation and mapping
    // before EGL gets the window. The 0 keeps queued events.
    x.sync(display, 0);

    auto instance = create_instance(Platform::X11, display);
    if (!instance) GTEST_FAIL() << "EGL cannot use the X11 display: " << instance.error();
    // The window id is an integer carried in a pointer field, not an address to follow.
    auto surface = create_window_surface(*instance, NativeWindow{reinterpret_cast<void*>(window), nullptr});
    ASSERT_TRUE(surface) << surface.error();
    view = new_canvas_view(kW, kH);
    auto made = create_canvas_gpu(std::move(instance).value(), std::move(surface).value(), kW, kH, view);
    ASSERT_TRUE(made) << made.error().text;
    gpu.emplace(std::move(made).value());
  }

  // The canvas goes first, while the window and display its surface was made from still exist. The
  // connection closes before the server stops, because Xlib by default ends the process when a
  // connection breaks.
  void TearDown() override {
    gpu.reset();
    if (display) {
      x.destroy_window(display, window);
      x.close_display(display);
    }
    test::stop_xvfb(server);
  }

  // The window's back buffer, rows top to bottom.
  std::array<int, 3> window_pixel(uint32_t px, uint32_t py) {
    uint8_t rgba[4] = {};
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    // GL counts rows from the bottom, so row 10 from the top is read at 64 - 1 - 10 = 53. Alpha is
    // dropped, as the window may store none.
    glReadPixels(static_cast<GLint>(px), static_cast<GLint>(kH - 1 - py), 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return {rgba[0], rgba[1], rgba[2]};
  }

  Xlib x;
  test::XvfbServer server;
  void* display = nullptr;
  unsigned long window = 0;
  CanvasView view;
  std::optional<CanvasGpu> gpu;
};

TEST_F(WindowSurface, ResolvesTheMultisampledCanvasIntoTheWindow) {
  EXPECT_EQ(gpu->adapter.info.backend, "Gl");
  EXPECT_EQ(gpu->surface->kind, SurfaceKind::Window);
  EXPECT_EQ(gpu->surface_state.config.present_mode, PresentMode::Fifo);
  if (gpu->sample_count != 4) {
    // A software renderer draws with one sample; the resolve into a window is tested wherever
    // the driver offers four all the same.
    const std::vector<uint32_t>& offered = gpu->adapter.render_sample_counts;
    if (std::find(offered.begin(), offered.end(), 4u) == offered.end()) GTEST_SKIP() << "no 4-sample targets here";
    gpu->sample_count = 4;
    // Colour target, stencil and pipelines must all have the same sample count, so all three are
    // replaced along with sample_count.
    gpu->msaa_view.reset();
    gpu->msaa_view = create_msaa_target(gpu->device, gpu->surface_state.config, 4, gpu->surface->color_format);
    gpu->stencil_view = create_stencil_target(gpu->device, kW, kH, 4);
    auto pipelines = create_canvas_pipelines(gpu->device, 4, CameraUniforms{});
    ASSERT_TRUE(pipelines) << pipelines.error();
    gpu->pipelines = std::move(pipelines).value();
  }

  // One white quad over the left half of the window.
  std::vector<Vertex> quad;
  // Two triangles cover x from 0 to 48 over the full height: pixel (10, 10) lies inside, (80, 10)
  // outside.
  for (auto [x, y] : {std::pair{0, 0}, {48, 0}, {0, 64}, {0, 64}, {48, 0}, {48, 64}}) {
    quad.push_back(Vertex{{float(x), float(y)}, {1, 1, 1, 1}});
  }
  Buffer buf = create_buffer("Quad", quad.size() * sizeof(Vertex), kBufferVertex | kBufferCopyDst);
  write_buffer(buf, 0, std::span<const Vertex>(quad));
  CanvasView plain = view;  // one pixel per page unit
  plain.viewport.zoom = 1;
  plain.viewport.origin = {0, 0};
  // Written only now because the camera buffer belongs to the pipelines, which may just have been
  // replaced.
  write_camera(gpu->pipelines.camera_buffer, camera_uniforms(plain));

  AcquiredTexture frame = acquire_texture(*gpu->surface);
  ASSERT_EQ(frame.outcome, AcquireOutcome::Good);
  RenderPass pass = begin_render_pass(canvas_pass_desc(*gpu, frame.view, {0.43662703f, 0.43662703f, 0.4613561f, 1}));
  set_bind_group(pass, 0, gpu->pipelines.camera_bind_group);
  set_pipeline(pass, gpu->pipelines.background);
  set_vertex_buffer(pass, buf);
  draw(pass, 0, 6);
  end_render_pass(pass);
  EXPECT_EQ(take_gl_error(), "");
  EXPECT_EQ(window_pixel(10, 10), (std::array<int, 3>{255, 255, 255}));
  // The clear colour shows here unconverted: 0.43662703 * 255 = 111.3 gives 111, and 0.4613561 *
  // 255 = 117.6 gives 118.
  EXPECT_EQ(window_pixel(80, 10), (std::array<int, 3>{111, 111, 118}));
  present(*gpu->surface);
  // A second acquire shows that the surface is still usable after a present.
  EXPECT_EQ(acquire_texture(*gpu->surface).outcome, AcquireOutcome::Good);
}

TEST_F(WindowSurface, SingleSamplePassUsesTheWindowsOwnStencil) {
  auto pipelines = create_canvas_pipelines(gpu->device, 1, CameraUniforms{});
  ASSERT_TRUE(pipelines) << pipelines.error();
  CanvasView plain = view;
  plain.viewport.zoom = 1;
  plain.viewport.origin = {0, 0};
  // The camera goes into these local pipelines' buffer, whose bind group the pass uses; the
  // canvas's own pipelines stay untouched.
  write_camera(pipelines->camera_buffer, camera_uniforms(plain));
  // A translucent strip over the whole window that covers it twice.
  std::vector<Vertex> strip;
  // The eight vertices form one strip of six triangles. The two that join the rounds are not
  // degenerate, so they cover the window as well.
  for (int round = 0; round < 2; ++round) {
    for (auto [x, y] : {std::pair{0, 0}, {96, 0}, {0, 64}, {96, 64}}) {
      strip.push_back(Vertex{{float(x), float(y)}, {0, 0, 0, 0.5f}});
    }
  }
  Buffer buf = create_ink_buffer("Strip", std::span<const Vertex>(strip));

  AcquiredTexture frame = acquire_texture(*gpu->surface);
  // No multisample target or separate stencil view is named, which leaves the window's own buffers
  // to draw into.
  RenderPassDesc d;
  d.label = "Single-sample Window Pass";
  d.surface = frame.view;
  d.clear_colour = {1, 1, 1, 1};
  RenderPass pass = begin_render_pass(d);
  set_bind_group(pass, 0, pipelines->camera_bind_group);
  set_pipeline(pass, pipelines->ink_strip);
  set_vertex_buffer(pass, buf);
  set_stencil_reference(pass, 1);
  draw(pass, 0, 8);
  end_render_pass(pass);
  EXPECT_EQ(take_gl_error(), "");
  // Half-transparent black over white gives 127.5 if blended once, and 127 or 128 passes. A second
  // blend would give about 64, so the check holds only when the stencil stops overlapping
  // triangles from painting a pixel again.
  EXPECT_NEAR(window_pixel(40, 30)[0], 127.5, 1.0);
  present(*gpu->surface);
}

}  // namespace
}  // namespace tavrin::gpu
