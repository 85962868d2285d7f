#include "gpu/page_resources.h"

#include <algorithm>

#include "gpu/canvas_shader.h"
#include "render/background.h"
#include "render/texture_plan.h"

namespace tavrin::gpu {

uint64_t max_buffer_vertices(uint64_t max_buffer_size) {
  const uint64_t all = max_buffer_size / sizeof(Vertex);
  return all > 2 * kInkBufferPad ? all - 2 * kInkBufferPad : 0;
}

void upload_strokes(StrokeMeshSet& set, std::span<const Vertex> vertices, std::span<const VertexRange> ranges,
                    bool grow, uint64_t max_vertices) {
  const auto vertex_count = static_cast<uint32_t>(std::min<size_t>(vertices.size(), UINT32_MAX));
  const VertexSource from_list = [vertices](uint32_t first, uint32_t end, Vertex* out) {
    std::copy(vertices.begin() + first, vertices.begin() + end, out);
  };
  upload_strokes(set, vertex_count, from_list, ranges, grow, max_vertices);
}

namespace {

// What a mesh keeps besides its exact strips, gathered stroke by stroke while they are written.
struct MeshExtras {
  std::vector<uint8_t> opaque;
  std::array<LodStrips, kStrokeLodLevels> levels;

  void clear() {
    opaque.clear();
    for (LodStrips& l : levels) {
      l.vertices.clear();
      l.ranges.clear();
    }
  }

  void add(std::span<const Vertex> strip) {
    const bool solid = std::all_of(strip.begin(), strip.end(), [](const Vertex& v) { return v.color[3] >= 1.0f; });
    opaque.push_back(solid ? 1 : 0);
    add_lod_levels(levels, strip);
  }
};

// A level's buffer: room as a grown stroke buffer has (and 4096 vertices) when it is to grow.
void fill_level(StrokeLevel& level, LodStrips& strips, bool grow) {
  const uint64_t n = strips.vertices.size();
  if (level.capacity < n || level.capacity == 0) {
    const uint64_t c = std::max<uint64_t>(grow ? n + stroke_buffer_room(n, 4096) : n, 1);
    level.buffer = create_unfilled_buffer("Strokes LOD Vertex Buffer", ink_buffer_bytes(c), kBufferVertex | kBufferCopyDst);
    level.capacity = c;
  }
  if (n > 0) write_buffer(level.buffer, ink_vertex_byte(0), std::span<const Vertex>(strips.vertices));
  level.ranges.swap(strips.ranges);
}

}  // namespace

std::optional<size_t> mesh_stroke_at(const StrokeMesh& mesh, uint32_t first, uint32_t end) {
  const auto it = std::lower_bound(mesh.ranges.begin(), mesh.ranges.end(), first,
                                   [](const VertexRange& r, uint32_t f) { return r[0] < f; });
  if (it == mesh.ranges.end() || (*it)[0] != first || (*it)[1] != end) return std::nullopt;
  return static_cast<size_t>(it - mesh.ranges.begin());
}

void upload_strokes(StrokeMeshSet& set, uint32_t vertex_count, const VertexSource& source,
                    std::span<const VertexRange> ranges, bool grow, uint64_t max_vertices) {
  plan_stroke_chunks(vertex_count, ranges, max_vertices, set.chunks);
  std::vector<Vertex> staged;  // the chunk, only where the driver cannot map a buffer
  std::vector<Vertex> strip;   // one stroke's vertices on their way into the mapped buffer
  MeshExtras extras;
  for (size_t i = 0; i < set.chunks.size(); ++i) {
    StrokeChunk& chunk = set.chunks[i];
    const uint64_t n = chunk.vertex_count();
    if (i == set.meshes.size() || set.meshes[i].capacity < n) {
      const uint64_t c = stroke_buffer_capacity(n, grow, max_vertices);
      StrokeMesh mesh;
      // Only the strokes' ranges are ever drawn: the rest of the store is never filled.
      mesh.buffer = create_unfilled_buffer("Strokes Vertex Buffer", ink_buffer_bytes(c), kBufferVertex | kBufferCopyDst);
      mesh.capacity = c;
      if (i == set.meshes.size()) {
        set.meshes.push_back(std::move(mesh));
      } else {
        set.meshes[i] = std::move(mesh);
      }
    }
    extras.clear();
    // Stroke by stroke, so each strip is at hand for its levels while it is written.
    const auto write = [&](std::span<std::byte> bytes) {
      Vertex* out = reinterpret_cast<Vertex*>(bytes.data());
      for (const VertexRange& r : chunk.ranges) {
        strip.resize(r[1] - r[0]);
        source(chunk.first + r[0], chunk.first + r[1], strip.data());
        std::copy(strip.begin(), strip.end(), out + r[0]);
        extras.add(strip);
      }
    };
    if (!fill_buffer(set.meshes[i].buffer, ink_vertex_byte(0), n * sizeof(Vertex), write)) {
      extras.clear();
      staged.resize(n);
      source(chunk.first, chunk.end, staged.data());
      write_buffer(set.meshes[i].buffer, ink_vertex_byte(0), std::span<const Vertex>(staged));
      for (const VertexRange& r : chunk.ranges) extras.add(std::span<const Vertex>(staged).subspan(r[0], r[1] - r[0]));
    }
    StrokeMesh& mesh = set.meshes[i];
    mesh.first = chunk.first;
    mesh.ranges.swap(chunk.ranges);  // the chunk's list goes; its storage comes back next time
    mesh.opaque.swap(extras.opaque);
    for (uint32_t k = 0; k < kStrokeLodLevels; ++k) fill_level(mesh.levels[k], extras.levels[k], grow);
  }
  set.used = set.chunks.size();
  set.meshes.resize(std::min(set.meshes.size(), std::max<size_t>(set.chunks.size(), 1)));
}

bool append_strokes(StrokeMeshSet& set, std::span<const Vertex> vertices, std::span<const VertexRange> ranges,
                    uint64_t max_vertices) {
  if (set.used == 0 || set.used > set.meshes.size() || ranges.empty()) return false;
  StrokeMesh& mesh = set.meshes[set.used - 1];
  if (mesh.ranges.empty()) return false;
  const uint64_t held_end = mesh.first + uint64_t{mesh.ranges.back()[1]};
  const uint64_t end = ranges.back()[1];
  if (ranges.front()[0] != held_end || end < held_end || end - held_end != vertices.size()) return false;
  const uint64_t need = end - mesh.first;
  if (need > mesh.capacity || need > max_vertices) return false;
  // The new strokes' levels go after the held ones, where each level's buffer has room.
  MeshExtras extras;
  for (const VertexRange& r : ranges) {
    if (r[1] <= r[0]) continue;
    extras.add(vertices.subspan(r[0] - held_end, r[1] - r[0]));
  }
  std::array<uint64_t, kStrokeLodLevels> level_end{};
  for (uint32_t k = 0; k < kStrokeLodLevels; ++k) {
    const StrokeLevel& level = mesh.levels[k];
    if (level.ranges.size() != mesh.ranges.size()) return false;
    level_end[k] = level.ranges.empty() ? 0 : level.ranges.back()[1];
    if (level_end[k] + extras.levels[k].vertices.size() > level.capacity) return false;
  }
  write_buffer(mesh.buffer, ink_vertex_byte(held_end - mesh.first), vertices);
  for (const VertexRange& r : ranges) {
    if (r[1] <= r[0]) continue;  // as the full upload's grouping: empty strokes are not drawn
    mesh.ranges.push_back({static_cast<uint32_t>(r[0] - mesh.first), static_cast<uint32_t>(r[1] - mesh.first)});
  }
  mesh.opaque.insert(mesh.opaque.end(), extras.opaque.begin(), extras.opaque.end());
  for (uint32_t k = 0; k < kStrokeLodLevels; ++k) {
    StrokeLevel& level = mesh.levels[k];
    const LodStrips& added = extras.levels[k];
    write_buffer(level.buffer, ink_vertex_byte(level_end[k]), std::span<const Vertex>(added.vertices));
    const auto base = static_cast<uint32_t>(level_end[k]);
    for (const VertexRange& r : added.ranges) level.ranges.push_back({base + r[0], base + r[1]});
  }
  return true;
}

bool read_back_strokes(const StrokeMeshSet& set, std::vector<Vertex>& out) {
  const size_t used = std::min(set.used, set.meshes.size());
  for (size_t i = 0; i < used; ++i) {
    const StrokeMesh& mesh = set.meshes[i];
    if (mesh.ranges.empty()) continue;
    const uint64_t n = mesh.ranges.back()[1];
    if (n > mesh.capacity) return false;
    if (out.size() < mesh.first + n) out.resize(mesh.first + n);
    const std::span<Vertex> into(out.data() + mesh.first, n);
    if (!read_buffer(mesh.buffer, ink_vertex_byte(0), std::as_writable_bytes(into))) return false;
  }
  return true;
}

bool read_back_range(const StrokeMeshSet& set, VertexRange range, std::vector<Vertex>& out) {
  if (range[1] < range[0]) return false;
  const size_t used = std::min(set.used, set.meshes.size());
  for (size_t i = 0; i < used; ++i) {
    const StrokeMesh& mesh = set.meshes[i];
    if (mesh.ranges.empty()) continue;
    const uint64_t n = mesh.ranges.back()[1];
    if (n > mesh.capacity || range[0] < mesh.first || range[1] > mesh.first + n) continue;
    std::vector<Vertex> read(range[1] - range[0]);
    if (!read_buffer(mesh.buffer, ink_vertex_byte(range[0] - mesh.first), std::as_writable_bytes(std::span(read)))) {
      return false;
    }
    out = std::move(read);
    return true;
  }
  return false;
}

Result<CachedTexture, std::string> image_bind_group(std::span<const MipLevel> levels, const Sampler& sampler,
                                                    uint32_t max_texture_dimension) {
  auto texture = create_rgba8_texture("Image Texture", levels, max_texture_dimension);
  if (!texture) return make_error(std::move(texture).error());
  CachedTexture t;
  t.texture = std::move(texture).value();
  t.bind_group = texture_bind_group("Image Texture Bind Group", t.texture, sampler);
  for (const MipLevel& l : levels) t.bytes += l.rgba.size();
  return t;
}

CachedTexture placeholder_texture(const Sampler& sampler) {
  static constexpr uint8_t kGrey[4] = {200, 200, 200, 255};
  const MipLevel level{1, 1, std::span<const uint8_t>(kGrey, 4)};
  auto t = image_bind_group(std::span(&level, 1), sampler, 1);
  return std::move(t).value();  // 1 × 1 always fits
}

void rebuild_picture_buffer(ImageLayer& layer) {
  const std::vector<ImageVertex> stream = picture_quad_vertices(layer.lists.layers);
  layer.lists.pictures_changed = false;
  if (stream.empty()) return;
  const uint64_t bytes = stream.size() * sizeof(ImageVertex);
  const std::optional<uint64_t> current =
      layer.vertex_buffer ? std::optional<uint64_t>(layer.vertex_buffer->size) : std::nullopt;
  if (picture_buffer_too_small(current, bytes)) {
    layer.vertex_buffer =
        create_buffer("Image Vertex Buffer", picture_buffer_size(bytes), kBufferVertex | kBufferCopyDst);
  }
  write_buffer(*layer.vertex_buffer, 0, std::span<const ImageVertex>(stream));
}

NeighbourPage build_neighbour_page(const Page& page, uint64_t notebook, std::span<const Vertex> vertices,
                                   uint8_t paper_colour, uint8_t pattern_colour, uint64_t max_vertices) {
  NeighbourPage n;
  n.key = neighbour_key(page, notebook, paper_colour, pattern_colour);
  n.camera_buffer = create_buffer("Neighbor Camera Uniform Buffer", 32, kBufferUniform | kBufferCopyDst);
  n.camera_bind_group = uniform_bind_group("Neighbor Camera Bind Group", n.camera_buffer);
  upload_strokes(n.stroke_meshes, vertices, page.ranges, false, max_vertices);
  const std::array<Vertex, 6> paper = paper_quad(page.size[0], page.size[1], paper_colour_rgba(paper_colour));
  n.paper_buffer = create_buffer("Neighbor Paper Buffer", sizeof paper, kBufferVertex | kBufferCopyDst);
  write_buffer(n.paper_buffer, 0, std::span<const Vertex>(paper));
  const std::vector<PatternVertex> pattern = pattern_instances(static_cast<uint8_t>(page.background), page.size[0],
                                                               page.size[1], pattern_colour_rgba(paper_colour, pattern_colour));
  if (!pattern.empty()) {
    n.pattern_buffer = create_buffer("Neighbor Pattern Buffer", pattern.size() * sizeof(PatternVertex),
                                     kBufferVertex | kBufferCopyDst);
    write_buffer(*n.pattern_buffer, 0, std::span<const PatternVertex>(pattern));
  }
  return n;
}

}  // namespace tavrin::gpu
