#include "gpu/page_resources.h"

#include <algorithm>

#include "render/background.h"
#include "render/texture_plan.h"

namespace tavrin::gpu {

uint64_t max_buffer_vertices(uint64_t max_buffer_size) { return max_buffer_size / sizeof(Vertex); }

void upload_strokes(StrokeMeshSet& set, std::span<const Vertex> vertices, std::span<const VertexRange> ranges,
                    bool grow, uint64_t max_vertices) {
  const auto vertex_count = static_cast<uint32_t>(std::min<size_t>(vertices.size(), UINT32_MAX));
  const VertexSource from_list = [vertices](uint32_t first, uint32_t end, Vertex* out) {
    std::copy(vertices.begin() + first, vertices.begin() + end, out);
  };
  upload_strokes(set, vertex_count, from_list, ranges, grow, max_vertices);
}

void upload_strokes(StrokeMeshSet& set, uint32_t vertex_count, const VertexSource& source,
                    std::span<const VertexRange> ranges, bool grow, uint64_t max_vertices) {
  plan_stroke_chunks(vertex_count, ranges, max_vertices, set.chunks);
  std::vector<Vertex> staged;  // only where the driver cannot map a buffer
  for (size_t i = 0; i < set.chunks.size(); ++i) {
    StrokeChunk& chunk = set.chunks[i];
    const uint64_t n = chunk.vertex_count();
    if (i == set.meshes.size() || set.meshes[i].capacity < n) {
      const uint64_t c = stroke_buffer_capacity(n, grow, max_vertices);
      StrokeMesh mesh;
      // Only the strokes' ranges are ever drawn: the rest of the store is never filled.
      mesh.buffer = create_unfilled_buffer("Strokes Vertex Buffer", c * sizeof(Vertex), kBufferVertex | kBufferCopyDst);
      mesh.capacity = c;
      if (i == set.meshes.size()) {
        set.meshes.push_back(std::move(mesh));
      } else {
        set.meshes[i] = std::move(mesh);
      }
    }
    const auto write = [&](std::span<std::byte> bytes) {
      source(chunk.first, chunk.end, reinterpret_cast<Vertex*>(bytes.data()));
    };
    if (!fill_buffer(set.meshes[i].buffer, 0, n * sizeof(Vertex), write)) {
      staged.resize(n);
      source(chunk.first, chunk.end, staged.data());
      write_buffer(set.meshes[i].buffer, 0, std::span<const Vertex>(staged));
    }
    StrokeMesh& mesh = set.meshes[i];
    mesh.first = chunk.first;
    mesh.ranges.swap(chunk.ranges);  // the chunk's list goes; its storage comes back next time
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
  write_buffer(mesh.buffer, (held_end - mesh.first) * sizeof(Vertex), vertices);
  for (const VertexRange& r : ranges) {
    if (r[1] <= r[0]) continue;  // as the full upload's grouping: empty strokes are not drawn
    mesh.ranges.push_back({static_cast<uint32_t>(r[0] - mesh.first), static_cast<uint32_t>(r[1] - mesh.first)});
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
    if (!read_buffer(mesh.buffer, 0, std::as_writable_bytes(into))) return false;
  }
  return true;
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
