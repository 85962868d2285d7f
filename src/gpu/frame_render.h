// One frame into the window: the canvas (neighbour pages, the current page, the live stroke)
// and then the user interface's pass, submitted and presented together.
//
// The finished ink is drawn into the ink cache (targets.h) only when what it shows changed: the
// page's buffers, the view, the paper, the pictures and their textures, the neighbours, or the
// strokes a selection drag leaves out. Strokes appended at the end of the current page (a
// finished stroke) are drawn onto the cache alone; anything else draws it whole, a full page
// over a few frames (draw_plan.h). When only the view moved (a zoom, a scroll), the frame shows
// the last whole picture moved and scaled instead, and the cache is drawn for the view after it
// is presented. A moved selection is drawn into a picture of its own once and that is shifted. A frame copies the cache into the window, and when a live
// stroke or a selection drag is on screen draws them over it in a pass of their own, so drawing
// on a full page costs what drawing on an empty one does.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>

#include "editing/selection.h"
#include "gpu/canvas_renderer.h"
#include "gpu/pipeline.h"
#include "gpu/surface.h"
#include "render/frame_damage.h"

namespace tavrin::gpu {

// What the frame does after render_frame: reconfigure the surface (then sync the current page),
// report "Surface present timeout", or nothing.
enum class FrameResult : uint8_t { Reconfigure = 0, Timeout = 1, Done = 2 };

// The result for an acquisition that did not give a texture to draw into, or none to go on.
std::optional<FrameResult> frame_result_for(AcquireOutcome outcome);

// The GUI toolkit's renderer as the frame drives it.
class UiRenderer {
 public:
  virtual ~UiRenderer() = default;
  // Textures the toolkit created or changed this frame.
  virtual void apply_texture_updates() = 0;
  // Textures the toolkit no longer needs.
  virtual void apply_texture_frees() = 0;
  // Uploads vertex, index and uniform data for this frame's primitives.
  virtual void prepare() = 0;
  virtual bool has_primitives() const = 0;
  // A number for what this frame's primitives draw: the same number, the same pixels.
  virtual uint64_t picture() const = 0;
  // The same piece by piece with the pixels each may paint; empty: not known (any change then
  // draws the whole window).
  virtual std::vector<UiPart> parts() const { return {}; }
  // Draws the primitives over the target's contents with one sample and no stencil; only inside
  // `clip` when there is one.
  virtual void draw(const SurfaceView& target, const std::optional<PixelRect>& clip) = 0;
};

// Draws and presents one frame. Without a surface (suspended) nothing is drawn and the result
// is Done; an occluded window is Done without drawing as well. `ui` may be null: no interface.
// On a surface that keeps its pixels, a frame in which only the live stroke or pieces of the
// interface changed draws and composes the rectangle they cover alone (render/frame_damage.h).
FrameResult render_frame(Canvas& canvas, UiRenderer* ui);

// The canvas follows a running selection drag on the current page (its geometry cache up to
// date): the dragged strokes are left out of the ink cache and drawn over it with the drag's
// transform, a move's from its press on (where they stand until the first move); the quads of
// dragged pictures and text boxes are taken again from their points.
// When a drag ends with vertices the page's buffers do not hold yet (a gesture settled without
// finish_selection, which syncs), the page is synced here. Once a gesture is pressed, before its
// first move, its snapshot gets back the vertices the stroke buffers hold for its strokes, so
// that its end moves them with their points.
void follow_selection_drag(Canvas& canvas, Page& page, Selection& selection);

// Draws the ink pass into the ink cache unless the cache already holds what `pages` (the
// neighbour pages, then the current page, without the dragged strokes) would draw; only the
// appended strokes when appended_strokes_from says so. Each pass draws the current page's
// strokes up to the canvas's ink_pass_budget; the next call goes on where it stopped.
void draw_ink_cache(Canvas& canvas, std::span<const PageDraw> pages);

// True while the ink cache lacks strokes of the current page a later frame will add, or the
// last frame showed the preview in its place: the caller asks for that frame.
bool ink_cache_filling(const Canvas& canvas);

// After a frame that showed the preview (the view had moved since the ink cache was drawn): draws
// the cache for the view, as far as a pass's budget goes. The caller runs it once that frame is
// presented, so the moved view is on screen before the ink is drawn; a frame that comes first
// draws the ink itself before it composes.
void draw_owed_ink(Canvas& canvas);

// The pages a turn goes to next (nearest first; loaded, their geometry caches up to date) are
// drawn ahead into pictures, one a call, once the view has stood still for kStillBeforeAhead:
// a turn to one then shows it at once. Pages with pictures or text boxes, and pages beyond one
// ink pass's budget, are passed over. The result is when to call again (none: all are drawn).
inline constexpr std::chrono::milliseconds kStillBeforeAhead{400};
std::optional<Instant> draw_pages_ahead(Canvas& canvas, std::span<const Page* const> pages, Instant now);

// The continuous layout's counterpart: the pages a turn brings into the window (nearest first;
// loaded, their geometry caches up to date) get their stroke buffers, one a call, once the view
// has stood still for kStillBeforeAhead; the turn then draws them from those buffers instead of
// writing them in its frame. Records of other pages, or of a page since changed, go; pages
// beyond one ink pass's budget are passed over. The result is when to call again (none: all
// are uploaded).
std::optional<Instant> upload_pages_ahead(Canvas& canvas, std::span<const Page* const> pages, Instant now);

// Draws the pictures, text boxes and PDF page of image list k: nothing while the layer has no
// vertex buffer, k has no list or an empty one, or pictures_changed is set. A quad is drawn
// with the texture of its cache key, or else of its plain key (a PDF page rendered at another
// size); without either it is not drawn.
void draw_layer_pictures(Canvas& canvas, RenderPass& pass, size_t k);

}  // namespace tavrin::gpu
