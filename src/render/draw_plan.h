// The canvas pass of a frame as a list of commands, worked out without a GPU: which page is
// drawn when, in which order its paper, pattern, pictures and strokes go, and where each stroke's
// stencil reference and the stencil resets fall. The GL frame (gpu/frame_render.h) executes the
// list as it stands.
//
// Every stroke is drawn with its own stencil reference so that a translucent stroke never
// blends over itself; references run 1 .. 255 across the neighbour pages, the current page and
// the live stroke, and when they run out the whole stencil is cleared to 0 before the next
// stroke.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "render/page_render_data.h"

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
};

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
};

struct DrawCommand {
  DrawOp op = DrawOp::Draw;
  uint32_t page = 0;   // index into the pages given to the plan
  uint32_t index = 0;  // buffer, list or stencil reference
  uint32_t first = 0;
  uint32_t end = 0;
  friend bool operator==(const DrawCommand&, const DrawCommand&) = default;
};

// The commands of the canvas pass: each page (paper, pattern, pictures, then its strokes), then
// the live stroke when it has vertices, drawn with the last page's camera. `out` keeps its
// storage between frames.
void plan_canvas_pass(std::span<const PageDraw> pages, uint32_t live_vertex_count, std::vector<DrawCommand>& out);

}  // namespace tavrin
