#include "gpu/page_resources.h"

#include <algorithm>

#include "gpu/canvas_shader.h"
#include "render/background.h"
#include "render/texture_plan.h"

namespace tavrin::gpu {

uint64_t max_buffer_vertices(uint64_t max_buffer_size) {
  const uint64_t all = max_buffer_size / sizeof(InkVertex);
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

  // `finest`: the finest level the mesh holds (0 and 1: all); the finer ones are not made.
  void add(std::span<const Vertex> strip, uint32_t finest) {
    const bool solid = std::all_of(strip.begin(), strip.end(), [](const Vertex& v) { return v.color[3] >= 1.0f; });
    opaque.push_back(solid ? 1 : 0);
    add_lod_levels(levels, strip, std::max<uint32_t>(finest, 1));
  }
};

// A level the mesh does not hold: its store goes back to the driver.
void drop_level(StrokeLevel& level) {
  level.buffer = Buffer{};
  level.capacity = 0;
  std::vector<VertexRange>().swap(level.ranges);
}

// A level's buffer: room as a grown stroke buffer has (and 4096 vertices) when it is to grow.
void fill_level(StrokeLevel& level, LodStrips& strips, bool grow) {
  const uint64_t n = strips.vertices.size();
  if (level.capacity < n || level.capacity == 0) {
    const uint64_t c = std::max<uint64_t>(grow ? n + stroke_buffer_room(n, 4096) : n, 1);
    level.buffer = create_unfilled_buffer("Strokes LOD Vertex Buffer", ink_buffer_bytes(c), kBufferVertex | kBufferCopyDst);
    level.capacity = c;
  }
  write_ink_vertices(level.buffer, 0, strips.vertices);
  level.ranges.swap(strips.ranges);
}

// The strokes appended after `held_end` in a buffer of their own after the set's last one, with
// room to grow: the last buffer is full (a page drawn beside the current one before has buffers
// of its exact size), and writing the whole page again would cost what a page turn does.
bool append_in_new_mesh(StrokeMeshSet& set, std::span<const Vertex> vertices, std::span<const VertexRange> ranges,
                        uint64_t held_end, uint64_t max_vertices) {
  const uint64_t n = vertices.size();
  if (n == 0 || n > max_vertices || held_end > UINT32_MAX) return false;
  const auto first = static_cast<uint32_t>(held_end);
  if (std::none_of(ranges.begin(), ranges.end(), [](const VertexRange& r) { return r[1] > r[0]; })) return false;
  StrokeMesh mesh;
  if (set.used < set.meshes.size() && set.meshes[set.used].capacity >= n) mesh = std::move(set.meshes[set.used]);
  if (mesh.capacity < n) {
    const uint64_t c = stroke_buffer_capacity(n, true, max_vertices);
    mesh.buffer = create_unfilled_buffer("Strokes Vertex Buffer", ink_buffer_bytes(c), kBufferVertex | kBufferCopyDst);
    mesh.capacity = c;
  }
  mesh.first = first;
  mesh.finest = 0;  // a buffer of exact strips, whatever the reused mesh held
  mesh.ranges.clear();
  MeshExtras extras;
  for (const VertexRange& r : ranges) {
    if (r[1] <= r[0]) continue;  // as the full upload's grouping: empty strokes are not drawn
    mesh.ranges.push_back({r[0] - first, r[1] - first});
    extras.add(vertices.subspan(r[0] - first, r[1] - r[0]), 0);
  }
  write_ink_vertices(mesh.buffer, 0, vertices);
  mesh.opaque.swap(extras.opaque);
  for (uint32_t k = 0; k < kStrokeLodLevels; ++k) fill_level(mesh.levels[k], extras.levels[k], true);
  if (set.used < set.meshes.size()) {
    set.meshes[set.used] = std::move(mesh);
  } else {
    set.meshes.push_back(std::move(mesh));
  }
  ++set.used;
  return true;
}

// Writes a chunk's exact strips into the mesh's buffer, stroke by stroke, so each strip is at
// hand for its levels while it is written; through `staged` where the driver cannot map it.
void write_exact_chunk(StrokeMesh& mesh, const StrokeChunk& chunk, const VertexSource& source, std::vector<Vertex>& strip,
                       std::vector<Vertex>& staged, MeshExtras& extras) {
  extras.clear();
  const uint64_t n = chunk.vertex_count();
  const auto write = [&](std::span<std::byte> bytes) {
    for (const VertexRange& r : chunk.ranges) {
      strip.resize(r[1] - r[0]);
      source(chunk.first + r[0], chunk.first + r[1], strip.data());
      pack_ink_vertices(strip, bytes.subspan(uint64_t{r[0]} * sizeof(InkVertex), strip.size() * sizeof(InkVertex)));
      extras.add(strip, 0);
    }
  };
  if (!fill_buffer(mesh.buffer, ink_vertex_byte(0), n * sizeof(InkVertex), write)) {
    extras.clear();
    staged.resize(n);
    source(chunk.first, chunk.end, staged.data());
    write_ink_vertices(mesh.buffer, 0, staged);
    for (const VertexRange& r : chunk.ranges) extras.add(std::span<const Vertex>(staged).subspan(r[0], r[1] - r[0]), 0);
  }
}

}  // namespace

uint32_t mesh_draw_level(const StrokeMesh& mesh, uint32_t wanted) {
  const uint32_t level = std::min(std::max(wanted, mesh.finest), kStrokeLodLevels);
  if (level == 0) return 0;
  return mesh.levels[level - 1].ranges.size() == mesh.ranges.size() ? level : 0;
}

uint32_t finest_level_held(const StrokeMeshSet& set) {
  uint32_t finest = 0;
  for (size_t i = 0; i < std::min(set.used, set.meshes.size()); ++i) finest = std::max(finest, set.meshes[i].finest);
  return finest;
}

bool drop_finer_levels(StrokeMeshSet& set, uint32_t finest) {
  finest = std::min(finest, kStrokeLodLevels);
  bool dropped = false;
  for (size_t i = 0; i < std::min(set.used, set.meshes.size()); ++i) {
    StrokeMesh& mesh = set.meshes[i];
    if (mesh.finest >= finest) continue;
    // Only a mesh whose coarser levels are whole can draw without the finer ones.
    bool whole = true;
    for (uint32_t k = finest - 1; k < kStrokeLodLevels; ++k) whole = whole && mesh.levels[k].ranges.size() == mesh.ranges.size();
    if (!whole) continue;
    mesh.buffer = Buffer{};
    mesh.capacity = 0;
    for (uint32_t k = 0; k + 1 < finest; ++k) drop_level(mesh.levels[k]);
    mesh.finest = finest;
    dropped = true;
  }
  return dropped;
}

std::optional<size_t> mesh_stroke_at(const StrokeMesh& mesh, uint32_t first, uint32_t end) {
  const auto it = std::lower_bound(mesh.ranges.begin(), mesh.ranges.end(), first,
                                   [](const VertexRange& r, uint32_t f) { return r[0] < f; });
  if (it == mesh.ranges.end() || (*it)[0] != first || (*it)[1] != end) return std::nullopt;
  return static_cast<size_t>(it - mesh.ranges.begin());
}

void upload_strokes(StrokeMeshSet& set, uint32_t vertex_count, const VertexSource& source,
                    std::span<const VertexRange> ranges, bool grow, uint64_t max_vertices, uint32_t finest) {
  finest = std::min(finest, kStrokeLodLevels);
  plan_stroke_chunks(vertex_count, ranges, max_vertices, set.chunks);
  std::vector<Vertex> staged;  // the chunk, only where the driver cannot map a buffer
  std::vector<Vertex> strip;   // one stroke's vertices on their way into the mapped buffer
  MeshExtras extras;
  for (size_t i = 0; i < set.chunks.size(); ++i) {
    StrokeChunk& chunk = set.chunks[i];
    const uint64_t n = chunk.vertex_count();
    if (finest > 0) {
      // Only coarse levels: the strips pass through on their way to them, and a store of exact
      // strips the mesh had goes back to the driver.
      if (i == set.meshes.size()) set.meshes.emplace_back();
      StrokeMesh& mesh = set.meshes[i];
      mesh.buffer = Buffer{};
      mesh.capacity = 0;
      extras.clear();
      for (const VertexRange& r : chunk.ranges) {
        strip.resize(r[1] - r[0]);
        source(chunk.first + r[0], chunk.first + r[1], strip.data());
        extras.add(strip, finest);
      }
    } else if (i == set.meshes.size() || set.meshes[i].capacity < n) {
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
    if (finest == 0) write_exact_chunk(set.meshes[i], chunk, source, strip, staged, extras);
    StrokeMesh& mesh = set.meshes[i];
    mesh.first = chunk.first;
    mesh.ranges.swap(chunk.ranges);  // the chunk's list goes; its storage comes back next time
    mesh.opaque.swap(extras.opaque);
    for (uint32_t k = 0; k < kStrokeLodLevels; ++k) {
      if (k + 1 >= finest) {
        fill_level(mesh.levels[k], extras.levels[k], grow);
      } else {
        drop_level(mesh.levels[k]);
      }
    }
    mesh.finest = finest;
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
  // A mesh of coarse levels alone takes the new strokes into those levels only; a full buffer of
  // exact strips is followed by a new one.
  const bool exact = mesh.finest == 0;
  if (exact && (need > mesh.capacity || need > max_vertices)) {
    return append_in_new_mesh(set, vertices, ranges, held_end, max_vertices);
  }
  if (need > max_vertices) return false;
  // The new strokes' levels go after the held ones, where each level's buffer has room.
  MeshExtras extras;
  for (const VertexRange& r : ranges) {
    if (r[1] <= r[0]) continue;
    extras.add(vertices.subspan(r[0] - held_end, r[1] - r[0]), mesh.finest);
  }
  const auto held_level = [&](uint32_t k) { return k + 1 >= mesh.finest; };
  std::array<uint64_t, kStrokeLodLevels> level_end{};
  for (uint32_t k = 0; k < kStrokeLodLevels; ++k) {
    if (!held_level(k)) continue;
    const StrokeLevel& level = mesh.levels[k];
    if (level.ranges.size() != mesh.ranges.size()) return false;
    level_end[k] = level.ranges.empty() ? 0 : level.ranges.back()[1];
    if (level_end[k] + extras.levels[k].vertices.size() > level.capacity) return false;
  }
  if (exact) write_ink_vertices(mesh.buffer, held_end - mesh.first, vertices);
  for (const VertexRange& r : ranges) {
    if (r[1] <= r[0]) continue;  // as the full upload's grouping: empty strokes are not drawn
    mesh.ranges.push_back({static_cast<uint32_t>(r[0] - mesh.first), static_cast<uint32_t>(r[1] - mesh.first)});
  }
  mesh.opaque.insert(mesh.opaque.end(), extras.opaque.begin(), extras.opaque.end());
  for (uint32_t k = 0; k < kStrokeLodLevels; ++k) {
    if (!held_level(k)) continue;
    StrokeLevel& level = mesh.levels[k];
    const LodStrips& added = extras.levels[k];
    write_ink_vertices(level.buffer, level_end[k], added.vertices);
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
    if (mesh.finest > 0) return false;  // no exact strips to read: they are made from the records
    const uint64_t n = mesh.ranges.back()[1];
    if (n > mesh.capacity) return false;
    if (out.size() < mesh.first + n) out.resize(mesh.first + n);
    if (!read_ink_vertices(mesh.buffer, 0, std::span<Vertex>(out.data() + mesh.first, n))) return false;
  }
  return true;
}

std::vector<bool> read_back_ranges(const StrokeMeshSet& set, std::span<const VertexRange> ranges,
                                   std::span<std::vector<Vertex>* const> out) {
  std::vector<bool> done(ranges.size(), false);
  const size_t used = std::min(set.used, set.meshes.size());
  for (size_t m = 0; m < used; ++m) {
    const StrokeMesh& mesh = set.meshes[m];
    if (mesh.ranges.empty() || mesh.finest > 0) continue;  // coarse levels alone: no exact strips
    const uint64_t n = mesh.ranges.back()[1];
    if (n > mesh.capacity) continue;
    // The span of this mesh's ranges, mapped once: a drag of 500 strokes would map 500 times.
    uint64_t lo = UINT64_MAX, hi = 0;
    for (size_t i = 0; i < ranges.size() && i < out.size(); ++i) {
      const VertexRange r = ranges[i];
      if (done[i] || r[1] < r[0] || r[0] < mesh.first || r[1] > mesh.first + n) continue;
      lo = std::min<uint64_t>(lo, r[0]);
      hi = std::max<uint64_t>(hi, r[1]);
    }
    if (lo >= hi) continue;
    (void)read_mapped_buffer(mesh.buffer, ink_vertex_byte(lo - mesh.first), (hi - lo) * sizeof(InkVertex),
                             [&](std::span<const std::byte> bytes) {
                               // Unpacked straight into each vector, with no list in between.
                               for (size_t i = 0; i < ranges.size() && i < out.size(); ++i) {
                                 const VertexRange r = ranges[i];
                                 if (done[i] || r[1] < r[0] || r[0] < lo || r[1] > hi) continue;
                                 out[i]->resize(r[1] - r[0]);
                                 unpack_ink_vertices(bytes.subspan((r[0] - lo) * sizeof(InkVertex),
                                                                   (r[1] - r[0]) * sizeof(InkVertex)),
                                                     *out[i]);
                                 done[i] = true;
                               }
                             });
  }
  return done;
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
  StrokeMeshSet meshes;
  upload_strokes(meshes, vertices, page.ranges, false, max_vertices);
  return neighbour_page_from(page, neighbour_key(page, notebook, paper_colour, pattern_colour), std::move(meshes),
                             HeldStrokes{}, paper_colour, pattern_colour);
}

NeighbourPage neighbour_page_from(const Page& page, const NeighbourKey& key, StrokeMeshSet meshes, HeldStrokes held,
                                  uint8_t paper_colour, uint8_t pattern_colour) {
  NeighbourPage n;
  n.key = key;
  n.camera_buffer = create_buffer("Neighbor Camera Uniform Buffer", 32, kBufferUniform | kBufferCopyDst);
  n.camera_bind_group = uniform_bind_group("Neighbor Camera Bind Group", n.camera_buffer);
  n.stroke_meshes = std::move(meshes);
  n.held = std::move(held);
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
