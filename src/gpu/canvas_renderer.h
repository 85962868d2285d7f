// The canvas renderer: the GPU half (canvas_gpu.h), the viewport, and the page resources and
// live stroke that follow the open page. It is the model's `PageRenderer`, so every edit of the
// current page ends in `sync_renderer_page` here. UI thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/clock.h"
#include "base/result.h"
#include "render/draw_plan.h"
#include "render/held_vertices.h"
#include "gpu/canvas_gpu.h"
#include "gpu/page_resources.h"
#include "ink/live_stroke.h"
#include "ink/live_stroke_update.h"
#include "model/text_layout.h"
#include "model/ports.h"
#include "model/page.h"
#include "model/page_list.h"
#include "render/page_budget.h"
#include "render/page_render_data.h"
#include "render/viewport.h"

namespace tavrin::gpu {

// A page drawn ahead of a turn to it: its ink as the ink cache would hold it, were the page
// current under the view as it stands (frame_render.h), and the record it was drawn from, whose
// buffers the turn takes as the current page's.
struct PagePicture {
  InkCache target;
  NeighbourKey page;
  std::array<uint32_t, 8> camera_bits{};
  std::optional<NeighbourPage> record;
};

// The view the pages ahead are drawn for (the current page as shown, the camera), since when it
// stands still, and the pages drawn or passed over for it.
struct AheadView {
  std::optional<NeighbourKey> current;
  std::array<uint32_t, 8> camera_bits{};
  Instant since{};
  std::vector<uint64_t> done;
};

struct Canvas final : PageRenderer {
  std::optional<uint64_t> editing_text_id;  // this text box is not drawn as a texture

  CanvasGpu gpu;
  // Viewport, surface size, current and largest page size, paper colour and the ink lift.
  CanvasView view;

  // Page resources.
  StrokeMeshSet stroke_meshes;  // the current page's strokes
  ImageLayer image_layer;
  std::vector<NeighbourPage> neighbours;
  TextRequests text_requests;
  uint32_t pattern_vertex_count = 6;
  uint8_t pattern_kind = 1;    // the current page's Background
  uint8_t pattern_colour = 0;  // 0 light, 1 medium, 2 strong, 3 blue, 4 green
  float text_zoom_bucket = 1.0f;  // set by the frame's text-texture work
  // Lays out text boxes for their textures; none until text layout is available.
  const TextLayouter* text_layouter = nullptr;

  // Live stroke: the record finish_stroke reads, the ruler it may snap to, and its buffer
  // (pipelines' "Live Stroke Vertex Buffer") with its capacity in vertices.
  LiveStroke live;
  SnapLine snap;
  Ruler ruler;
  uint64_t live_capacity = kLiveBufferVertices;

  std::vector<DrawCommand> draw_commands;  // the last ink pass's plan, kept for its storage
  // The current page's stroke vertices one ink pass draws at most (draw_plan.h).
  uint32_t ink_pass_budget = kInkPassVertexBudget;
  // A current page of more stroke vertices keeps only the levels of detail its zoom draws on the
  // GPU (finest_held_level).
  uint64_t coarse_only_vertices = kCoarseOnlyStrokeVertices;
  // Counts the writes of page buffers (strokes, paper, pattern, neighbours): the ink cache is
  // drawn again after any.
  uint64_t content_generation = 0;
  // An upload let the page's strokes give back enough heap to hand it to the system once the
  // frame drawn from the upload is on the screen (freed_worth_a_trim); the frame's owner trims.
  bool heap_trim_owed = false;
  // Such an upload's page: the frame that completes its ink hands the heap back before it is
  // shown (drawing the page's ink left as much again free in the renderer's heap).
  bool trim_when_ink_drawn = false;
  // The current page's stroke list at its last upload: the ink cache adds strokes appended
  // since instead of drawing the page again.
  StrokeListMark current_strokes;
  // The strokes of a running selection drag, drawn over the ink cache (frame_render.h).
  DraggedStrokes dragged;
  // The pages a turn goes to next, drawn ahead while the view stands still.
  std::vector<PagePicture> page_pictures;
  AheadView ahead;
  // In the continuous layout, the pages a turn brings into the window, their strokes uploaded
  // while the view stands still: the turn draws them from these buffers.
  std::vector<NeighbourPage> uploaded_ahead;

  // A page's stroke vertices gathered for an upload; its storage is kept while it is small.
  std::vector<Vertex> upload_scratch;
  // The current page's ink strokes give their CPU vertices back once uploaded; the stroke
  // buffers keep them (render/held_vertices.h).
  HeldStrokes held;
  // Pages that were current before, with the buffers holding their strokes, until the frame
  // draws them as neighbours with those buffers (prepare_neighbour_pages), gives the strokes
  // their vertices back (settle_held_pages) or the page is current again. Neighbour records
  // that held strokes of their own come here too when they are no longer asked for.
  struct ParkedPage {
    HeldStrokes held;
    StrokeMeshSet meshes;
    std::optional<NeighbourKey> key;  // what the buffers were filled from, when known
  };
  std::vector<ParkedPage> parked;
  // The pages shown most recently, for the geometry budget, where it found them last, and the
  // pages it weighs next in turn.
  RecentPages recent_pages;
  PagePlaces recent_places;
  PageSweep page_sweep;

  // What the stroke buffers were last filled from. Pages loaded by navigation arrive with a
  // clean geometry cache, so the dirty flag alone cannot tell that the buffers are stale.
  std::optional<NeighbourKey> shown_page;
  // The text boxes of the current page shown as placeholders, as its last sync found them.
  size_t placeholder_text_boxes = 0;
  // Which notebook's pages the canvas draws, counted up each time another takes its place: what
  // it holds of the old one's pages never passes for a page of the new one with the same id.
  uint64_t notebook = 0;

  void sync_renderer_page(Page& page) override;
  void set_hidden_stroke(std::optional<uint64_t> stroke_id) override { editing_text_id = stroke_id; }
};

// The canvas for a window of width × height pixels on the given instance and surface.
Result<std::unique_ptr<Canvas>, CanvasGpuError> create_canvas(Instance instance, Surface surface, uint32_t width,
                                                              uint32_t height);

// True when the canvas's buffers hold this page as it stands (same page, same geometry).
bool canvas_shows(const Canvas& canvas, const Page& page);

// Another notebook takes the open one's place: the neighbour records, the shown page and the
// held and parked strokes of the old one's pages are let go (the stroke buffers stay for reuse),
// and `notebook` moves on so that no key made before matches again. Call before the new
// notebook's current page is synced.
void show_other_notebook(Canvas& canvas);

// The most vertices one stroke buffer may hold on this device.
uint64_t max_stroke_buffer_vertices(const Canvas& canvas);

// Writes the camera of the current page and of every neighbour page (in list order).
void update_camera(Canvas& canvas);

// Reconfigures the surface for a new size and, when the page was refitted, writes the cameras.
bool configure_canvas_surface(Canvas& canvas, uint32_t width, uint32_t height, const std::string& translated_hint);

// Paper colour 0 .. 4 and the lift of dark ink on dark paper. A new colour rewrites the paper
// quad and the pattern; the camera is written in every case.
void set_paper_colour(Canvas& canvas, uint8_t index, bool adapt_ink);

// Recomputes and uploads the current page's pattern (kind, page size, paper and pattern colour).
void update_paper_pattern(Canvas& canvas);

// The quads of a page with this canvas's colours and text layout; new text boxes are queued in
// text_requests.
std::vector<TexturedQuad> prepare_text_textures(Canvas& canvas, const Page& page, bool skip_editing,
                                                uint64_t editing_id);

// Brings the page's geometry cache up to date as rebuild_geometry_cache(Page&) does, except that
// the strokes whose vertices the canvas's buffers hold for it unchanged (the page turned from,
// drawn as a neighbour from them) stay held with their counts instead of being made again from
// their records. For pages about to be drawn around the current one or ahead of a turn.
void rebuild_page_geometry(const Canvas& canvas, Page& page);

// Brings the neighbour records in line with the requested pages (offset in the page stack
// relative to the current page, and the page, whose geometry cache is up to date), reusing
// records whose key still matches, and replaces the image lists 1 ... when they changed. A page
// that was current and is parked with buffers still matching it is drawn from those buffers
// (its strokes stay held there) rather than read back and uploaded again; a record holding
// strokes that is no longer asked for is parked for settle_held_pages.
void prepare_neighbour_pages(Canvas& canvas, std::span<const std::pair<Vec2, const Page*>> neighbours);

// Pages that were current before, and are not drawn as neighbours from their buffers, get back
// the vertices their strokes gave to the stroke buffers, read from those buffers; then the
// buffers go. A page whose vertex data alone exceed
// `budget` is not read back: it gives its geometry back (release_page_geometry) as the budget
// would right after. Run after the neighbours are prepared, so that a page turned from keeps
// its buffers as a neighbour (keep_page_geometry_in_budget runs it first, with its budget).
void settle_held_pages(Canvas& canvas, PageList& pages, uint64_t budget = kPageGeometryBudgetBytes);

// The copies in `snapshot` of the current page's strokes with these ids (sorted) get back the
// vertices the stroke buffers hold for them; the page strokes stay held (a selection drag's end
// gives them the copies' vertices, moved).
void restore_held_strokes(Canvas& canvas, Page& page, std::span<Stroke> snapshot,
                          std::span<const uint64_t> sorted_ids);

// After the frame synced the current page and prepared its neighbours: the pages it does not
// draw give their render vertices back beyond the budget, the least recently shown first
// (page_budget.h). Drawn pages and pages with unbuilt changes keep theirs. Weighs the drawn, the
// recently shown and the sweep's pages only (pages_to_weigh). Returns how many pages gave theirs.
size_t keep_page_geometry_in_budget(Canvas& canvas, PageList& pages, size_t current,
                                  uint64_t budget = kPageGeometryBudgetBytes);
// The same with the pages' size runs made already (page_size_runs): a long notebook's runs are
// not made again each frame.
size_t keep_page_geometry_in_budget(Canvas& canvas, PageList& pages, const PageSizeRuns& runs, size_t current,
                                    uint64_t budget = kPageGeometryBudgetBytes);

// The GPU record of a page drawn on its own under the current page's camera, as a turn to it
// would upload it: for drawing it ahead of the turn.
NeighbourPage build_page_ahead(Canvas& canvas, const Page& page);

// The live stroke: the model's samples go in, the re-tessellated stroke goes to the live buffer.
void begin_live_stroke(Canvas& canvas, float x, float y, float pressure, double time);
void extend_live_stroke(Canvas& canvas, float x, float y, float pressure, double time);
void upload_live_stroke(Canvas& canvas);
// Uploads the live stroke's vertices as they are (a snapped figure replaced the tessellation),
// growing the buffer when they do not fit.
void upload_live_vertices(Canvas& canvas);

}  // namespace tavrin::gpu
