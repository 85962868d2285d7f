// The canvas's shader programs, its five pipelines (and the one that copies the ink cache into
// the frame) and the fixed objects made with them: the camera buffer and bind group, the paper
// and pattern quads, the live-stroke buffer and the picture sampler. Created once with the
// canvas; they survive surface reconfiguration.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/result.h"
#include "gpu/device.h"
#include "gpu/pipeline.h"
#include "gpu/program_cache.h"
#include "gpu/resources.h"
#include "render/render_vertices.h"
#include "render/viewport.h"

namespace tavrin::gpu {

// The GLSL ES 3.00 sources of one entry point pair.
struct ShaderSources {
  const char* vertex;
  const char* fragment;
};

// vs_main + fs_ink, vs_fullscreen + fs_none, vs_main + fs_main, vs_pattern + fs_pattern,
// vs_image + fs_image; vs_fullscreen with a texel-for-texel copy of the ink cache.
// ink_shader(true): the ink strip a pixel wider, its edges smoothed by the shader
// (render/gpu_config.h, ink_edge_smoothing).
ShaderSources ink_shader(bool smooth_edges = false);
ShaderSources stencil_reset_shader();
ShaderSources background_shader();
ShaderSources pattern_shader();
ShaderSources image_shader();
ShaderSources copy_cache_shader();

// Vertex layouts of `Vertex` (24 bytes), `PatternVertex` (56) and `ImageVertex` (16).
VertexLayout colour_vertex_layout();

// A `Vertex` as the ink buffers hold it: the position, and the colour in four bytes (0..255 for
// 0..1). The colour ends in an eight-bit framebuffer anyway, and the software renderer then
// keeps and reads half the bytes for every vertex of a page.
struct InkVertex {
  std::array<float, 2> pos{};
  std::array<uint8_t, 4> color{};
  friend bool operator==(const InkVertex&, const InkVertex&) = default;
};
static_assert(sizeof(InkVertex) == 12, "the ink pipelines expect 12-byte vertices");

// Colour channels clamped to 0..1 (NaN as 0) and rounded to the nearest byte.
InkVertex pack_ink_vertex(const Vertex& v);
Vertex unpack_ink_vertex(const InkVertex& v);
// The vertex as an ink buffer gives it back: its colour rounded to bytes.
inline Vertex as_held_in_ink_buffer(const Vertex& v) { return unpack_ink_vertex(pack_ink_vertex(v)); }

// Every buffer the ink pipelines draw from holds kInkBufferPad unused vertices before its first
// vertex and after its last: the smoothing shader reads the two strip vertices on either side of
// each vertex, and those reads stay inside the buffer at its ends. Vertex i of the strokes lies
// at ink_vertex_byte(i); a buffer for n vertices has ink_buffer_bytes(n).
inline constexpr uint32_t kInkBufferPad = 2;
inline constexpr uint64_t ink_vertex_byte(uint64_t index) { return (index + kInkBufferPad) * sizeof(InkVertex); }
inline constexpr uint64_t ink_buffer_bytes(uint64_t vertices) {
  return (vertices + 2 * kInkBufferPad) * sizeof(InkVertex);
}

// `InkVertex` as the ink pipelines read it from such a buffer; with smooth edges each vertex
// also reads the two vertices before and after it (locations 2, 3 and 4, 5).
VertexLayout ink_vertex_layout(bool smooth_edges);

// An ink buffer for `capacity` vertices, not written; or holding `vertices`.
Buffer create_ink_buffer(const char* label, uint64_t capacity);
Buffer create_ink_buffer(const char* label, std::span<const Vertex> vertices);

// Writes `vertices`, packed, into an ink buffer from vertex `first` on (what lies beyond the
// buffer's end is left out).
void write_ink_vertices(Buffer& buffer, uint64_t first, std::span<const Vertex> vertices);
// Packs `vertices` into `out`, which has room for as many.
void pack_ink_vertices(std::span<const Vertex> vertices, std::span<std::byte> out);
// The vertices of packed ink-buffer bytes (as mapped: any alignment) into `out`, as many as
// both hold.
void unpack_ink_vertices(std::span<const std::byte> bytes, std::span<Vertex> out);
// Reads out.size() vertices of an ink buffer from vertex `first` on; false when the buffer
// cannot be read or holds fewer.
bool read_ink_vertices(const Buffer& buffer, uint64_t first, std::span<Vertex> out);
VertexLayout pattern_vertex_layout();
VertexLayout image_vertex_layout();

inline constexpr uint32_t kLiveStrokeCapacity = 4096;  // vertices

struct CanvasPipelines {
  Pipeline ink_strip;      // "Ink Strip Render Pipeline"
  // The same without the stencil, for strokes of opaque ink where the shader smooths the edges:
  // a stroke crossing itself must not keep the half-covered edge pixels of its first pass, and
  // opaque ink drawn twice over itself looks the same.
  Pipeline ink_strip_opaque;  // "Opaque Ink Strip Render Pipeline"
  bool smooth_edges = false;  // the ink programs smooth the edges (one sample)
  Pipeline stencil_reset;  // "Stencil Reset Pipeline"
  Pipeline background;     // "Background TriangleList Pipeline"
  Pipeline pattern;        // "Pattern Pipeline"
  Pipeline image;          // "Image Render Pipeline"
  Pipeline copy_cache;     // "Ink Cache Copy Pipeline": the cache over the whole target, unblended

  Buffer camera_buffer;        // "Camera Uniform Buffer", 32 bytes
  BindGroup camera_bind_group; // "Camera Bind Group"
  Buffer paper_quad_buffer;    // "Paper Quad Buffer", 6 Vertex: a white A4 page
  Buffer pattern_quad_buffer;  // "Pattern Quad Buffer", 6 PatternVertex
  std::vector<PatternVertex> pattern_vertices;  // what the pattern buffer holds: the grey A4 grid
  Buffer live_stroke_buffer;   // "Live Stroke Vertex Buffer", 4096 Vertex, not written
  Sampler image_sampler;       // "Image Sampler"
};

// Builds everything in the canvas's order, for targets of `sample_count` samples; with one
// sample the ink programs smooth the edges. The camera buffer starts with `initial_camera`.
// Programs come from `cache` where it has them (null: all are compiled). Fails with the
// program's label and the compiler's log.
Result<CanvasPipelines, std::string> create_canvas_pipelines(const Device& device, uint32_t sample_count,
                                                             const CameraUniforms& initial_camera,
                                                             ProgramCache* cache = nullptr);

// Writes the 32 bytes of a camera whole.
void write_camera(Buffer& camera_buffer, const CameraUniforms& camera);

}  // namespace tavrin::gpu
