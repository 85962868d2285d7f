// The viewport maps page units (tenths of a millimetre) to window pixels and back, fits the
// current page into the free part of the window and yields the camera uniform that every canvas
// shader reads. The page stack places the pages of a continuous notebook one below the other.
//
// Everything here is plain arithmetic on `CanvasView`, the part of the canvas the viewport works
// on. The operations that change the mapping (`pan_view`, `zoom_at`, `scroll_to_y`,
// `fit_page_to_window`) do not touch the GPU: the canvas wraps each of them and then writes the
// camera (`update_camera` on the GPU side), from `camera_uniforms` and `neighbour_camera`.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "model/page.h"
#include "model/page_records.h"
#include "model/page_sizes.h"

namespace tavrin {

// All fields f32. Sizes are (w, h) in x and y.
struct Viewport {
  Vec2 page_size = kA4Extent;  // page units: the page being shown
  Vec2 viewport_size;                // pixels: the surface size
  Vec2 origin;                       // pixels: screen position of page (0, 0) at zero scroll, user zoom 1
  Vec2 page_screen_size;             // pixels: page_size × zoom
  float zoom = 1.0f;                 // pixels per page unit: the fit factor
  float inset_left = 0.0f;           // pixels covered by side panels
  float inset_right = 0.0f;
  Vec2 scroll;                       // page units: the user's pan
  float user_zoom = 1.0f;            // the user's zoom on top of the fit, 0.25 ... 10
  friend bool operator==(const Viewport&, const Viewport&) = default;
};

inline constexpr float kMinUserZoom = 0.25f;
inline constexpr float kMaxUserZoom = 10.0f;

// The canvas fields the viewport reads and writes. The canvas holds one of these; the GPU side
// keeps the rest.
struct CanvasView {
  uint32_t surface_width = 1;   // the size last passed to configure_surface, pixels
  uint32_t surface_height = 1;
  Vec2 current_page_size = kA4Extent;
  Vec2 largest_page_size = kA4Extent;  // component-wise maximum of the notebook's pages, ≥ 1
  uint8_t paper_colour = 0;              // 0 white, 1 cream, 2 pink, 3 dark grey, 4 black
  bool adapt_ink_colors = false;
  Viewport viewport;
  friend bool operator==(const CanvasView&, const CanvasView&) = default;
};

// The 32-byte uniform at group 0, binding 0 of every canvas shader. A page point p lands in clip
// space at p × transform_scale + transform_offset.
struct CameraUniforms {
  float transform_scale[2] = {0.0f, 0.0f};
  float transform_offset[2] = {0.0f, 0.0f};
  // x = 1 lifts dark ink on dark paper; z, w = half the target's size in pixels, which the ink
  // shader's edge smoothing measures in (0: no smoothing).
  float ink_params[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};
static_assert(sizeof(CameraUniforms) == 32, "the shaders read a 32-byte camera block");

// The pages one below the other, touching, each centred horizontally on the anchor page, which
// lies at (0, 0). Held as the runs of page sizes, so that its size and the work on it grow with
// the number of distinct sizes in a row, not with the pages; a page's place is worked out when
// asked for (in double precision, so that pages far from the anchor stay apart).
struct PageStack {
  PageSizeRuns runs;
  size_t anchor = 0;        // the page at (0, 0)
  double anchor_top = 0.0;  // the anchor's top measured from the first page's top
  float anchor_width = 0.0f;
};

// The number of pages in the stack.
inline size_t stack_count(const PageStack& stack) { return stack.runs.count; }
// The size of page `i` (below stack_count).
Vec2 stack_size(const PageStack& stack, size_t i);
// The top-left corner of page `i` in the anchor page's coordinates (below stack_count).
Vec2 stack_offset(const PageStack& stack, size_t i);
// The number of pages whose top lies at or above `y` (anchor coordinates): the index of the
// candidate page at y is one less, none when 0.
size_t stack_pages_above(const PageStack& stack, float y);
// The box of all pages: top-left and bottom-right corners in the anchor page's coordinates;
// worked out over the runs. (0, 0, 0, 0) for an empty stack.
std::array<Vec2, 2> stack_bounds(const PageStack& stack);

struct PageAtCentre {
  bool inside = false;
  size_t index = 0;
  friend bool operator==(const PageAtCentre&, const PageAtCentre&) = default;
};

// The view of a new canvas for a window of w × h pixels: an A4 page fitted without insets, no
// scroll, user zoom 1. A zero side counts as 1 pixel, as the surface is configured.
CanvasView new_canvas_view(uint32_t width, uint32_t height);

// zoom × user_zoom: pixels per page unit on screen.
float screen_scale(const Viewport& v);

// Pages one below the other, touching, each centred horizontally on the anchor page (an index
// past the end takes the last page).
PageStack layout_pages(const PageSizeRuns& runs, size_t anchor);
PageStack layout_pages(std::span<const Vec2> sizes, size_t anchor);

// The page under the middle of the window (only y counts). inside is false above the first page
// and below the last.
PageAtCentre page_at_screen_centre(const CanvasView& view, const PageStack& stack);

// The page point under a screen point, clamped to the page.
Vec2 screen_to_page(const CanvasView& view, float x, float y);

// The page point under a screen point, or none when it lies outside the page (border included).
std::optional<Vec2> screen_to_page_inside(const CanvasView& view, float x, float y);

// The page point at the middle of the window, clamped to the page.
Vec2 view_centre_on_page(const CanvasView& view);

// The operations below change the mapping; the canvas writes the camera after each.

// Pans by a screen distance in pixels.
void pan_view(CanvasView& view, float dx, float dy);

// Multiplies the user zoom by factor (kept in 0.25 ... 10) about a screen point, which keeps the
// page point under it in place.
void zoom_at(CanvasView& view, float x, float y, float factor);

// Scrolls vertically so that page y comes to the middle of the window.
void scroll_to_y(CanvasView& view, float y);

// Fits the current page into the window less the side-panel insets. Scroll and user zoom stay.
void fit_page_to_window(CanvasView& view);

// The camera of the current page.
CameraUniforms camera_uniforms(const CanvasView& view);

// The camera of a neighbour page drawn in its own coordinates, shifted by its stack offset.
CameraUniforms neighbour_camera(const CameraUniforms& current, Vec2 offset);

}  // namespace tavrin
