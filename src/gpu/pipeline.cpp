/*
 * Carries out a WebGPU-like model of pipelines, bind groups and render passes with plain GL calls.
 * A program is compiled from source or loaded from a binary, gets its fixed bindings, and is
 * wrapped with a vertex array by create_pipeline. A pass then runs from begin_render_pass through
 * set_pipeline and the other setters to draw and end_render_pass, with RenderPass carrying the
 * chosen pipeline, vertex buffer and stencil reference between the calls. The vertex buffer is
 * only noted when set, and reaches GL at the draw. All of it works on the current context's state.
 */
#include "gpu/pipeline.h"

#include <cassert>
#include <cstdio>

namespace tavrin::gpu {
namespace {

GLenum gl_compare(CompareFunction f) {
  switch (f) {
    case CompareFunction::Never: return GL_NEVER;
    case CompareFunction::Less: return GL_LESS;
    case CompareFunction::Equal: return GL_EQUAL;
    case CompareFunction::LessEqual: return GL_LEQUAL;
    case CompareFunction::Greater: return GL_GREATER;
    case CompareFunction::NotEqual: return GL_NOTEQUAL;
    case CompareFunction::GreaterEqual: return GL_GEQUAL;
    case CompareFunction::Always: return GL_ALWAYS;
  }
  return GL_ALWAYS;
}

GLenum gl_stencil_op(StencilOperation op) {
  switch (op) {
    case StencilOperation::Keep: return GL_KEEP;
    case StencilOperation::Zero: return GL_ZERO;
    case StencilOperation::Replace: return GL_REPLACE;
    case StencilOperation::Invert: return GL_INVERT;
    case StencilOperation::IncrementClamp: return GL_INCR;
    case StencilOperation::DecrementClamp: return GL_DECR;
    case StencilOperation::IncrementWrap: return GL_INCR_WRAP;
    case StencilOperation::DecrementWrap: return GL_DECR_WRAP;
  }
  return GL_KEEP;
}

// GL's log length counts the terminating zero, so the string is sized with it and the loop trims
// it off again together with trailing line ends. A length of 0 or 1 gives an empty string.
std::string shader_log(GLuint shader) {
  GLint n = 0;
  glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &n);
  std::string log(static_cast<size_t>(n > 0 ? n : 0), '\0');
  if (n > 0) glGetShaderInfoLog(shader, n, nullptr, log.data());
  while (!log.empty() && (log.back() == '\0' || log.back() == '\n')) log.pop_back();
  return log;
}

std::string program_log(GLuint program) {
  GLint n = 0;
  glGetProgramiv(program, GL_INFO_LOG_LENGTH, &n);
  std::string log(static_cast<size_t>(n > 0 ? n : 0), '\0');
  if (n > 0) glGetProgramInfoLog(program, n, nullptr, log.data());
  while (!log.empty() && (log.back() == '\0' || log.back() == '\n')) log.pop_back();
  return log;
}

// On success the caller owns the bare shader name and must delete it; on failure it is deleted
// here, after its log has been read.
Result<GLuint, std::string> compile_stage(const std::string& label, GLenum stage, const char* source) {
  const GLuint shader = glCreateShader(stage);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok != GL_TRUE) {
    std::string log = shader_log(shader);
    glDeleteShader(shader);
    return make_error(label + ": " + (stage == GL_VERTEX_SHADER ? "vertex" : "fragment") +
                      " shader does not compile: " + log);
  }
  return shader;
}

// glVertexAttribPointer stores the buffer bound at that moment in the vertex array, so
// GL_ARRAY_BUFFER can be unbound afterwards. The buffer and offset are remembered for draw to
// compare. The pipeline's vertex array stays bound, and the description must have a vertex buffer
// layout.
void point_attributes(Pipeline& p, GLuint buffer, uint64_t offset) {
  glBindVertexArray(p.vertex_array.get());
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
  for (const VertexAttribute& a : p.desc.vertex_buffer->attributes) {
    // The pointer argument is a byte position in the bound buffer: with offset 1024, an attribute
    // at 8 is read from 1032.
    const uintptr_t at = static_cast<uintptr_t>(offset + a.offset);
    // Bytes are normalised, so 255 reaches the shader as 1.0; other formats are read as floats.
    const bool unorm8 = a.format == AttributeFormat::Unorm8;
    glVertexAttribPointer(a.location, a.components, unorm8 ? GL_UNSIGNED_BYTE : GL_FLOAT, unorm8 ? GL_TRUE : GL_FALSE,
                          static_cast<GLsizei>(p.desc.vertex_buffer->stride), reinterpret_cast<const void*>(at));
  }
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  p.pointed_buffer = buffer;
  p.pointed_offset = offset;
}

// Sets front and back faces alike. GL takes the reference together with the compare function, so a
// new reference means calling this again.
void apply_stencil(const StencilState& s, uint32_t reference) {
  glStencilFunc(gl_compare(s.compare), static_cast<GLint>(reference), s.read_mask);
  glStencilOp(gl_stencil_op(s.fail_op), gl_stencil_op(s.depth_fail_op), gl_stencil_op(s.pass_op));
  glStencilMask(s.write_mask);
}

// The bindings every program gets once linked: the camera block, the picture sampler's unit and
// the identity drag transform.
void bind_program_interface(const GlProgram& program) {
  const GLuint block = glGetUniformBlockIndex(program.get(), "CameraUniforms");
  if (block != GL_INVALID_INDEX) glUniformBlockBinding(program.get(), block, kCameraBlockBinding);
  // glUniform calls write to the program in use. A name the linked program does not use gives
  // location -1 and is skipped.
  glUseProgram(program.get());
  const GLint sampler = glGetUniformLocation(program.get(), "image_texture");
  if (sampler >= 0) glUniform1i(sampler, static_cast<GLint>(kImageTextureUnit));
  const GLint drag_x = glGetUniformLocation(program.get(), "drag_x");
  const GLint drag_y = glGetUniformLocation(program.get(), "drag_y");
  if (drag_x >= 0) glUniform3f(drag_x, 1.0f, 0.0f, 0.0f);
  if (drag_y >= 0) glUniform3f(drag_y, 0.0f, 1.0f, 0.0f);
  glUseProgram(0);
}

}  // namespace

// None means the driver refused the binary, for instance after a driver change. Loading a binary
// resets uniforms and block bindings to their defaults, so the interface is bound here just as
// after a link.
std::optional<GlProgram> load_program_binary(GLenum format, const void* binary, size_t length) {
  GlProgram program(glCreateProgram());
  glProgramBinary(program.get(), format, binary, static_cast<GLsizei>(length));
  GLint ok = GL_FALSE;
  glGetProgramiv(program.get(), GL_LINK_STATUS, &ok);
  // A refused binary may leave an error behind; it is not the caller's.
  while (glGetError() != GL_NO_ERROR) {
  }
  if (ok != GL_TRUE) return std::nullopt;
  bind_program_interface(program);
  return program;
}

Result<GlProgram, std::string> compile_program(const std::string& label, const char* vertex_source,
                                               const char* fragment_source, bool retrievable) {
  auto vs = compile_stage(label, GL_VERTEX_SHADER, vertex_source);
  if (!vs) return make_error(std::move(vs).error());
  auto fs = compile_stage(label, GL_FRAGMENT_SHADER, fragment_source);
  if (!fs) {
    // The vertex shader is a bare name that nothing else would free on this path.
    glDeleteShader(*vs);
    return make_error(std::move(fs).error());
  }
  GlProgram program(glCreateProgram());
  glAttachShader(program.get(), *vs);
  glAttachShader(program.get(), *fs);
  // The hint has to be set before linking to count for that link.
  if (retrievable) glProgramParameteri(program.get(), GL_PROGRAM_BINARY_RETRIEVABLE_HINT, GL_TRUE);
  glLinkProgram(program.get());
  // Attached shaders are only marked for deletion here; GL frees them once the program goes.
  glDeleteShader(*vs);
  glDeleteShader(*fs);
  GLint ok = GL_FALSE;
  glGetProgramiv(program.get(), GL_LINK_STATUS, &ok);
  if (ok != GL_TRUE) return make_error(label + ": program does not link: " + program_log(program.get()));
  bind_program_interface(program);
  return program;
}

Pipeline create_pipeline(PipelineDesc desc, GlProgram program) {
  Pipeline p;
  p.desc = std::move(desc);
  p.program = std::move(program);
  // Locations are looked up once. A program without the uniform gives -1, which set_drag_transform
  // and draw test for.
  p.drag_x = glGetUniformLocation(p.program.get(), "drag_x");
  p.drag_y = glGetUniformLocation(p.program.get(), "drag_y");
  p.strip_range = glGetUniformLocation(p.program.get(), "strip_range");
  GLuint vao = 0;
  glGenVertexArrays(1, &vao);
  p.vertex_array = GlVertexArray(vao);
  if (p.desc.vertex_buffer) {
    glBindVertexArray(vao);
    // Enabling is kept in the vertex array, so once is enough. The pointers wait for
    // point_attributes, since no buffer is known yet.
    for (const VertexAttribute& a : p.desc.vertex_buffer->attributes) glEnableVertexAttribArray(a.location);
    glBindVertexArray(0);
  }
  return p;
}

RenderPass begin_render_pass(const RenderPassDesc& desc) {
  RenderPass pass;
  pass.desc = desc;
  // With a multisample target the pass draws there and the surface receives the picture only in
  // end_render_pass; otherwise it draws straight to the surface.
  if (desc.msaa != nullptr) {
    pass.draw_framebuffer = desc.msaa->framebuffer.get();
    pass.sample_count = desc.msaa->sample_count;
  } else {
    pass.draw_framebuffer = desc.surface.framebuffer;
    pass.sample_count = 1;
  }
  glBindFramebuffer(GL_FRAMEBUFFER, pass.draw_framebuffer);
  // Framebuffer 0 is the default one and takes no attachments. For others the stencil buffer is
  // attached anew each pass, and 0 detaches one left from before.
  if (pass.draw_framebuffer != 0) {
    const GLuint stencil = desc.stencil != nullptr ? desc.stencil->depth_stencil.get() : 0;
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, stencil);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
      std::fprintf(stderr, "[Grafik-Fehler] %s: framebuffer incomplete (0x%04x)\n", desc.label.c_str(),
                   static_cast<unsigned>(status));
    }
  }
  const uint32_t w = desc.msaa != nullptr ? desc.msaa->width : desc.surface.width;
  const uint32_t h = desc.msaa != nullptr ? desc.msaa->height : desc.surface.height;
  glViewport(0, 0, static_cast<GLsizei>(w), static_cast<GLsizei>(h));
  if (desc.scissor) {
    // The values are x, y, width and height. The scissor is set before the clears below because it
    // limits them too.
    const std::array<int32_t, 4>& r = *desc.scissor;
    glEnable(GL_SCISSOR_TEST);
    glScissor(r[0], r[1], r[2], r[3]);
  } else {
    glDisable(GL_SCISSOR_TEST);
  }
  glDisable(GL_DITHER);
  // Clears obey the write masks, and an earlier pipeline may have switched colour or stencil
  // writes off. Both are opened before clearing.
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glStencilMask(0xFF);
  if (!desc.keep_colour) glClearBufferfv(GL_COLOR, 0, desc.clear_colour.data());
  const GLint zero = 0;
  // Stencil starts at 0 in every pass, even when the colour is kept.
  glClearBufferiv(GL_STENCIL, 0, &zero);
  return pass;
}

void set_pipeline(RenderPass& pass, Pipeline& pipeline) {
  // A pipeline is built for one sample count; GL would draw anyway, WebGPU would refuse.
  assert(pipeline.desc.sample_count == pass.sample_count);
  pass.pipeline = &pipeline;
  const PipelineDesc& d = pipeline.desc;
  glUseProgram(pipeline.program.get());
  glBindVertexArray(pipeline.vertex_array.get());
  if (d.blend == Blend::Alpha) {
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    // Colour is mixed by source alpha, while alpha itself accumulates: 0.5 drawn over 0.5 gives
    // 0.5 + 0.5 × 0.5 = 0.75.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  } else {
    glDisable(GL_BLEND);
  }
  const GLboolean w = d.write_colour ? GL_TRUE : GL_FALSE;
  glColorMask(w, w, w, w);
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  // The test is on for every pipeline; one that needs no stencil has to say so through its compare
  // function and operations.
  glEnable(GL_STENCIL_TEST);
  // Uses the reference held by the pass, so it may be set before or after the pipeline.
  apply_stencil(d.stencil, pass.stencil_reference);
  glDisable(GL_CULL_FACE);
  glFrontFace(GL_CCW);
  glDisable(GL_POLYGON_OFFSET_FILL);
  glDisable(GL_SAMPLE_ALPHA_TO_COVERAGE);
  glDisable(GL_SAMPLE_COVERAGE);
  glDisable(GL_RASTERIZER_DISCARD);
}

void set_bind_group(RenderPass& pass, uint32_t group, const BindGroup& bind_group) {
  (void)pass;
  (void)group;  // the kind decides the GL binding points
  if (bind_group.kind == BindGroup::Kind::Uniform) {
    glBindBufferRange(GL_UNIFORM_BUFFER, kCameraBlockBinding, bind_group.buffer, 0,
                      static_cast<GLsizeiptr>(bind_group.buffer_size));
  } else {
    glActiveTexture(GL_TEXTURE0 + kImageTextureUnit);
    glBindTexture(GL_TEXTURE_2D, bind_group.texture);
    // A sampler object bound to the unit overrides the filter and wrap settings of the texture
    // itself.
    glBindSampler(kImageTextureUnit, bind_group.sampler);
  }
}

void set_vertex_buffer(RenderPass& pass, const Buffer& buffer, uint64_t offset) {
  pass.vertex_buffer = buffer.name.get();
  pass.vertex_offset = offset;
}

void set_stencil_reference(RenderPass& pass, uint32_t reference) {
  pass.stencil_reference = reference;
  // Without a pipeline the value is only stored, and set_pipeline applies it later.
  if (pass.pipeline != nullptr) apply_stencil(pass.pipeline->desc.stencil, reference);
}

void set_drag_transform(RenderPass& pass, Pipeline& pipeline, const std::array<float, 6>& t) {
  // The six values are two rows of three. They stay in the program after the pass, so later draws
  // with it are moved too until the identity (1, 0, 0, 0, 1, 0) is set again.
  if (pipeline.drag_x < 0 || pipeline.drag_y < 0) return;
  glUseProgram(pipeline.program.get());
  glUniform3f(pipeline.drag_x, t[0], t[1], t[2]);
  glUniform3f(pipeline.drag_y, t[3], t[4], t[5]);
  // Puts the pass's own program back, since draw does not select one and `pipeline` may be a
  // different one.
  glUseProgram(pass.pipeline != nullptr ? pass.pipeline->program.get() : 0);
}

void draw(RenderPass& pass, uint32_t first_vertex, uint32_t end_vertex) {
  // The end is exclusive. Testing the order also keeps the unsigned subtraction below from
  // wrapping, as 3 - 5 would.
  if (pass.pipeline == nullptr || end_vertex <= first_vertex) return;
  Pipeline& p = *pass.pipeline;
  // Attributes are pointed again only when the buffer or offset differs from what this pipeline
  // last used, so successive draws from one buffer skip that work.
  if (p.desc.vertex_buffer &&
      (p.pointed_buffer != pass.vertex_buffer || p.pointed_offset != pass.vertex_offset)) {
    point_attributes(p, pass.vertex_buffer, pass.vertex_offset);
    glBindVertexArray(p.vertex_array.get());
  }
  // The shader gets the same bounds as the draw: 100 and 104 draw four vertices starting at index
  // 100.
  if (p.strip_range >= 0) glUniform2i(p.strip_range, static_cast<GLint>(first_vertex), static_cast<GLint>(end_vertex));
  const GLenum mode = p.desc.topology == Topology::TriangleStrip ? GL_TRIANGLE_STRIP : GL_TRIANGLES;
  glDrawArrays(mode, static_cast<GLint>(first_vertex), static_cast<GLsizei>(end_vertex - first_vertex));
}

void end_render_pass(RenderPass& pass) {
  const RenderPassDesc& d = pass.desc;
  if (d.msaa != nullptr) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, d.msaa->framebuffer.get());
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, d.surface.framebuffer);
    GLint x0 = 0;
    GLint y0 = 0;
    GLint x1 = static_cast<GLint>(d.msaa->width);
    GLint y1 = static_cast<GLint>(d.msaa->height);
    if (d.scissor) {
      const std::array<int32_t, 4>& r = *d.scissor;
      x0 = r[0];
      y0 = r[1];
      // The blit wants corners, not sizes: a scissor of 10, 20, 30, 40 becomes 10, 20 to 40, 60.
      // Source and target rectangles are the same, so samples are resolved without scaling.
      x1 = r[0] + r[2];
      y1 = r[1] + r[3];
    }
    glBlitFramebuffer(x0, y0, x1, y1, x0, y0, x1, y1, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    // Once resolved, the samples and stencil are not needed, and invalidating them spares
    // tile-based GPUs writing them to memory. Their contents are undefined from here on.
    const GLenum discard[] = {GL_COLOR_ATTACHMENT0, GL_DEPTH_STENCIL_ATTACHMENT};
    glInvalidateFramebuffer(GL_READ_FRAMEBUFFER, 2, discard);
  } else if (d.surface.window_framebuffer) {
    // The window's own framebuffer names its buffers GL_STENCIL and the like, whereas framebuffer
    // objects use attachment names. Colour is not listed in either case, because it is the result.
    const GLenum discard[] = {GL_STENCIL};
    glInvalidateFramebuffer(GL_FRAMEBUFFER, 1, discard);
  } else {
    const GLenum discard[] = {GL_DEPTH_STENCIL_ATTACHMENT};
    glInvalidateFramebuffer(GL_FRAMEBUFFER, 1, discard);
  }
  // Left on, the scissor would also clip clears and blits made outside a pass.
  glDisable(GL_SCISSOR_TEST);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glBindVertexArray(0);
  glUseProgram(0);
  // Draws on the ended pass now return at once.
  pass.pipeline = nullptr;
}

}  // namespace tavrin::gpu
