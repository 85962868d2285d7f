// A GL device on Mesa's surfaceless EGL platform for pixel tests, and small helpers to draw into
// an offscreen target and read it back. Tests skip, with the reason, where no surfaceless EGL
// with OpenGL ES 3 can be had.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gpu/canvas_shader.h"
#include "gpu/device.h"
#include "gpu/pipeline.h"
#include "gpu/surface.h"
#include "gpu/targets.h"
#include "render/viewport.h"

namespace tavrin::gpu::testing {

struct GlHarness {
  Instance instance;
  Adapter adapter;
  Device device;
};

// Made on first use and kept for the process.
inline GlHarness* gl_harness(std::string* why) {
  static std::unique_ptr<GlHarness> harness;
  static std::string reason;
  static bool tried = false;
  // EGL hands out one surfaceless display per process: a test that made its own instance and
  // dropped it has terminated the display under the harness too. Its context is then gone, and
  // the harness is made again; otherwise its context is made current again.
  if (harness && !eglMakeCurrent(harness->device.display, EGL_NO_SURFACE, EGL_NO_SURFACE, harness->device.context)) {
    harness.reset();
    tried = false;
  }
  if (!tried) {
    tried = true;
    auto instance = create_instance(Platform::Surfaceless, nullptr);
    if (!instance) {
      reason = instance.error();
    } else {
      std::vector<Adapter> adapters = enumerate_adapters(*instance);
      if (adapters.empty()) {
        reason = "surfaceless EGL offers no OpenGL ES 3 context";
      } else {
        auto h = std::make_unique<GlHarness>();
        h->instance = std::move(instance).value();
        h->adapter = std::move(adapters.front());
        auto device = request_device(h->adapter, "Test Device");
        if (!device) {
          reason = device.error();
        } else {
          h->device = *device;
          harness = std::move(h);
        }
      }
    }
  }
  if (why) *why = reason;
  return harness.get();
}

class GlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    gl = gl_harness(&why);
    if (gl == nullptr) GTEST_FAIL() << "no surfaceless EGL with OpenGL ES 3 here: " << why;
  }
  GlHarness* gl = nullptr;
};

// An offscreen surface with the canvas's targets for a given sample count.
struct Target {
  Surface surface;
  std::optional<MsaaTarget> msaa;
  StencilTarget stencil;
  uint32_t samples = 1;
};

inline Target make_target(const GlHarness& gl, uint32_t w, uint32_t h, uint32_t samples) {
  Target t;
  t.samples = samples;
  t.surface = create_offscreen_surface();
  SurfaceConfig config;
  config.width = w;
  config.height = h;
  EXPECT_TRUE(configure(t.surface, gl.adapter, config));
  t.msaa = create_msaa_target(gl.device, config, samples, GL_RGBA8);
  t.stencil = create_stencil_target(gl.device, w, h, samples);
  return t;
}

inline RenderPass begin(Target& t, std::array<float, 4> clear = {0, 0, 0, 1}) {
  RenderPassDesc d;
  d.label = "Test Pass";
  d.surface = acquire_texture(t.surface).view;
  d.msaa = t.msaa ? &*t.msaa : nullptr;
  d.stencil = &t.stencil;
  d.clear_colour = clear;
  return begin_render_pass(d);
}

// A camera for a w × h target where screen = page × zoom + origin.
inline CameraUniforms camera(uint32_t w, uint32_t h, float zoom, Vec2 origin = {}, bool lift = false) {
  CanvasView v;
  v.surface_width = w;
  v.surface_height = h;
  v.viewport.viewport_size = {static_cast<float>(w), static_cast<float>(h)};
  v.viewport.zoom = zoom;
  v.viewport.origin = origin;
  v.paper_colour = lift ? 4 : 0;
  v.adapt_ink_colors = lift;
  return camera_uniforms(v);
}

struct Image {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> rgba;
  std::array<int, 4> at(uint32_t x, uint32_t y) const {
    const uint8_t* p = &rgba[(size_t{y} * width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
  }
  int red(uint32_t x, uint32_t y) const { return at(x, y)[0]; }
};

inline Image read(const Target& t) {
  return Image{t.surface.width, t.surface.height, read_pixels(t.surface)};
}

template <typename T>
Buffer vertex_buffer(const std::vector<T>& items) {
  Buffer b = create_buffer("Test Vertices", items.size() * sizeof(T), kBufferVertex | kBufferCopyDst);
  write_buffer(b, 0, std::span<const T>(items));
  return b;
}

// A buffer the ink pipelines draw from: the vertices between the pads those buffers keep.
inline Buffer ink_vertex_buffer(const std::vector<Vertex>& items) {
  return create_ink_buffer("Test Ink Vertices", std::span<const Vertex>(items));
}

// The four corners of a rectangle as one triangle strip.
inline std::vector<Vertex> rect_strip(float x0, float y0, float x1, float y1, std::array<float, 4> color) {
  return {Vertex{{x0, y0}, color}, Vertex{{x1, y0}, color}, Vertex{{x0, y1}, color}, Vertex{{x1, y1}, color}};
}

// Two triangles of a rectangle, in the quad order of the paper.
inline std::vector<Vertex> rect_list(float x0, float y0, float x1, float y1, std::array<float, 4> color) {
  return {Vertex{{x0, y0}, color}, Vertex{{x1, y0}, color}, Vertex{{x0, y1}, color},
          Vertex{{x0, y1}, color}, Vertex{{x1, y0}, color}, Vertex{{x1, y1}, color}};
}

}  // namespace tavrin::gpu::testing
