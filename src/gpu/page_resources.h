// The GPU copies of what the canvas draws on a page: stroke vertex buffers, the picture texture
// cache with its vertex buffer, and the records of neighbour pages. What goes into them is
// decided in page_render_data.h; this file makes and fills the buffers and textures.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/result.h"
#include "gpu/resources.h"
#include "render/held_vertices.h"
#include "render/page_render_data.h"
#include "render/stroke_lod.h"

namespace tavrin::gpu {

// A coarse level of a stroke buffer's strips (render/stroke_lod.h) in a buffer of its own
// ("Strokes LOD Vertex Buffer"): the same strokes in the same order, fewer vertices each.
struct StrokeLevel {
  std::vector<VertexRange> ranges;  // one per range of the mesh, relative to this buffer
  Buffer buffer;
  uint64_t capacity = 0;  // vertices
};

// One vertex buffer holding a run of strokes ("Strokes Vertex Buffer").
struct StrokeMesh {
  std::vector<VertexRange> ranges;  // one per stroke, relative to the buffer
  uint32_t first = 0;               // where the buffer starts in the page's vertex list
  Buffer buffer;
  uint64_t capacity = 0;  // vertices
  std::vector<uint8_t> opaque;  // per range: 1 when all its vertices have alpha 1
  // Coarse levels 1 .. kStrokeLodLevels, made with the buffer from the same vertices; the
  // exact strips stay in `buffer` (read back, hit tests and export use those).
  std::array<StrokeLevel, kStrokeLodLevels> levels;
  // The finest level the mesh holds: 0 with the exact strips in `buffer`; above, `buffer` is
  // empty and so are the levels finer than this one (a dense page seen from afar).
  uint32_t finest = 0;
};

// The level a mesh draws when the zoom asks for `wanted`: that one, or the mesh's finest when
// it holds nothing that fine; 0 (the exact strips) when the level it would draw is not whole.
uint32_t mesh_draw_level(const StrokeMesh& mesh, uint32_t wanted);

// The range of the mesh's stroke that starts at `first` (relative to the mesh) and ends at
// `end`: its index, or none.
std::optional<size_t> mesh_stroke_at(const StrokeMesh& mesh, uint32_t first, uint32_t end);

struct StrokeMeshSet {
  std::vector<StrokeMesh> meshes;
  size_t used = 0;  // meshes holding strokes this time
  std::vector<StrokeChunk> chunks;  // the last grouping, kept for its storage
};

// The finest level any mesh of the set in use holds.
uint32_t finest_level_held(const StrokeMeshSet& set);

// The meshes in use that hold levels finer than `finest` give those back, the exact strips with
// them (they cannot be read back then). Says whether any did.
bool drop_finer_levels(StrokeMeshSet& set, uint32_t finest);

// The most vertices one buffer may hold on this device.
uint64_t max_buffer_vertices(uint64_t max_buffer_size);

// Puts a page's stroke vertices on the GPU, split at stroke boundaries into buffers of at most
// max_vertices. A buffer large enough is reused; a new one holds exactly its chunk, or with
// `grow` twice the need and at least 65536 vertices. The set keeps at least one buffer once it
// has one. Each buffer gets its coarse levels and the opacity of each stroke beside it.
void upload_strokes(StrokeMeshSet& set, std::span<const Vertex> vertices, std::span<const VertexRange> ranges,
                    bool grow, uint64_t max_vertices);

// Writes the vertices [first, end) of a page's vertex list to `out`.
using VertexSource = std::function<void(uint32_t first, uint32_t end, Vertex* out)>;

// As above, for a vertex list of `vertex_count` that is never put together in one piece: each
// buffer's run is written by `source` straight into the buffer's store (a full page's list is
// ~150 MiB, and putting it together first cost as much again as the upload).
// With `finest` above 0 the exact strips and the levels finer than `finest` stay off the GPU:
// the buffers hold the coarser levels alone, and the strips cannot be read back.
void upload_strokes(StrokeMeshSet& set, uint32_t vertex_count, const VertexSource& source,
                    std::span<const VertexRange> ranges, bool grow, uint64_t max_vertices, uint32_t finest = 0);

// Writes the vertices of strokes added at the end of the page into the last buffer after what it
// holds, when that buffer has room and stays within max_vertices; `ranges` are the new strokes'
// ranges in the page's vertex list and must follow the buffer's last stroke directly; their
// coarse levels go after those of the buffer's strokes (a buffer of coarse levels alone takes
// those only). False, with nothing written, otherwise
// (the caller then uploads the page whole).
bool append_strokes(StrokeMeshSet& set, std::span<const Vertex> vertices, std::span<const VertexRange> ranges,
                    uint64_t max_vertices);

// Reads the strokes the set's buffers hold back into `out`, each vertex at its index in the
// page's vertex list as it was uploaded (`out` grows to the end of the last stroke; what lies
// between strokes is left as it is). False when a buffer could not be read, or a mesh holds
// coarse levels alone.
bool read_back_strokes(const StrokeMeshSet& set, std::vector<Vertex>& out);

// Reads the vertices [ranges[i][0], ranges[i][1]) of the page's vertex list as uploaded into
// `*out[i]` (which becomes exactly those), mapping each buffer once for all the ranges it holds.
// A range that no exact mesh holds whole, or whose buffer could not be read, leaves its vector
// untouched and is false in the answer.
std::vector<bool> read_back_ranges(const StrokeMeshSet& set, std::span<const VertexRange> ranges,
                                   std::span<std::vector<Vertex>* const> out);

// A texture of the cache with its bind group.
struct CachedTexture {
  Texture texture;
  BindGroup bind_group;
  uint64_t bytes = 0;  // the sum of its levels' byte lengths
};

using TextureCache = std::unordered_map<std::string, CachedTexture>;

struct ImageLayer {
  PictureLists lists;
  TextureCache textures;       // filled and trimmed by the frame's texture work
  uint64_t texture_bytes = 0;  // kept by the frame's texture work
  std::optional<Buffer> vertex_buffer;  // "Image Vertex Buffer": the picture stream of all lists
};

// An RGBA8 texture with the given mip levels (level 0 first) sampled with `sampler`, under the
// bind group "Image Texture Bind Group". Fails when the levels do not fit the texture's size or
// level 0 exceeds the device's texture limit.
Result<CachedTexture, std::string> image_bind_group(std::span<const MipLevel> levels, const Sampler& sampler,
                                                    uint32_t max_texture_dimension);

// A 1 × 1 light grey texture, shown for pictures whose image is not loaded yet.
CachedTexture placeholder_texture(const Sampler& sampler);

// Rewrites the image vertex buffer from the lists and clears pictures_changed. A buffer too
// small is replaced by one of twice the need and at least 1 KiB, so growing pictures do not
// reallocate it every time; without quads the buffer is left as it is.
void rebuild_picture_buffer(ImageLayer& layer);

// The GPU record of a neighbour page in the continuous layout.
struct NeighbourPage {
  NeighbourKey key;
  Buffer camera_buffer;         // "Neighbor Camera Uniform Buffer", 32 bytes
  BindGroup camera_bind_group;  // "Neighbor Camera Bind Group"
  StrokeMeshSet stroke_meshes;
  Buffer paper_buffer;                  // "Neighbor Paper Buffer", 144 bytes
  std::optional<Buffer> pattern_buffer; // "Neighbor Pattern Buffer"; none for a blank page
  Vec2 offset;                          // in the page stack, relative to the current page
  // Strokes of the page whose vertices these buffers alone hold (the page was current and its
  // buffers were handed over); empty for a record built from the page's own vertices.
  HeldStrokes held;
};

// Builds the record of a page of the canvas's notebook `notebook` with the canvas's colours from
// its stroke vertices as gather_page_vertices gives them (its camera is written by the caller).
NeighbourPage build_neighbour_page(const Page& page, uint64_t notebook, std::span<const Vertex> vertices,
                                   uint8_t paper_colour, uint8_t pattern_colour, uint64_t max_vertices);

// The record of a page whose strokes `meshes` already hold as an upload of the page would (the
// buffers of the page that was current, handed over): camera, paper and pattern are made, the
// strokes are not written again. `key` is what the buffers were filled from.
NeighbourPage neighbour_page_from(const Page& page, const NeighbourKey& key, StrokeMeshSet meshes, HeldStrokes held,
                                  uint8_t paper_colour, uint8_t pattern_colour);

}  // namespace tavrin::gpu
