#include "render/draw_plan.h"

namespace tavrin {

namespace {

void stencil_step(StencilCounter& counter, std::vector<DrawCommand>& out) {
  const StencilCounter::Step s = counter.step();
  if (s.reset) out.push_back(DrawCommand{DrawOp::StencilReset});
  out.push_back(DrawCommand{DrawOp::StencilReference, 0, s.reference});
}

}  // namespace

void plan_canvas_pass(std::span<const PageDraw> pages, uint32_t live_vertex_count, std::vector<DrawCommand>& out) {
  out.clear();
  StencilCounter counter;
  for (uint32_t p = 0; p < pages.size(); ++p) {
    const PageDraw& page = pages[p];
    out.push_back(DrawCommand{DrawOp::BindCamera, p});
    out.push_back(DrawCommand{DrawOp::Paper, p, 0, 0, 6});
    if (page.pattern_vertices > 0) out.push_back(DrawCommand{DrawOp::Pattern, p, 0, 0, page.pattern_vertices});
    out.push_back(DrawCommand{DrawOp::Pictures, p, page.picture_list});
    out.push_back(DrawCommand{DrawOp::InkPipeline, p});
    for (uint32_t m = 0; m < page.meshes.size(); ++m) {
      out.push_back(DrawCommand{DrawOp::StrokeBuffer, p, m});
      for (const VertexRange& r : page.meshes[m]) {
        stencil_step(counter, out);
        out.push_back(DrawCommand{DrawOp::Draw, p, m, r[0], r[1]});
      }
    }
  }
  if (live_vertex_count > 0) {
    if (pages.empty()) out.push_back(DrawCommand{DrawOp::InkPipeline});
    out.push_back(DrawCommand{DrawOp::LiveBuffer});
    stencil_step(counter, out);
    out.push_back(DrawCommand{DrawOp::Draw, 0, 0, 0, live_vertex_count});
  }
}

}  // namespace tavrin
