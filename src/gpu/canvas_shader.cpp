#include "gpu/canvas_shader.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "render/background.h"

namespace tavrin::gpu {
namespace {

#define TAVRIN_GLSL_HEADER \
  "#version 300 es\n"      \
  "precision highp float;\n"

// The 32-byte camera at uniform block binding 0 (std140: vec2 at 0 and 8, vec4 at 16).
#define TAVRIN_GLSL_CAMERA                \
  "layout(std140) uniform CameraUniforms {\n" \
  "  vec2 transform_scale;\n"             \
  "  vec2 transform_offset;\n"            \
  "  vec4 ink_params;\n"                  \
  "} camera;\n"                           \
  "vec4 page_to_clip(vec2 p) {\n"         \
  "  return vec4(p * camera.transform_scale + camera.transform_offset, 0.0, 1.0);\n" \
  "}\n"

// Paper and pattern colours are linear; the target does no conversion.
#define TAVRIN_GLSL_LINEAR_TO_SRGB                                              \
  "vec3 linear_to_srgb(vec3 c) {\n"                                             \
  "  vec3 low = c * 12.92;\n"                                                   \
  "  vec3 high = 1.055 * pow(c, vec3(1.0 / 2.4)) - 0.055;\n"                    \
  "  return mix(high, low, vec3(lessThanEqual(c, vec3(0.0031308))));\n"         \
  "}\n"

// drag_x and drag_y are the rows of the selection drag's transform, the identity except while
// the frame draws the strokes of a running drag.
constexpr const char* kVsMain = TAVRIN_GLSL_HEADER TAVRIN_GLSL_CAMERA R"(
layout(location = 0) in vec2 position;
layout(location = 1) in vec4 color;
uniform vec3 drag_x;
uniform vec3 drag_y;
out vec4 v_colour;
void main() {
  vec3 p = vec3(position, 1.0);
  gl_Position = page_to_clip(vec2(dot(drag_x, p), dot(drag_y, p)));
  v_colour = color;
}
)";

constexpr const char* kFsMain = TAVRIN_GLSL_HEADER TAVRIN_GLSL_LINEAR_TO_SRGB R"(
in vec4 v_colour;
out vec4 frag_colour;
void main() {
  frag_colour = vec4(linear_to_srgb(clamp(v_colour.rgb, 0.0, 1.0)), v_colour.a);
}
)";

// Ink is sRGB and written as it is; on dark paper the HSL lightness of dark ink is mirrored
// (L -> 1 - L), which keeps hue and saturation. Same rule as adapt_ink_color.
#define TAVRIN_GLSL_INK_COLOUR                                  \
  "vec3 ink_colour(vec3 c) {\n"                                 \
  "  vec3 rgb = clamp(c, 0.0, 1.0);\n"                          \
  "  if (camera.ink_params.x >= 0.5) {\n"                       \
  "    float hi = max(rgb.r, max(rgb.g, rgb.b));\n"             \
  "    float lo = min(rgb.r, min(rgb.g, rgb.b));\n"             \
  "    float lift = max(1.0 - hi - lo, 0.0);\n"                 \
  "    rgb = min(rgb + vec3(lift), vec3(1.0));\n"               \
  "  }\n"                                                       \
  "  return rgb;\n"                                             \
  "}\n"

constexpr const char* kFsInk = TAVRIN_GLSL_HEADER TAVRIN_GLSL_CAMERA TAVRIN_GLSL_INK_COLOUR R"(
in vec4 v_colour;
out vec4 frag_colour;
void main() {
  frag_colour = vec4(ink_colour(v_colour.rgb), v_colour.a);
}
)";

// The ink strip for targets of one sample, whose edges the shader smooths itself. Each vertex
// also reads the strip's two vertices before and after it (the ink buffers keep kInkBufferPad
// vertices before and after the strokes, so these reads stay inside the buffer), and
// strip_range (first, end) says which of them belong to the stroke drawn.
//
// A strip's even and odd vertices are its two sides, and vertices 2j and 2j + 1 face each other
// across the stroke. Each vertex moves half a pixel away from the one facing it, so the strip
// is a pixel wider than the stroke: one thinner than a pixel still covers a pixel in every
// column and stays a continuous faint line instead of breaking up into dots. Vertices that do
// not lie on an edge stay: the centre of a fan (a dot, a round join, a filled shape), whose
// same-side neighbour is the same point, the tip of a cap, which faces itself, and the copies
// that join two pieces of a strip, which face each other's copy.
//
// The last vertex of each triangle (GL's provoking vertex) hands the fragments the stroke's two
// edges through that triangle: the side through itself and the vertex two back, and the other
// side through the vertices just before and after it. Where the other side does not go on past
// it (the strip's end, a cap's tip, a join, a fan after it), that side runs through the vertex
// before, parallel to the first. A triangle that had no area before the widening draws nothing.
constexpr const char* kVsInkSmooth = TAVRIN_GLSL_HEADER TAVRIN_GLSL_CAMERA R"(
layout(location = 0) in vec2 position;
layout(location = 1) in vec4 color;
layout(location = 2) in vec2 back2;
layout(location = 3) in vec2 back1;
layout(location = 4) in vec2 ahead1;
layout(location = 5) in vec2 ahead2;
uniform vec3 drag_x;
uniform vec3 drag_y;
uniform ivec2 strip_range;
out vec4 v_colour;
out vec2 v_pixel;
flat out vec3 v_side_a;
flat out vec3 v_side_b;

const vec3 kNoEdge = vec3(0.0, 0.0, 1.0e6);
const vec3 kNothing = vec3(0.0, 0.0, -1.0e6);

// Pixels from the target's centre: clip coordinates times half the target's size.
vec2 to_pixels(vec2 page) {
  vec3 p = vec3(page, 1.0);
  vec2 moved = vec2(dot(drag_x, p), dot(drag_y, p));
  return (moved * camera.transform_scale + camera.transform_offset) * camera.ink_params.zw;
}

// Copies of a vertex are bit for bit the same.
bool same(vec2 a, vec2 b) { return all(equal(a, b)); }

// The line through a with direction d as (normal, offset), the normal towards `inside`; none
// (kNoEdge) when d has no length or `inside` lies on the line.
vec3 edge(vec2 a, vec2 d, vec2 inside) {
  float len = length(d);
  if (len < 1.0e-4) return kNoEdge;
  vec2 n = vec2(-d.y, d.x) / len;
  float c = -dot(n, a);
  float side = dot(n, inside) + c;
  if (abs(side) < 1.0e-3) return kNoEdge;
  return side < 0.0 ? -vec3(n, c) : vec3(n, c);
}

void main() {
  v_colour = color;
  vec2 half_size = camera.ink_params.zw;
  vec2 p = to_pixels(position);
  if (half_size.x <= 0.0 || half_size.y <= 0.0) {
    // No target size given: plain edges.
    gl_Position = page_to_clip(vec2(dot(drag_x, vec3(position, 1.0)), dot(drag_y, vec3(position, 1.0))));
    v_pixel = vec2(0.0);
    v_side_a = kNoEdge;
    v_side_b = kNoEdge;
    return;
  }
  vec2 b2 = to_pixels(back2);
  vec2 b1 = to_pixels(back1);
  vec2 a1 = to_pixels(ahead1);
  vec2 a2 = to_pixels(ahead2);
  int i = gl_VertexID - strip_range.x;
  int n = strip_range.y - strip_range.x;
  bool has_b2 = i >= 2;
  bool has_b1 = i >= 1;
  bool has_a1 = i + 1 < n;
  bool has_a2 = i + 2 < n;

  bool even = (i & 1) == 0;
  bool has_partner = even ? has_a1 : has_b1;
  vec2 partner = even ? a1 : b1;
  vec2 partner_page = even ? ahead1 : back1;
  bool centre = (has_b2 && same(position, back2)) || (has_a2 && same(position, ahead2));
  bool own_copy = even ? (has_b1 && same(position, back1)) : (has_a1 && same(position, ahead1));
  bool partner_copy = even ? (has_a2 && same(ahead1, ahead2)) : (has_b2 && same(back1, back2));
  bool moves = has_partner && !same(position, partner_page) && !centre && !(own_copy && partner_copy);
  vec2 at = moves ? p + 0.5 * normalize(p - partner) : p;
  gl_Position = vec4(at / half_size, 0.0, 1.0);
  v_pixel = at;

  if (!has_b2 || same(back2, back1) || same(back1, position) || same(back2, position)) {
    v_side_a = kNothing;
    v_side_b = kNoEdge;
    return;
  }
  v_side_a = edge(b2, p - b2, b1);
  if (v_side_a == kNoEdge) {
    v_side_a = kNothing;  // the three lie on one line
    return;
  }
  v_side_b = kNoEdge;  // the fan's centre: the chord is the only edge
  if (!has_a1 || !same(ahead1, back1)) {
    // The vertex after may not continue the other side: at the end of the strip, at a cap's
    // tip or join copy (it is this vertex again), and where a fan follows (its centre lies on
    // the line between the two before); then the other side is taken parallel to this one.
    vec3 ahead_edge = has_a1 && !same(ahead1, position) ? edge(b1, a1 - b1, p) : kNoEdge;
    v_side_b = ahead_edge != kNoEdge ? ahead_edge : edge(b1, p - b2, p);
  }
}
)";

// The coverage of a pixel is how much of it lies between the two edges, each smoothed over a
// pixel: full half a pixel inside both, a half on an edge, and no more than the stroke's width
// where the stroke is thinner than a pixel.
constexpr const char* kFsInkSmooth = TAVRIN_GLSL_HEADER TAVRIN_GLSL_CAMERA TAVRIN_GLSL_INK_COLOUR R"(
in vec4 v_colour;
in vec2 v_pixel;
flat in vec3 v_side_a;
flat in vec3 v_side_b;
out vec4 frag_colour;
void main() {
  float a = clamp(dot(v_side_a.xy, v_pixel) + v_side_a.z + 0.5, 0.0, 1.0);
  float b = clamp(dot(v_side_b.xy, v_pixel) + v_side_b.z + 0.5, 0.0, 1.0);
  float coverage = a + b - 1.0;
  // Nothing covered leaves the stroke's stencil free for a triangle that does cover the pixel.
  if (coverage <= 0.0) discard;
  frag_colour = vec4(ink_colour(v_colour.rgb), v_colour.a * coverage);
}
)";

// One triangle over the whole target: (-1, -1), (3, -1), (-1, 3).
constexpr const char* kVsFullscreen = TAVRIN_GLSL_HEADER R"(
void main() {
  int i = gl_VertexID;
  float x = float(((i << 1) & 2) * 2 - 1);
  float y = float((i & 2) * 2 - 1);
  gl_Position = vec4(x, y, 0.0, 1.0);
}
)";

constexpr const char* kFsNone = TAVRIN_GLSL_HEADER R"(
out vec4 frag_colour;
void main() {
  frag_colour = vec4(0.0);
}
)";

// The ink cache, texel for texel: the cache has the target's size.
constexpr const char* kFsCopyCache = TAVRIN_GLSL_HEADER R"(
uniform sampler2D image_texture;
out vec4 frag_colour;
void main() {
  frag_colour = texelFetch(image_texture, ivec2(gl_FragCoord.xy), 0);
}
)";

constexpr const char* kVsImage = TAVRIN_GLSL_HEADER TAVRIN_GLSL_CAMERA R"(
layout(location = 0) in vec2 position;
layout(location = 1) in vec2 uv;
out vec2 v_uv;
void main() {
  gl_Position = page_to_clip(position);
  v_uv = uv;
}
)";

// Textures hold sRGB values: sampled and written unchanged.
constexpr const char* kFsImage = TAVRIN_GLSL_HEADER R"(
uniform sampler2D image_texture;
in vec2 v_uv;
out vec4 frag_colour;
void main() {
  frag_colour = texture(image_texture, v_uv);
}
)";

constexpr const char* kVsPattern = TAVRIN_GLSL_HEADER TAVRIN_GLSL_CAMERA R"(
layout(location = 0) in vec2 position;
layout(location = 1) in vec4 color;
layout(location = 2) in vec4 params;
layout(location = 3) in vec4 bounds;
out vec2 v_page;
out vec4 v_colour;
out vec4 v_params;
out vec4 v_bounds;
void main() {
  gl_Position = page_to_clip(position);
  v_page = position;
  v_colour = color;
  v_params = params;
  v_bounds = bounds;
}
)";

// Grid, lines and dots computed per pixel from the page position, so the spacing stays even at
// every zoom. Lines and dots are at least a pixel wide and anti-aliased; spacings below 3 px fade
// out instead of flickering. Rounding is half to even.
constexpr const char* kFsPattern = TAVRIN_GLSL_HEADER TAVRIN_GLSL_LINEAR_TO_SRGB R"(
in vec2 v_page;
in vec4 v_colour;
in vec4 v_params;
in vec4 v_bounds;
out vec4 frag_colour;

float line_coverage(float c, float line, float half_width, float upp) {
  return clamp(max(half_width / upp, 0.5) + 0.5 - abs(c - line) / upp, 0.0, 1.0);
}

void main() {
  vec2 p = v_page;
  float kind = v_params.x;
  float spacing = v_params.y;
  vec2 size = v_bounds.xy;
  float upp = max(max(fwidth(p.x), fwidth(p.y)), 0.0001);
  float fade = clamp((spacing / upp - 3.0) / 3.0, 0.0, 1.0);
  float coverage = 0.0;
  if (kind < 1.5) {
    vec2 k = roundEven(p / spacing);
    vec2 line = k * spacing;
    if (k.x >= 1.0 && line.x < size.x - 0.01) {
      coverage = max(coverage, line_coverage(p.x, line.x, v_params.z * 0.5, upp));
    }
    if (k.y >= 1.0 && line.y < size.y - 0.01) {
      coverage = max(coverage, line_coverage(p.y, line.y, v_params.z * 0.5, upp));
    }
  } else if (kind < 2.5) {
    float margin = v_bounds.z;
    float k = roundEven((p.y - margin) / spacing);
    float line = margin + k * spacing;
    if (k >= 0.0 && line <= size.y - margin + 0.01) {
      coverage = line_coverage(p.y, line, v_params.z * 0.5, upp);
    }
  } else {
    vec2 k = roundEven(p / spacing);
    vec2 point = k * spacing;
    if (k.x >= 1.0 && k.y >= 1.0 && point.x < size.x - 0.01 && point.y < size.y - 0.01) {
      float radius = max(v_params.w * 0.5 / upp, 0.6);
      float d = length(p - point) / upp;
      coverage = clamp(radius + 0.5 - d, 0.0, 1.0);
    }
  }
  frag_colour = vec4(linear_to_srgb(clamp(v_colour.rgb, 0.0, 1.0)), v_colour.a * coverage * fade);
}
)";

Result<Pipeline, std::string> make_pipeline(PipelineDesc desc, ShaderSources sources, ProgramCache* cache) {
  auto program = cached_program(cache, desc.label, sources.vertex, sources.fragment);
  if (!program) return make_error(std::move(program).error());
  return create_pipeline(std::move(desc), std::move(program).value());
}

PipelineDesc canvas_pipeline(const char* label, std::optional<VertexLayout> layout, Topology topology,
                             Blend blend, bool write_colour, StencilState stencil, uint32_t sample_count) {
  PipelineDesc d;
  d.label = label;
  d.vertex_buffer = std::move(layout);
  d.topology = topology;
  d.blend = blend;
  d.write_colour = write_colour;
  d.stencil = stencil;
  d.sample_count = sample_count;
  return d;
}

StencilState stencil(CompareFunction compare, StencilOperation pass_op) {
  StencilState s;
  s.compare = compare;
  s.fail_op = StencilOperation::Keep;
  s.depth_fail_op = StencilOperation::Keep;
  s.pass_op = pass_op;
  return s;
}

}  // namespace

ShaderSources ink_shader(bool smooth_edges) {
  return smooth_edges ? ShaderSources{kVsInkSmooth, kFsInkSmooth} : ShaderSources{kVsMain, kFsInk};
}
ShaderSources stencil_reset_shader() { return {kVsFullscreen, kFsNone}; }
ShaderSources background_shader() { return {kVsMain, kFsMain}; }
ShaderSources pattern_shader() { return {kVsPattern, kFsPattern}; }
ShaderSources image_shader() { return {kVsImage, kFsImage}; }
ShaderSources copy_cache_shader() { return {kVsFullscreen, kFsCopyCache}; }

VertexLayout colour_vertex_layout() { return {24, {{0, 2, 0}, {1, 4, 8}}}; }

VertexLayout ink_vertex_layout(bool smooth_edges) {
  constexpr uint32_t at = kInkBufferPad * sizeof(InkVertex);
  constexpr uint32_t step = sizeof(InkVertex);
  VertexLayout layout{step, {{0, 2, at}, {1, 4, at + 8, AttributeFormat::Unorm8}}};
  if (smooth_edges) {
    layout.attributes.push_back({2, 2, at - 2 * step});
    layout.attributes.push_back({3, 2, at - step});
    layout.attributes.push_back({4, 2, at + step});
    layout.attributes.push_back({5, 2, at + 2 * step});
  }
  return layout;
}

Buffer create_ink_buffer(const char* label, uint64_t capacity) {
  return create_buffer(label, ink_buffer_bytes(capacity), kBufferVertex | kBufferCopyDst);
}

Buffer create_ink_buffer(const char* label, std::span<const Vertex> vertices) {
  Buffer b = create_ink_buffer(label, vertices.size());
  write_ink_vertices(b, 0, vertices);
  return b;
}

namespace {

uint8_t colour_byte(float c) {
  if (!(c > 0.0f)) return 0;  // NaN too
  if (c >= 1.0f) return 255;
  return static_cast<uint8_t>(c * 255.0f + 0.5f);
}

}  // namespace

InkVertex pack_ink_vertex(const Vertex& v) {
  return {v.pos, {colour_byte(v.color[0]), colour_byte(v.color[1]), colour_byte(v.color[2]), colour_byte(v.color[3])}};
}

Vertex unpack_ink_vertex(const InkVertex& v) {
  // Divided, not multiplied by 1/255: a colour made from bytes comes back bit for bit.
  return {v.pos, {v.color[0] / 255.0f, v.color[1] / 255.0f, v.color[2] / 255.0f, v.color[3] / 255.0f}};
}

void pack_ink_vertices(std::span<const Vertex> vertices, std::span<std::byte> out) {
  const size_t n = std::min(vertices.size(), out.size() / sizeof(InkVertex));
  for (size_t i = 0; i < n; ++i) {
    const InkVertex p = pack_ink_vertex(vertices[i]);
    std::memcpy(out.data() + i * sizeof(InkVertex), &p, sizeof(InkVertex));
  }
}

void unpack_ink_vertices(std::span<const std::byte> bytes, std::span<Vertex> out) {
  const size_t n = std::min(out.size(), bytes.size() / sizeof(InkVertex));
  for (size_t i = 0; i < n; ++i) {
    InkVertex p;
    std::memcpy(&p, bytes.data() + i * sizeof(InkVertex), sizeof(InkVertex));
    out[i] = unpack_ink_vertex(p);
  }
}

void write_ink_vertices(Buffer& buffer, uint64_t first, std::span<const Vertex> vertices) {
  // In pieces through one scratch list kept for the thread: a page's strokes are millions of
  // vertices, and the live stroke is written in every frame it is drawn.
  constexpr size_t kPiece = 1 << 16;
  thread_local std::vector<InkVertex> packed;
  for (size_t at = 0; at < vertices.size(); at += kPiece) {
    const std::span<const Vertex> piece = vertices.subspan(at, std::min(kPiece, vertices.size() - at));
    if (packed.size() < piece.size()) packed.resize(piece.size());
    for (size_t i = 0; i < piece.size(); ++i) packed[i] = pack_ink_vertex(piece[i]);
    write_buffer(buffer, ink_vertex_byte(first + at), std::span<const InkVertex>(packed.data(), piece.size()));
  }
}

bool read_ink_vertices(const Buffer& buffer, uint64_t first, std::span<Vertex> out) {
  if (out.empty()) return true;
  return read_mapped_buffer(buffer, ink_vertex_byte(first), out.size() * sizeof(InkVertex),
                            [&](std::span<const std::byte> bytes) { unpack_ink_vertices(bytes, out); });
}

VertexLayout pattern_vertex_layout() { return {56, {{0, 2, 0}, {1, 4, 8}, {2, 4, 24}, {3, 4, 40}}}; }
VertexLayout image_vertex_layout() { return {16, {{0, 2, 0}, {1, 2, 8}}}; }

void write_camera(Buffer& camera_buffer, const CameraUniforms& camera) {
  write_buffer(camera_buffer, 0, std::span<const CameraUniforms>(&camera, 1));
}

Result<CanvasPipelines, std::string> create_canvas_pipelines(const Device& device, uint32_t sample_count,
                                                             const CameraUniforms& initial_camera, ProgramCache* cache) {
  (void)device;  // its context is current
  CanvasPipelines c;
  c.smooth_edges = ink_edge_smoothing(sample_count);
  const StencilState keep = stencil(CompareFunction::Always, StencilOperation::Keep);

  c.camera_buffer = create_buffer("Camera Uniform Buffer", sizeof(CameraUniforms), kBufferUniform | kBufferCopyDst);
  write_camera(c.camera_buffer, initial_camera);
  c.camera_bind_group = uniform_bind_group("Camera Bind Group", c.camera_buffer);

  auto ink = make_pipeline(canvas_pipeline("Ink Strip Render Pipeline", ink_vertex_layout(c.smooth_edges), Topology::TriangleStrip,
                                           Blend::Alpha, true,
                                           stencil(CompareFunction::NotEqual, StencilOperation::Replace), sample_count),
                           ink_shader(c.smooth_edges), cache);
  if (!ink) return make_error(std::move(ink).error());
  c.ink_strip = std::move(ink).value();

  auto opaque = make_pipeline(canvas_pipeline("Opaque Ink Strip Render Pipeline", ink_vertex_layout(c.smooth_edges),
                                              Topology::TriangleStrip, Blend::Alpha, true, keep, sample_count),
                              ink_shader(c.smooth_edges), cache);
  if (!opaque) return make_error(std::move(opaque).error());
  c.ink_strip_opaque = std::move(opaque).value();

  auto reset = make_pipeline(canvas_pipeline("Stencil Reset Pipeline", std::nullopt, Topology::TriangleList, Blend::None,
                                             false, stencil(CompareFunction::Always, StencilOperation::Zero),
                                             sample_count),
                             stencil_reset_shader(), cache);
  if (!reset) return make_error(std::move(reset).error());
  c.stencil_reset = std::move(reset).value();

  auto background = make_pipeline(canvas_pipeline("Background TriangleList Pipeline", colour_vertex_layout(),
                                                  Topology::TriangleList, Blend::Alpha, true, keep, sample_count),
                                  background_shader(), cache);
  if (!background) return make_error(std::move(background).error());
  c.background = std::move(background).value();

  const auto paper = paper_quad(kA4Extent.x, kA4Extent.y, Rgba{1.0f, 1.0f, 1.0f, 1.0f});
  c.paper_quad_buffer = create_buffer("Paper Quad Buffer", sizeof paper, kBufferVertex | kBufferCopyDst);
  write_buffer(c.paper_quad_buffer, 0, std::span<const Vertex>(paper));

  c.pattern_vertices = pattern_instances(1, kA4Extent.x, kA4Extent.y, Rgba{0.88f, 0.88f, 0.88f, 1.0f});
  c.pattern_quad_buffer = create_buffer("Pattern Quad Buffer", 6 * sizeof(PatternVertex), kBufferVertex | kBufferCopyDst);
  write_buffer(c.pattern_quad_buffer, 0, std::span<const PatternVertex>(c.pattern_vertices));

  auto pattern = make_pipeline(canvas_pipeline("Pattern Pipeline", pattern_vertex_layout(), Topology::TriangleList,
                                               Blend::Alpha, true, keep, sample_count),
                               pattern_shader(), cache);
  if (!pattern) return make_error(std::move(pattern).error());
  c.pattern = std::move(pattern).value();

  c.live_stroke_buffer = create_ink_buffer("Live Stroke Vertex Buffer", kLiveStrokeCapacity);

  auto image = make_pipeline(canvas_pipeline("Image Render Pipeline", image_vertex_layout(), Topology::TriangleList,
                                             Blend::Alpha, true, keep, sample_count),
                             image_shader(), cache);
  if (!image) return make_error(std::move(image).error());
  c.image = std::move(image).value();

  auto copy = make_pipeline(canvas_pipeline("Ink Cache Copy Pipeline", std::nullopt, Topology::TriangleList,
                                            Blend::None, true, keep, sample_count),
                            copy_cache_shader(), cache);
  if (!copy) return make_error(std::move(copy).error());
  c.copy_cache = std::move(copy).value();

  SamplerDesc sampler;
  sampler.label = "Image Sampler";
  sampler.mag_filter = FilterMode::Linear;
  sampler.min_filter = FilterMode::Linear;
  sampler.mipmap_filter = FilterMode::Linear;
  sampler.lod_min_clamp = 0.0f;
  sampler.lod_max_clamp = 32.0f;
  c.image_sampler = create_sampler(sampler);

  if (std::string e = take_gl_error(); !e.empty()) return make_error("canvas pipelines: " + e);
  return c;
}

}  // namespace tavrin::gpu
