// The EGL and OpenGL ES 3.0 headers in one place, and owning handles for GL object names.
// GL objects belong to the device's context, which is current on the UI thread for the whole
// run; a handle deletes its object when it is dropped.
#pragma once

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>

#include <utility>

namespace tavrin::gpu {

template <void (*Delete)(GLuint)>
class GlName {
 public:
  GlName() = default;
  explicit GlName(GLuint id) : id_(id) {}
  GlName(const GlName&) = delete;
  GlName& operator=(const GlName&) = delete;
  GlName(GlName&& o) noexcept : id_(std::exchange(o.id_, 0)) {}
  GlName& operator=(GlName&& o) noexcept {
    if (this != &o) {
      reset();
      id_ = std::exchange(o.id_, 0);
    }
    return *this;
  }
  ~GlName() { reset(); }

  GLuint get() const { return id_; }
  explicit operator bool() const { return id_ != 0; }
  void reset() {
    if (id_ != 0) Delete(id_);
    id_ = 0;
  }

 private:
  GLuint id_ = 0;
};

inline void delete_gl_buffer(GLuint id) { glDeleteBuffers(1, &id); }
inline void delete_gl_texture(GLuint id) { glDeleteTextures(1, &id); }
inline void delete_gl_sampler(GLuint id) { glDeleteSamplers(1, &id); }
inline void delete_gl_renderbuffer(GLuint id) { glDeleteRenderbuffers(1, &id); }
inline void delete_gl_framebuffer(GLuint id) { glDeleteFramebuffers(1, &id); }
inline void delete_gl_vertex_array(GLuint id) { glDeleteVertexArrays(1, &id); }
inline void delete_gl_program(GLuint id) { glDeleteProgram(id); }

using GlBuffer = GlName<delete_gl_buffer>;
using GlTexture = GlName<delete_gl_texture>;
using GlSampler = GlName<delete_gl_sampler>;
using GlRenderbuffer = GlName<delete_gl_renderbuffer>;
using GlFramebuffer = GlName<delete_gl_framebuffer>;
using GlVertexArray = GlName<delete_gl_vertex_array>;
using GlProgram = GlName<delete_gl_program>;

}  // namespace tavrin::gpu
