/*
 * Plans drawing as a flat list of commands, so that what is drawn and in which order is settled
 * without a GPU call. Each pass clears the list, starts its own stencil counter and gives every
 * stroke a step of it. The cache keys and stroke marks decide how much of an earlier picture can
 * be kept: all but the view, or everything up to the newly added strokes. Vertex ranges come in
 * two numberings, one per page and one per buffer, and the planning converts between them.
 */
#include "render/draw_plan.h"

#include <algorithm>
#include <cmath>

namespace tavrin {

namespace {

// Goes directly before a stroke's Draw. When the counter asks for a reset, the reset must precede
// the new reference.
void stencil_step(StencilCounter& counter, std::vector<DrawCommand>& out) {
  const StencilCounter::Step s = counter.step();
  if (s.reset) out.push_back(DrawCommand{DrawOp::StencilReset});
  out.push_back(DrawCommand{DrawOp::StencilReference, 0, s.reference});
}

// The dragged strokes with the ink pipeline, each buffer bound before its first stroke.
void plan_dragged_strokes(uint32_t current_page, std::span<const OverlayStroke> dragged, StencilCounter& counter,
                          std::vector<DrawCommand>& out) {
  out.push_back(DrawCommand{DrawOp::InkPipeline, current_page});
  // Stands for no buffer, so the first stroke always binds. Strokes from buffers 0, 0, 1 bind
  // twice; 0, 1, 0 bind three times.
  uint32_t bound = UINT32_MAX;
  for (const OverlayStroke& s : dragged) {
    if (s.mesh != bound) out.push_back(DrawCommand{DrawOp::StrokeBuffer, current_page, s.mesh});
    bound = s.mesh;
    stencil_step(counter, out);
    out.push_back(DrawCommand{DrawOp::Draw, current_page, s.mesh, s.first, s.end});
  }
}

// Needs the ranges sorted by first vertex, as it searches by halves. Only an exact match counts:
// with {0, 30} and {30, 90} held, 30 to 90 is found and 30 to 60 is not.
bool left_out(std::span<const VertexRange> ranges, uint32_t first, uint32_t end) {
  const auto it = std::lower_bound(ranges.begin(), ranges.end(), first,
                                   [](const VertexRange& r, uint32_t f) { return r[0] < f; });
  return it != ranges.end() && (*it)[0] == first && (*it)[1] == end;
}

// The strokes of `page` from vertex `first` of its list on, but those left out, until `budget`
// vertices are planned; each buffer is bound before its first stroke. The first vertex of the
// first stroke not planned, none when all are.
std::optional<uint32_t> plan_page_strokes(uint32_t p, const PageDraw& page, uint32_t first, uint32_t budget,
                                          StencilCounter& counter, std::vector<DrawCommand>& out) {
  // 64 bits wide, so the sum cannot wrap before it is compared with the budget.
  uint64_t planned = 0;
  for (uint32_t m = 0; m < page.meshes.size(); ++m) {
    // The ranges in a mesh count from the start of its own buffer, while first, left_out and the
    // result count through the whole page; base leads from one to the other. The Draw command
    // keeps the buffer's numbering.
    const uint32_t base = m < page.mesh_first.size() ? page.mesh_first[m] : 0;
    bool bound = false;
    for (const VertexRange& r : page.meshes[m]) {
      if (base + r[0] < first) continue;
      if (!page.left_out.empty() && left_out(page.left_out, base + r[0], base + r[1])) continue;
      // Tested before a stroke, so strokes are never split and the last one may overshoot. With a
      // budget of 100 and three strokes of 60, two are planned (120) and the start of the third is
      // returned. Skipped strokes come before this test, so the returned vertex always belongs to
      // a stroke that still has to be drawn.
      if (planned >= budget) return base + r[0];
      // Bound only once a stroke is really drawn, so a buffer whose strokes are all skipped costs
      // no command.
      if (!bound) out.push_back(DrawCommand{DrawOp::StrokeBuffer, p, m});
      bound = true;
      stencil_step(counter, out);
      out.push_back(DrawCommand{DrawOp::Draw, p, m, r[0], r[1]});
      planned += r[1] - r[0];
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<uint32_t> plan_canvas_pass(std::span<const PageDraw> pages, uint32_t live_vertex_count,
                                         std::vector<DrawCommand>& out, uint32_t last_page_budget) {
  out.clear();
  StencilCounter counter;
  std::optional<uint32_t> rest;
  for (uint32_t p = 0; p < pages.size(); ++p) {
    const PageDraw& page = pages[p];
    out.push_back(DrawCommand{DrawOp::BindCamera, p});
    out.push_back(DrawCommand{DrawOp::Paper, p, 0, 0, 6});
    if (page.pattern_vertices > 0) out.push_back(DrawCommand{DrawOp::Pattern, p, 0, 0, page.pattern_vertices});
    out.push_back(DrawCommand{DrawOp::Pictures, p, page.picture_list});
    out.push_back(DrawCommand{DrawOp::InkPipeline, p});
    const bool last = p + 1 == pages.size();
    // Only the last page gets the caller's budget, and its result is the one that survives the
    // loop. The returned vertex therefore counts in the last page's list.
    rest = plan_page_strokes(p, page, 0, last ? last_page_budget : UINT32_MAX, counter, out);
  }
  if (live_vertex_count > 0) {
    // With pages, the ink pipeline is still set from the last one; without any it has to be set
    // here.
    if (pages.empty()) out.push_back(DrawCommand{DrawOp::InkPipeline});
    out.push_back(DrawCommand{DrawOp::LiveBuffer});
    stencil_step(counter, out);
    out.push_back(DrawCommand{DrawOp::Draw, 0, 0, 0, live_vertex_count});
  }
  return rest;
}

// The base comes first, either the preview or a copy of the cached picture, then the drag picture,
// the dragged strokes and the live stroke on top, since later commands draw over earlier ones.
void plan_overlay_pass(uint32_t current_page, std::span<const OverlayStroke> dragged, uint32_t live_vertex_count,
                       std::vector<DrawCommand>& out, OverlayPictures pictures) {
  out.clear();
  StencilCounter counter;
  if (pictures.preview) {
    out.push_back(DrawCommand{DrawOp::BindCamera, current_page});
    out.push_back(DrawCommand{DrawOp::Preview, current_page, 0, 0, 6});
  } else {
    out.push_back(DrawCommand{DrawOp::CopyCache, current_page, 0, 0, 3});
    out.push_back(DrawCommand{DrawOp::BindCamera, current_page});
  }
  if (pictures.drag_picture) out.push_back(DrawCommand{DrawOp::DragPicture, current_page, 0, 6, 12});
  if (!dragged.empty()) {
    out.push_back(DrawCommand{DrawOp::DragTransform, current_page, 1});
    plan_dragged_strokes(current_page, dragged, counter, out);
    // Switched off again so that the live stroke drawn next is not moved along with the dragged
    // ones.
    out.push_back(DrawCommand{DrawOp::DragTransform, current_page, 0});
  }
  if (live_vertex_count > 0) {
    // With dragged strokes the pipeline was already set by plan_dragged_strokes.
    if (dragged.empty()) out.push_back(DrawCommand{DrawOp::InkPipeline, current_page});
    out.push_back(DrawCommand{DrawOp::LiveBuffer});
    stencil_step(counter, out);
    out.push_back(DrawCommand{DrawOp::Draw, 0, 0, 0, live_vertex_count});
  }
}

// Plans the dragged strokes alone, with no DragTransform command, so the list itself asks for no
// displacement.
void plan_drag_picture_pass(uint32_t current_page, std::span<const OverlayStroke> dragged,
                            std::vector<DrawCommand>& out) {
  out.clear();
  StencilCounter counter;
  out.push_back(DrawCommand{DrawOp::BindCamera, current_page});
  plan_dragged_strokes(current_page, dragged, counter, out);
}

// True when the keys differ at most in the transform, which means the held picture could be shown
// moved or scaled instead of drawn anew. Equal keys give true as well.
bool view_moved_only(const InkCacheKey& held, const InkCacheKey& now) {
  // The transform is the camera's first four floats; the ink parameters after them change colours.
  constexpr size_t kTransformWords = 4;
  if (!std::equal(held.camera_bits.begin() + kTransformWords, held.camera_bits.end(),
                  now.camera_bits.begin() + kTransformWords)) {
    return false;
  }
  InkCacheKey rest = now;
  // Taking over the camera lets the ordinary comparison cover all the other fields, including ones
  // added to the key later.
  rest.camera_bits = held.camera_bits;
  return rest == held;
}

// Finds the pixel rectangle (left, bottom, width, height) that encloses the vertices, widened by
// the margin and cut to the target.
std::optional<std::array<int32_t, 4>> strip_pixel_rect(std::span<const Vertex> vertices, const CameraUniforms& camera,
                                                       uint32_t width, uint32_t height, int32_t margin) {
  if (vertices.empty()) return std::nullopt;
  float x0 = vertices[0].pos[0];
  float x1 = x0;
  float y0 = vertices[0].pos[1];
  float y1 = y0;
  for (const Vertex& v : vertices) {
    x0 = std::min(x0, v.pos[0]);
    x1 = std::max(x1, v.pos[0]);
    y0 = std::min(y0, v.pos[1]);
    y1 = std::max(y1, v.pos[1]);
  }
  // Clip space to pixels: GL's window y runs up, as clip space does.
  const auto px = [&](float x) { return (x * camera.transform_scale[0] + camera.transform_offset[0] + 1.0f) * 0.5f * static_cast<float>(width); };
  const auto py = [&](float y) { return (y * camera.transform_scale[1] + camera.transform_offset[1] + 1.0f) * 0.5f * static_cast<float>(height); };
  const float ax = px(x0), bx = px(x1), ay = py(y0), by = py(y1);
  const auto w = static_cast<float>(width);
  const auto h = static_cast<float>(height);
  // Minimum and maximum are taken after the transform because a negative scale swaps the ends.
  // Rounding goes outward: 100.4 to 200.2 with a margin of 2 gives 98 to 203, a width of 105.
  const float left = std::clamp(std::floor(std::min(ax, bx)) - static_cast<float>(margin), 0.0f, w);
  const float right = std::clamp(std::ceil(std::max(ax, bx)) + static_cast<float>(margin), 0.0f, w);
  const float bottom = std::clamp(std::floor(std::min(ay, by)) - static_cast<float>(margin), 0.0f, h);
  const float top = std::clamp(std::ceil(std::max(ay, by)) + static_cast<float>(margin), 0.0f, h);
  // Written as a negated comparison so that NaN coordinates end here too, along with rectangles
  // wholly outside the target.
  if (!(right > left) || !(top > bottom)) return std::nullopt;
  return std::array<int32_t, 4>{static_cast<int32_t>(left), static_cast<int32_t>(bottom),
                                static_cast<int32_t>(right - left), static_cast<int32_t>(top - bottom)};
}

std::array<PictureVertex, 6> window_picture_quad(const CameraUniforms& taken, const Affine2& moved) {
  // The target's corners in clip space, with the texture coordinates GL gives them (row 0 at the
  // bottom), back to page points through the camera it was drawn with, then moved.
  const auto corner = [&](float cx, float cy) {
    // Undoes the camera's clip = point * scale + offset, so neither scale may be zero.
    const float px = (cx - taken.transform_offset[0]) / taken.transform_scale[0];
    const float py = (cy - taken.transform_offset[1]) / taken.transform_scale[1];
    // moved holds two rows of three, the third value of each being the shift. Clip -1 and 1 become
    // texture coordinates 0 and 1.
    return PictureVertex{moved[0] * px + moved[1] * py + moved[2], moved[3] * px + moved[4] * py + moved[5],
                         (cx + 1.0f) * 0.5f, (cy + 1.0f) * 0.5f};
  };
  const PictureVertex a = corner(-1, -1);
  const PictureVertex b = corner(1, -1);
  const PictureVertex c = corner(1, 1);
  const PictureVertex d = corner(-1, 1);
  return {a, b, c, a, c, d};
}

// Records the state of a page's stroke list and whether its newest undo entry explains the list's
// tail. The early returns leave appended unset, so such a mark never passes strokes_appended as
// the newer one.
StrokeListMark stroke_list_mark(const Page& page, uint64_t generation) {
  StrokeListMark m;
  m.page_id = page.id;
  m.revision = page.revision;
  m.undo_entries = page.history.undo.size();
  m.stroke_count = page.strokes.size();
  m.generation = generation;
  if (page.ranges.size() != page.strokes.size()) return m;  // no built cache: nothing to append to
  if (!page.strokes.empty()) {
    m.last_stroke_id = page.strokes.back().id;
    m.last_range = page.ranges.back();
  }
  if (page.history.undo.empty()) return m;
  std::vector<uint64_t> added;
  const HistoryEntry& top = page.history.undo.back();
  if (const auto* one = top.get_if<HistoryEntry::StrokeAdded>()) added.push_back(one->stroke.id);
  if (const auto* many = top.get_if<HistoryEntry::StrokesAdded>()) {
    for (const Stroke& s : many->strokes) added.push_back(s.id);
  }
  if (added.empty() || added.size() > page.strokes.size()) return m;
  // The added strokes must be the list's last ones, in the same order. With 5 strokes and an entry
  // of 2, indexes 3 and 4 are compared and index 2 becomes the stroke before.
  const size_t from = page.strokes.size() - added.size();
  for (size_t i = 0; i < added.size(); ++i) {
    const Stroke& s = page.strokes[from + i];
    if (s.id != added[i] || s.has_box()) return m;
  }
  m.appended = true;
  m.appended_from = from;
  if (from > 0) {
    m.before_id = page.strokes[from - 1].id;
    m.before_range = page.ranges[from - 1];
  }
  return m;
}

// Joins two marks: exactly one revision and one undo entry lie between them, and the stroke before
// the new ones is the old last stroke with an unchanged range. A list that went from 3 to 5
// strokes needs appended_from 3.
bool strokes_appended(const StrokeListMark& a, const StrokeListMark& b) {
  return b.appended && b.page_id == a.page_id && b.revision == a.revision + 1 && b.undo_entries == a.undo_entries + 1 &&
         b.appended_from == a.stroke_count && b.before_id == a.last_stroke_id && b.before_range == a.last_range;
}

std::optional<uint32_t> appended_strokes_from(const InkCacheKey& held, const InkCacheKey& now) {
  const StrokeListMark& a = held.strokes;
  const StrokeListMark& b = now.strokes;
  // Exactly one upload may lie between the keys, and the newer mark must belong to it.
  const bool one_upload = now.content_generation == held.content_generation + 1 && b.generation == now.content_generation;
  if (!one_upload || !strokes_appended(a, b) || !held.left_out.empty() || !now.left_out.empty()) return std::nullopt;
  InkCacheKey rest = now;
  // The differences already accounted for are levelled out; anything else that changed, such as
  // the camera, rules out appending.
  rest.content_generation = held.content_generation;
  rest.strokes = held.strokes;
  if (!(rest == held)) return std::nullopt;
  // The end of the old last stroke, which plan_append_pass takes as first so that the strokes
  // already drawn are skipped.
  return a.last_range[1];
}

// Adds strokes to a picture that already holds the earlier ones, so paper, pattern and pictures
// are not planned again. When the budget runs out, the returned vertex can be passed as first to
// the next call, which goes on from there.
std::optional<uint32_t> plan_append_pass(uint32_t current_page, const PageDraw& page, uint32_t first, bool copy_cache,
                                         std::vector<DrawCommand>& out, uint32_t budget) {
  out.clear();
  StencilCounter counter;
  if (copy_cache) out.push_back(DrawCommand{DrawOp::CopyCache, current_page, 0, 0, 3});
  out.push_back(DrawCommand{DrawOp::BindCamera, current_page});
  out.push_back(DrawCommand{DrawOp::InkPipeline, current_page});
  return plan_page_strokes(current_page, page, first, budget, counter, out);
}

std::vector<OverlayStroke> locate_dragged_strokes(std::span<const VertexRange> dragged,
                                                  std::span<const uint32_t> mesh_first,
                                                  std::span<const std::span<const VertexRange>> meshes) {
  std::vector<OverlayStroke> out;
  for (const VertexRange& d : dragged) {
    for (uint32_t m = 0; m < meshes.size() && m < mesh_first.size(); ++m) {
      // Keeps the unsigned subtractions below from wrapping for buffers that start after the
      // stroke.
      if (d[0] < mesh_first[m]) continue;
      const uint32_t first = d[0] - mesh_first[m];
      const uint32_t end = d[1] - mesh_first[m];
      // Used here as a plain exact lookup. With buffers starting at 0 and 900, a range of 960 to
      // 1020 is not found in the first and matches 60 to 120 in the second. A range that no buffer
      // holds is left out of the result.
      if (left_out(meshes[m], first, end)) {
        out.push_back(OverlayStroke{m, first, end});
        break;
      }
    }
  }
  return out;
}

}  // namespace tavrin
