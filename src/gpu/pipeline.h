// Programs, pipelines and render passes of the GL layer.
//
// A pipeline is a plain record of GL state: its program, vertex layout, topology, blending,
// colour writes and stencil state, applied as a whole by `set_pipeline`. Depth is never tested
// or written; faces are counter-clockwise and never culled; all samples are written and alpha
// never turns into coverage. A render pass draws into the multisampled target (resolved into the
// surface when it ends) or straight into the surface, with the stroke stencil attached.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "gpu/gl.h"
#include "gpu/resources.h"
#include "gpu/surface.h"
#include "gpu/targets.h"

namespace tavrin::gpu {

// Compiles and links a GLSL ES 3.00 program. A uniform block "CameraUniforms" is bound to
// kCameraBlockBinding, a sampler "image_texture" to kImageTextureUnit, and a drag transform
// (vec3 rows "drag_x", "drag_y") starts as the identity. The error names the label and carries
// the compiler's log.
// With `retrievable`, the driver is asked to keep the linked binary for glGetProgramBinary.
Result<GlProgram, std::string> compile_program(const std::string& label, const char* vertex_source,
                                               const char* fragment_source, bool retrievable = false);

// A program linked from a binary that glGetProgramBinary gave, with the same bindings as
// compile_program; none when the driver refuses it (another driver, a damaged binary).
std::optional<GlProgram> load_program_binary(GLenum format, const void* binary, size_t length);

enum class Topology : uint8_t { TriangleList, TriangleStrip };

enum class CompareFunction : uint8_t { Never, Less, Equal, LessEqual, Greater, NotEqual, GreaterEqual, Always };

enum class StencilOperation : uint8_t {
  Keep, Zero, Replace, Invert, IncrementClamp, DecrementClamp, IncrementWrap, DecrementWrap
};

// The same for front and back faces.
struct StencilState {
  CompareFunction compare = CompareFunction::Always;
  StencilOperation fail_op = StencilOperation::Keep;
  StencilOperation depth_fail_op = StencilOperation::Keep;
  StencilOperation pass_op = StencilOperation::Keep;
  uint8_t read_mask = 0xFF;
  uint8_t write_mask = 0xFF;
};

enum class Blend : uint8_t {
  None,
  // colour = src × src.a + dst × (1 − src.a); alpha = src.a + dst.a × (1 − src.a)
  Alpha,
};

enum class AttributeFormat : uint8_t {
  Float32,  // a float each component
  Unorm8,   // a byte each component, read as 0..1
};

struct VertexAttribute {
  GLuint location = 0;
  GLint components = 0;
  uint32_t offset = 0;  // bytes
  AttributeFormat format = AttributeFormat::Float32;
};

struct VertexLayout {
  uint32_t stride = 0;  // bytes, per vertex
  std::vector<VertexAttribute> attributes;
};

struct PipelineDesc {
  std::string label;
  std::optional<VertexLayout> vertex_buffer;  // none: no vertex buffer (vertex index only)
  Topology topology = Topology::TriangleList;
  Blend blend = Blend::None;
  bool write_colour = true;
  StencilState stencil;
  uint32_t sample_count = 1;
};

struct Pipeline {
  PipelineDesc desc;
  GlProgram program;
  // The rows of the drag transform in vs_main; -1 in programs without one.
  GLint drag_x = -1;
  GLint drag_y = -1;
  // (first, end) of the strip a draw draws, set by `draw`; -1 in programs that do not ask.
  GLint strip_range = -1;
  GlVertexArray vertex_array;  // the attribute layout; pointed at the pass's buffer when drawing
  GLuint pointed_buffer = 0;   // what the attributes point at now
  uint64_t pointed_offset = 0;
};

Pipeline create_pipeline(PipelineDesc desc, GlProgram program);

struct RenderPassDesc {
  std::string label;
  SurfaceView surface;
  MsaaTarget* msaa = nullptr;  // draw here and resolve into `surface` at the end; null: draw into it
  // Attached to the target drawn into. Drawing straight into a window uses the window's own
  // stencil buffer instead, since GL cannot attach another to it.
  StencilTarget* stencil = nullptr;
  std::array<float, 4> clear_colour{0, 0, 0, 1};
  bool keep_colour = false;  // draw over what the target holds instead of clearing it
  // x, y (from the bottom-left corner), width, height: the clears, the draws and the resolve
  // stay inside these pixels, and the rest of the surface keeps what it holds. None: all of it.
  std::optional<std::array<int32_t, 4>> scissor;
};

// The state of one pass: what is bound now, as WebGPU keeps it across pipeline changes.
struct RenderPass {
  RenderPassDesc desc;
  Pipeline* pipeline = nullptr;
  GLuint vertex_buffer = 0;
  uint64_t vertex_offset = 0;
  uint32_t stencil_reference = 0;
  uint32_t sample_count = 1;
  GLuint draw_framebuffer = 0;
};

// Binds the target, clears the colour (unless kept) and the stencil (to 0); depth is left alone.
RenderPass begin_render_pass(const RenderPassDesc& desc);
void set_pipeline(RenderPass& pass, Pipeline& pipeline);
void set_bind_group(RenderPass& pass, uint32_t group, const BindGroup& bind_group);
void set_vertex_buffer(RenderPass& pass, const Buffer& buffer, uint64_t offset = 0);
void set_stencil_reference(RenderPass& pass, uint32_t reference);
// Sets the drag transform of a pipeline's program (rows xx xy x0, yx yy y0); the pass's
// current program stays current.
void set_drag_transform(RenderPass& pass, Pipeline& pipeline, const std::array<float, 6>& transform);
// Draws vertices first .. end − 1 with the current pipeline (telling its program the range where
// it asks for it).
void draw(RenderPass& pass, uint32_t first_vertex, uint32_t end_vertex);
// Resolves the multisampled colour into the surface, then discards what is not kept (the
// multisampled colour after resolving, the stencil always).
void end_render_pass(RenderPass& pass);

}  // namespace tavrin::gpu
