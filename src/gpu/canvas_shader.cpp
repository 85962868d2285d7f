#include "gpu/canvas_shader.h"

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
// the frame draws the strokes of a running drag. v_edge is -1 on the even and +1 on the odd
// vertices of a strip: a stroke's strip alternates between its two sides, so across the stroke
// it runs from one edge to the other and |v_edge| is 1 on both.
constexpr const char* kVsMain = TAVRIN_GLSL_HEADER TAVRIN_GLSL_CAMERA R"(
layout(location = 0) in vec2 position;
layout(location = 1) in vec4 color;
uniform vec3 drag_x;
uniform vec3 drag_y;
out vec4 v_colour;
out float v_edge;
void main() {
  vec3 p = vec3(position, 1.0);
  gl_Position = page_to_clip(vec2(dot(drag_x, p), dot(drag_y, p)));
  v_colour = color;
  v_edge = (gl_VertexID & 1) == 0 ? -1.0 : 1.0;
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

// fs_ink with the stroke's edges smoothed, for targets of one sample: the coverage of a pixel
// is its distance to the strip's edge in pixels plus a half, so it is one half on the edge and
// full from half a pixel inside; thinner than a pixel, the stroke fades as its coverage does.
constexpr const char* kFsInkSmooth = TAVRIN_GLSL_HEADER TAVRIN_GLSL_CAMERA TAVRIN_GLSL_INK_COLOUR R"(
in vec4 v_colour;
in float v_edge;
out vec4 frag_colour;
void main() {
  vec3 rgb = ink_colour(v_colour.rgb);
  float per_pixel = length(vec2(dFdx(v_edge), dFdy(v_edge)));
  float inside = (1.0 - abs(v_edge)) / max(per_pixel, 1e-6);
  float coverage = clamp(inside + 0.5, 0.0, 1.0);
  frag_colour = vec4(rgb, v_colour.a * coverage);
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

ShaderSources ink_shader(bool smooth_edges) { return {kVsMain, smooth_edges ? kFsInkSmooth : kFsInk}; }
ShaderSources stencil_reset_shader() { return {kVsFullscreen, kFsNone}; }
ShaderSources background_shader() { return {kVsMain, kFsMain}; }
ShaderSources pattern_shader() { return {kVsPattern, kFsPattern}; }
ShaderSources image_shader() { return {kVsImage, kFsImage}; }
ShaderSources copy_cache_shader() { return {kVsFullscreen, kFsCopyCache}; }

VertexLayout colour_vertex_layout() { return {24, {{0, 2, 0}, {1, 4, 8}}}; }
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

  auto ink = make_pipeline(canvas_pipeline("Ink Strip Render Pipeline", colour_vertex_layout(), Topology::TriangleStrip,
                                           Blend::Alpha, true,
                                           stencil(CompareFunction::NotEqual, StencilOperation::Replace), sample_count),
                           ink_shader(c.smooth_edges), cache);
  if (!ink) return make_error(std::move(ink).error());
  c.ink_strip = std::move(ink).value();

  auto opaque = make_pipeline(canvas_pipeline("Opaque Ink Strip Render Pipeline", colour_vertex_layout(),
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

  c.live_stroke_buffer = create_buffer("Live Stroke Vertex Buffer", kLiveStrokeCapacity * sizeof(Vertex),
                                       kBufferVertex | kBufferCopyDst);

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
