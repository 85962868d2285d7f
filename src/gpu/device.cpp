/*
 * Opens an EGL display, makes an OpenGL ES 3 context on it without a surface, and hands both on in
 * three steps. create_instance initialises the display for one platform, enumerate_adapters
 * creates the context and reads its limits while it is current, and request_device makes it
 * current again and copies the handles into a Device. The Instance terminates the display and the
 * Adapter destroys the context, each in its destructor. An adapter must therefore go before its
 * instance, and must outlive the use of a device made from it.
 */
#include "gpu/device.h"

#include <algorithm>
#include <cstdio>
#include <utility>
#include <string_view>

namespace tavrin::gpu {
namespace {

// Compares whole words of the space-separated list, because one extension's name can begin
// another's: a plain substring search for EGL_KHR_create_context would also hit
// EGL_KHR_create_context_no_error. A null list, which eglQueryString returns on failure, holds
// nothing.
bool has_extension(const char* list, std::string_view name) {
  if (list == nullptr) return false;
  std::string_view rest(list);
  while (!rest.empty()) {
    const size_t space = rest.find(' ');
    // For the last word `space` is npos, and substr then takes all that is left.
    const std::string_view word = rest.substr(0, space);
    if (word == name) return true;
    if (space == std::string_view::npos) break;
    rest.remove_prefix(space + 1);
  }
  return false;
}

// eglGetError reports on the thread's latest EGL call and resets it, so this must run before any
// other EGL call follows the failed one.
std::string egl_error_text(const char* what) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "%s failed (EGL error 0x%04x)", what, static_cast<unsigned>(eglGetError()));
  return buf;
}

// A failed query reads as 0, which makes the colour checks in find_window_configs reject the
// config.
EGLint config_attrib(EGLDisplay d, EGLConfig c, EGLint name) {
  EGLint v = 0;
  eglGetConfigAttrib(d, c, name, &v);
  return v;
}

// Window configs with exactly 8 bits per colour channel, single-sampled, with an 8-bit stencil
// (the single-sample canvas pass uses the window's own stencil); those with alpha first, so that
// the multisample resolve can blit between identical formats.
std::vector<EGLConfig> find_window_configs(EGLDisplay d) {
  const EGLint attribs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES3_BIT, EGL_SURFACE_TYPE, EGL_WINDOW_BIT,
                            EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_STENCIL_SIZE, 8,
                            EGL_NONE};
  EGLint n = 0;
  // With no output array the call only counts the matches.
  if (!eglChooseConfig(d, attribs, nullptr, 0, &n) || n <= 0) return {};
  std::vector<EGLConfig> all(static_cast<size_t>(n));
  eglChooseConfig(d, attribs, all.data(), n, &n);
  all.resize(static_cast<size_t>(std::max(n, 0)));
  std::vector<EGLConfig> with_alpha, without_alpha;
  for (EGLConfig c : all) {
    // eglChooseConfig treats the sizes as minimums, so a config with 10-bit channels also matches
    // the request and has to be dropped here.
    if (config_attrib(d, c, EGL_RED_SIZE) != 8 || config_attrib(d, c, EGL_GREEN_SIZE) != 8 ||
        config_attrib(d, c, EGL_BLUE_SIZE) != 8 || config_attrib(d, c, EGL_SAMPLES) > 1) {
      continue;
    }
    // Configs with any other alpha size go into neither list.
    const EGLint alpha = config_attrib(d, c, EGL_ALPHA_SIZE);
    if (alpha == 8) with_alpha.push_back(c);
    if (alpha == 0) without_alpha.push_back(c);
  }
  // EGL's own order is kept within both groups. The front entry matters most: enumerate_adapters
  // takes the context's config and the swap interval range from it.
  with_alpha.insert(with_alpha.end(), without_alpha.begin(), without_alpha.end());
  return with_alpha;
}

EGLConfig any_es3_config(EGLDisplay d) {
  const EGLint attribs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES3_BIT, EGL_NONE};
  EGLConfig c = nullptr;
  EGLint n = 0;
  // eglChooseConfig also succeeds when nothing matches, so the count is checked as well.
  if (!eglChooseConfig(d, attribs, &c, 1, &n) || n < 1) return nullptr;
  return c;
}

// Needs a current context. If the format is refused, n stays 0 and the list is empty.
std::vector<uint32_t> sample_counts(GLenum internal_format) {
  GLint n = 0;
  glGetInternalformativ(GL_RENDERBUFFER, internal_format, GL_NUM_SAMPLE_COUNTS, 1, &n);
  if (n <= 0) return {};
  std::vector<GLint> counts(static_cast<size_t>(n));
  glGetInternalformativ(GL_RENDERBUFFER, internal_format, GL_SAMPLES, n, counts.data());
  std::vector<uint32_t> out;
  for (GLint c : counts) {
    if (c > 0) out.push_back(static_cast<uint32_t>(c));
  }
  return out;
}

}  // namespace

// The source is left with EGL_NO_DISPLAY, so its destructor does not terminate the display that
// now belongs to the new object.
Instance::Instance(Instance&& o) noexcept
    : platform(o.platform),
      native_display(o.native_display),
      display(std::exchange(o.display, EGL_NO_DISPLAY)),
      no_config_context(o.no_config_context),
      present_opaque(o.present_opaque) {}

Instance& Instance::operator=(Instance&& o) noexcept {
  // The old display goes with o.
  std::swap(platform, o.platform);
  std::swap(native_display, o.native_display);
  std::swap(display, o.display);
  std::swap(no_config_context, o.no_config_context);
  std::swap(present_opaque, o.present_opaque);
  return *this;
}

Instance::~Instance() {
  if (display != EGL_NO_DISPLAY) {
    eglTerminate(display);
    // Drops the calling thread's EGL state too, including its current context.
    eglReleaseThread();
  }
}

Result<Instance, std::string> create_instance(Platform platform, void* native_display) {
  // Client extensions are queried without a display, since they decide whether one can be opened
  // for the platform at all.
  const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  EGLenum egl_platform = 0;
  switch (platform) {
    case Platform::Surfaceless:
      if (!has_extension(client, "EGL_MESA_platform_surfaceless")) {
        return make_error(std::string("EGL offers no surfaceless platform (EGL_MESA_platform_surfaceless)"));
      }
      egl_platform = EGL_PLATFORM_SURFACELESS_MESA;
      break;
    case Platform::X11:
      if (!has_extension(client, "EGL_KHR_platform_x11") && !has_extension(client, "EGL_EXT_platform_x11")) {
        return make_error(std::string("EGL offers no X11 platform"));
      }
      egl_platform = EGL_PLATFORM_X11_KHR;
      break;
    case Platform::Wayland:
      if (!has_extension(client, "EGL_KHR_platform_wayland") &&
          !has_extension(client, "EGL_EXT_platform_wayland")) {
        return make_error(std::string("EGL offers no Wayland platform"));
      }
      egl_platform = EGL_PLATFORM_WAYLAND_KHR;
      break;
  }
  auto get_platform_display = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
      eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (get_platform_display == nullptr) return make_error(std::string("EGL lacks eglGetPlatformDisplayEXT"));

  Instance instance;
  instance.platform = platform;
  instance.native_display = native_display;
  EGLDisplay display = get_platform_display(egl_platform, native_display, nullptr);
  if (display == EGL_NO_DISPLAY) return make_error(egl_error_text("eglGetPlatformDisplay"));
  EGLint major = 0, minor = 0;
  if (!eglInitialize(display, &major, &minor)) return make_error(egl_error_text("eglInitialize"));
  // Stored only once initialised: from here on every early return terminates the display through
  // ~Instance.
  instance.display = display;

  const char* ext = eglQueryString(display, EGL_EXTENSIONS);
  // enumerate_adapters and request_device make the context current with EGL_NO_SURFACE, which
  // depends on this extension.
  if (!has_extension(ext, "EGL_KHR_surfaceless_context")) {
    return make_error(std::string("EGL lacks EGL_KHR_surfaceless_context"));
  }
  // EGL 1.5 has versioned context creation in its core, so 1.4 needs the extension and 1.5 passes
  // without it.
  if (!has_extension(ext, "EGL_KHR_create_context") && (major < 1 || (major == 1 && minor < 5))) {
    return make_error(std::string("EGL cannot create OpenGL ES 3 contexts"));
  }
  instance.no_config_context = has_extension(ext, "EGL_KHR_no_config_context");
  instance.present_opaque = has_extension(ext, "EGL_EXT_present_opaque");
  if (!eglBindAPI(EGL_OPENGL_ES_API)) return make_error(egl_error_text("eglBindAPI"));
  return instance;
}

Adapter::Adapter(Adapter&& o) noexcept
    : info(std::move(o.info)),
      display(o.display),
      context(std::exchange(o.context, EGL_NO_CONTEXT)),
      context_config(o.context_config),
      reported(o.reported),
      render_sample_counts(std::move(o.render_sample_counts)),
      window_configs(std::move(o.window_configs)),
      min_swap_interval(o.min_swap_interval),
      max_swap_interval(o.max_swap_interval) {}

Adapter& Adapter::operator=(Adapter&& o) noexcept {
  // The old context goes with o.
  std::swap(info, o.info);
  std::swap(display, o.display);
  std::swap(context, o.context);
  std::swap(context_config, o.context_config);
  std::swap(reported, o.reported);
  std::swap(render_sample_counts, o.render_sample_counts);
  std::swap(window_configs, o.window_configs);
  std::swap(min_swap_interval, o.min_swap_interval);
  std::swap(max_swap_interval, o.max_swap_interval);
  return *this;
}

Adapter::~Adapter() {
  if (context == EGL_NO_CONTEXT) return;
  // EGL puts off destroying a context while it is current, so it is released first. The check sees
  // only the calling thread.
  if (eglGetCurrentContext() == context) {
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  }
  eglDestroyContext(display, context);
}

// Gives one adapter, or none when a step fails, and on success leaves its context current on the
// calling thread.
std::vector<Adapter> enumerate_adapters(const Instance& instance) {
  std::vector<Adapter> adapters;
  if (instance.display == EGL_NO_DISPLAY) return adapters;
  Adapter a;
  a.display = instance.display;
  if (instance.platform != Platform::Surfaceless) {
    a.window_configs = find_window_configs(instance.display);
  }
  if (!instance.no_config_context) {
    a.context_config = a.window_configs.empty() ? any_es3_config(instance.display) : a.window_configs.front();
    if (a.context_config == nullptr) return adapters;
  }
  const EGLint context_attribs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 0, EGL_NONE};
  // The config can be null here only if the display supports contexts without one.
  a.context = eglCreateContext(instance.display, a.context_config ? a.context_config : EGL_NO_CONFIG_KHR,
                               EGL_NO_CONTEXT, context_attribs);
  if (a.context == EGL_NO_CONTEXT) return adapters;
  // The GL queries below need the context current.
  if (!eglMakeCurrent(instance.display, EGL_NO_SURFACE, EGL_NO_SURFACE, a.context)) return adapters;

  const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  a.info.name = renderer ? renderer : "OpenGL ES";
  a.info.backend = "Gl";
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &a.reported.max_texture_size);
  glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &a.reported.max_renderbuffer_size);
  glGetIntegerv(GL_MAX_UNIFORM_BLOCK_SIZE, &a.reported.max_uniform_block_size);
  glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &a.reported.max_vertex_attribs);
  // A count is only usable when the depth-stencil target offers it as well.
  const std::vector<uint32_t> colour = sample_counts(GL_RGBA8);
  const std::vector<uint32_t> stencil = sample_counts(GL_DEPTH24_STENCIL8);
  // Colour counts 8, 4, 2 against stencil counts 4, 2 leave 4, 2, in the colour list's order.
  for (uint32_t c : colour) {
    if (std::find(stencil.begin(), stencil.end(), c) != stencil.end()) a.render_sample_counts.push_back(c);
  }
  if (!a.window_configs.empty()) {
    a.min_swap_interval = config_attrib(instance.display, a.window_configs.front(), EGL_MIN_SWAP_INTERVAL);
    a.max_swap_interval = config_attrib(instance.display, a.window_configs.front(), EGL_MAX_SWAP_INTERVAL);
  }
  // Clears errors left by the queries, so that a later take_gl_error does not report them as its
  // own.
  take_gl_error();
  // The move empties a.context, so the local's destructor leaves the context alive.
  adapters.push_back(std::move(a));
  return adapters;
}

Result<Device, std::string> request_device(const Adapter& adapter, const std::string& label) {
  // Checked before the context is touched: unsuitable limits leave the thread's current context as
  // it was.
  auto limits = device_limits(adapter.reported);
  if (!limits) return make_error(std::move(limits).error());
  if (!eglMakeCurrent(adapter.display, EGL_NO_SURFACE, EGL_NO_SURFACE, adapter.context)) {
    return make_error(egl_error_text("eglMakeCurrent"));
  }
  Device device;
  device.label = label;
  device.display = adapter.display;
  device.context = adapter.context;
  device.limits = *limits;
  return device;
}

// Returns the first error as text, such as "GL error 0x0502" for GL_INVALID_OPERATION, or an empty
// string. create_canvas_pipelines relies on this for one check after all its GL calls.
std::string take_gl_error() {
  const GLenum e = glGetError();
  if (e == GL_NO_ERROR) return {};
  // GL may hold several error flags and returns one per call, so the rest are drained.
  while (glGetError() != GL_NO_ERROR) {
  }
  char buf[48];
  std::snprintf(buf, sizeof buf, "GL error 0x%04x", static_cast<unsigned>(e));
  return buf;
}

}  // namespace tavrin::gpu
