// The canvas pass of a frame as a list of commands, worked out without a GPU: which page is
// drawn when, in which order its paper, pattern, pictures and strokes go, and where each stroke's
// stencil reference and the stencil resets fall. The GL frame (gpu/frame_render.h) executes the
// list as it stands.
//
// Every stroke is drawn with its own stencil reference so that a translucent stroke never
// blends over itself; references run 1 .. 255 across the neighbour pages, the current page and
// the live stroke, and when they run out the whole stencil is cleared to 0 before the next
// stroke.
//
// Finished ink is drawn once into a cache the size of the window (the ink pass) and reused
// while only the live stroke or a selection drag changes; each frame then draws the overlay
// pass: the cache copied in whole, the strokes of a running selection drag from their own
// buffers with the drag's transform, and the live stroke. The overlay has a stencil of its own,
// so its references start again at 1. Strokes appended to the current page since the cache was
// drawn are added to it by a pass of their own (the append pass) rather than the ink pass.
//
// A page of thousands of strokes takes the software renderer most of a second to draw, so the
// passes that fill the cache draw the current page's strokes up to a vertex budget and say where
// they stopped: the following frames add the rest by append passes, the page on screen at once.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "render/page_render_data.h"
#include "render/viewport.h"

namespace tavrin {

// Hands out stencil references: before each stroke, step() says whether the stencil must be
// reset first and gives the stroke's reference.
struct StencilCounter {
  uint32_t reference = 0;  // the last one handed out; 0 before the first stroke

  struct Step {
    bool reset = false;
    uint32_t reference = 0;
  };
  Step step() {
    Step s;
    if (reference == 255) {
      s.reset = true;
      reference = 0;
    }
    s.reference = ++reference;
    return s;
  }
};

// One page as the pass draws it. Neighbour pages come first in their list order, the current
// page last.
struct PageDraw {
  uint32_t pattern_vertices = 0;  // 0: no pattern
  uint32_t picture_list = 0;      // the image layer's list of this page
  // The ranges of the stroke buffers to draw, in buffer order (only those in use).
  std::vector<std::span<const VertexRange>> meshes;
  // Where each of those buffers starts in the page's vertex list, and the strokes (as ranges of
  // that list, sorted by their first vertex) left out of this pass.
  std::vector<uint32_t> mesh_first;
  std::span<const VertexRange> left_out;
};

// p' = (xx·x + xy·y + x0, yx·x + yy·y + y0): rows (xx, xy, x0) and (yx, yy, y0).
using Affine2 = std::array<float, 6>;
inline constexpr Affine2 kIdentityAffine{1, 0, 0, 0, 1, 0};

// The strokes of a running selection drag: their vertices stay where the press found them
// and the frame draws them moved by `transform`.
struct DraggedStrokes {
  std::vector<uint64_t> ids;          // sorted
  std::vector<VertexRange> ranges;    // in the page's vertex list, sorted by first vertex
  Affine2 transform = kIdentityAffine;
  // A move (the transform only shifts): the strokes are drawn once into a picture that is moved
  // as a whole. Rotations and scalings draw the strokes themselves, which stay sharp.
  bool moved_only = false;
  Vec2 press{};  // page point of the press that started the drag
  // A move was applied (before the first, a move is shown where it stands, lifted already).
  bool moved = false;
  bool active() const { return !ids.empty(); }
  friend bool operator==(const DraggedStrokes&, const DraggedStrokes&) = default;
};

// What a picture of dragged strokes was drawn from: the same strokes of the same drag, seen by
// the same camera in a target of the same size. The strokes' vertices stay as the press found
// them while the drag runs.
struct DragPictureKey {
  uint64_t notebook = 0;
  uint64_t page_id = 0;
  std::vector<uint64_t> ids;
  std::vector<VertexRange> ranges;
  Vec2 press{};
  std::array<uint32_t, 8> camera_bits{};
  uint32_t width = 0;
  uint32_t height = 0;
  friend bool operator==(const DragPictureKey&, const DragPictureKey&) = default;
};

// A dragged stroke as the overlay draws it: stroke buffer `mesh`, vertices first .. end of it.
struct OverlayStroke {
  uint32_t mesh = 0;
  uint32_t first = 0;
  uint32_t end = 0;
};

// The current page's stroke list as its last upload to the stroke buffers found it, and whether
// the newest history entry only appended strokes at its end: enough to tell, from two marks,
// that the later list is the earlier one with strokes added after it.
struct StrokeListMark {
  uint64_t page_id = 0;
  uint64_t revision = 0;     // of the page's geometry cache
  uint64_t undo_entries = 0;
  uint64_t stroke_count = 0;
  uint64_t last_stroke_id = 0;  // 0 without strokes
  VertexRange last_range{};
  // The newest entry added strokes `appended_from` .. the end (none of them a text box or a
  // picture); `before_id` and `before_range` are the stroke ahead of them (0 and {} for none).
  bool appended = false;
  uint64_t appended_from = 0;
  uint64_t before_id = 0;
  VertexRange before_range{};
  uint64_t generation = 0;  // the canvas's content_generation right after the upload
  friend bool operator==(const StrokeListMark&, const StrokeListMark&) = default;
};

// The mark of a page whose geometry cache is built, uploaded when the canvas's count of buffer
// writes became `generation`.
StrokeListMark stroke_list_mark(const Page& page, uint64_t generation);

// What the ink cache was drawn from; the cache is drawn again when any of it changes. GL names
// of the textures each picture quad was drawn with stand for the textures' contents.
struct InkCacheKey {
  uint64_t content_generation = 0;  // the canvas's count of buffer writes
  StrokeListMark strokes;           // the current page's, at its last upload
  std::array<uint32_t, 8> camera_bits{};  // the current page's camera, bit for bit
  uint32_t width = 0;
  uint32_t height = 0;
  uint8_t paper_colour = 0;
  uint32_t pattern_vertices = 0;
  std::vector<std::pair<NeighbourKey, Vec2>> neighbours;
  std::vector<std::vector<TexturedQuad>> pictures;
  bool pictures_changed = false;
  uint32_t picture_buffer = 0;
  std::vector<uint32_t> picture_textures;  // per quad in drawing order, 0: not drawn
  uint64_t texture_bytes = 0;
  std::vector<VertexRange> left_out;  // the strokes of a selection drag
  friend bool operator==(const InkCacheKey&, const InkCacheKey&) = default;
};

// True when `now` differs from `held` only in where the view looks (scroll and zoom): the picture
// drawn for `held`, moved and scaled, shows what `now` would, less sharply.
bool view_moved_only(const InkCacheKey& held, const InkCacheKey& now);

// The pixels of a target of width × height that the strip `vertices` (page coordinates) covers
// under `camera`, grown by `margin` pixels on each side and kept within the target: x, y from its
// bottom-left corner (GL's way), width, height. None when it covers no pixel.
std::optional<std::array<int32_t, 4>> strip_pixel_rect(std::span<const Vertex> vertices, const CameraUniforms& camera,
                                                       uint32_t width, uint32_t height, int32_t margin);

// A vertex of a textured quad in page coordinates (the image pipeline's layout).
struct PictureVertex {
  float x = 0;
  float y = 0;
  float u = 0;
  float v = 0;
};

// The two triangles that lay a picture of the whole target, drawn under camera `taken`, back
// onto the page moved by `moved` (page coordinates): drawn under another camera, each page point
// lands where that camera puts it.
std::array<PictureVertex, 6> window_picture_quad(const CameraUniforms& taken, const Affine2& moved);

// True when `now` is the list of `held` with strokes added after its end by one history entry:
// same page, one rebuild and one undo entry later, the stroke ahead of the new ones unchanged.
bool strokes_appended(const StrokeListMark& held, const StrokeListMark& now);

// When the cache that holds `held` needs only strokes added to reach `now`: the first vertex (in
// the current page's vertex list) of the strokes to draw over it. That is so when the one buffer
// write since was the upload after a history entry that appended strokes at the end of the same
// page, the strokes before them as they were, and nothing else of the key changed; no selection
// drag runs. None otherwise: the cache is drawn whole.
std::optional<uint32_t> appended_strokes_from(const InkCacheKey& held, const InkCacheKey& now);

enum class DrawOp : uint8_t {
  BindCamera,        // page: bind group 0 = the page's camera
  Paper,             // page: background pipeline, its paper buffer, vertices 0 .. 6
  Pattern,           // page: pattern pipeline, its pattern buffer, vertices 0 .. end
  Pictures,          // page: the pictures, text boxes and PDF page of image list `index`
  InkPipeline,       // set the ink pipeline
  StrokeBuffer,      // page: vertex buffer = stroke buffer `index` of the page
  StencilReset,      // stencil reset pipeline, vertices 0 .. 3, then the ink pipeline again
  StencilReference,  // set the stencil reference to `index`
  Draw,              // vertices first .. end of the bound buffer
  LiveBuffer,        // vertex buffer = the live stroke buffer
  CopyCache,         // the ink cache drawn over the whole target, vertices 0 .. 3
  DragTransform,     // index 1: the ink pipeline moves vertices by the drag's transform; 0: it does not
  Preview,           // the ink preview, the last whole picture of the ink, moved and scaled to the view
  DragPicture,       // the picture of the dragged strokes, moved by the drag
};

struct DrawCommand {
  DrawOp op = DrawOp::Draw;
  uint32_t page = 0;   // index into the pages given to the plan
  uint32_t index = 0;  // buffer, list or stencil reference
  uint32_t first = 0;
  uint32_t end = 0;
  friend bool operator==(const DrawCommand&, const DrawCommand&) = default;
};

// The vertices of the current page's strokes one pass into the ink cache draws at most (a
// stroke that starts within it is drawn whole): about a tenth of a second on llvmpipe.
inline constexpr uint32_t kInkPassVertexBudget = 1u << 20;

// The stroke vertices drawn into the ink cache before the pass waits for the GPU to finish
// them. A software rasteriser bins every triangle it has not rasterised yet and keeps that
// memory for later scenes: a page of 640,000 vertices drawn at once leaves ~66 MiB of bins
// behind on llvmpipe (a plain flush queues the scenes and keeps most of it); finished every
// 131,072 vertices, the shown page's heap falls from ~86 MiB to ~20 MiB.
inline constexpr uint32_t kInkFlushVertices = 1u << 17;

// The commands of the canvas pass: each page (paper, pattern, pictures, then its strokes), then
// the live stroke when it has vertices, drawn with the last page's camera. Of the last page's
// strokes only those starting within `last_page_budget` vertices drawn are planned; the result
// is the first vertex (in its vertex list) of the first stroke left for later, none when all
// are planned. `out` keeps its storage between frames.
std::optional<uint32_t> plan_canvas_pass(std::span<const PageDraw> pages, uint32_t live_vertex_count,
                                         std::vector<DrawCommand>& out, uint32_t last_page_budget = UINT32_MAX);

// The overlay pass over the ink cache: the cache, then the dragged strokes of the current page
// (page index `current_page`, buffers of that page) with the drag's transform, then the live
// stroke.
// With `preview` the pass starts from the ink preview (Preview, after the camera) instead of the
// cache; with `drag_picture` the dragged strokes are drawn as their picture (DragPicture) before
// any dragged strokes given.
struct OverlayPictures {
  bool preview = false;
  bool drag_picture = false;
};
void plan_overlay_pass(uint32_t current_page, std::span<const OverlayStroke> dragged, uint32_t live_vertex_count,
                       std::vector<DrawCommand>& out, OverlayPictures pictures = {});

// The pass that draws dragged strokes once into their own picture, cleared to transparent, where
// the press found them: the current page's camera, then each stroke with its stencil reference.
void plan_drag_picture_pass(uint32_t current_page, std::span<const OverlayStroke> dragged,
                            std::vector<DrawCommand>& out);

// The pass that adds strokes to the ink cache: the cache drawn into the target (with several
// samples, so that the new strokes' edges are smoothed as the overlay smooths the live stroke's;
// `copy_cache` false with one sample, where the pass keeps the target's colour instead), then
// the current page's strokes from vertex `first` of its list on (but those it leaves out), each
// with its own stencil reference, as far as `budget` reaches; the result as plan_canvas_pass's.
std::optional<uint32_t> plan_append_pass(uint32_t current_page, const PageDraw& page, uint32_t first, bool copy_cache,
                                         std::vector<DrawCommand>& out, uint32_t budget = UINT32_MAX);

// Where the dragged strokes lie in the page's stroke buffers (`mesh_first` and the ranges of
// each buffer, as in PageDraw). Ranges no buffer holds are left out.
std::vector<OverlayStroke> locate_dragged_strokes(std::span<const VertexRange> dragged,
                                                  std::span<const uint32_t> mesh_first,
                                                  std::span<const std::span<const VertexRange>> meshes);

}  // namespace tavrin
