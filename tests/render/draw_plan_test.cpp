/*
 * Checks the planners that turn pages, strokes and cache keys into flat lists of draw commands, so
 * the order of drawing can be compared without a GPU. A canvas pass draws the pages in full, an
 * append pass adds strokes from a given page vertex on, and an overlay pass puts dragged and live
 * strokes over the cached picture. Two cache keys are compared to decide whether appending or a
 * moved preview is enough. Stroke ranges are half-open and count from the start of their own
 * buffer; mesh_first converts them to page vertices.
 */
#include "render/draw_plan.h"

#include <gtest/gtest.h>

#include <functional>

#include "model/document.h"
#include "model/page_strokes.h"
#include "model/undo.h"

namespace tavrin {
namespace {

using Op = DrawOp;

// n strokes of 4 vertices each, back to back.
std::vector<VertexRange> strokes(uint32_t n) {
  std::vector<VertexRange> r;
  // Half-open ranges: strokes(2) gives {0, 4} and {4, 8}.
  for (uint32_t i = 0; i < n; ++i) r.push_back({4 * i, 4 * i + 4});
  return r;
}

// The stencil commands of a plan, reduced to what the reset rule is about.
struct Counts {
  std::vector<uint32_t> references;  // in draw order
  std::vector<size_t> resets_before;  // 1-based number of the stroke drawn right after each reset
};

// A reset stays pending until the next reference is seen, so a reset with no stroke after it is
// not recorded.
Counts stencil_of(const std::vector<DrawCommand>& plan) {
  Counts c;
  bool reset = false;
  for (const DrawCommand& d : plan) {
    if (d.op == Op::StencilReset) reset = true;
    if (d.op == Op::StencilReference) {
      c.references.push_back(d.index);
      // The reference is pushed before this line, so the size is already the 1-based number of the
      // stroke that follows the reset.
      if (reset) c.resets_before.push_back(c.references.size());
      reset = false;
    }
  }
  return c;
}

// The stencil reference runs on across pages and buffers: 1 for the neighbour's stroke, 2 to 4 for
// the current page's three, 5 for the live stroke.
TEST(CanvasPass, DrawsNeighboursThenTheCurrentPageThenTheLiveStroke) {
  const std::vector<VertexRange> n_ranges = {{0, 4}};
  const std::vector<VertexRange> c_mesh0 = {{0, 6}, {6, 10}};
  const std::vector<VertexRange> c_mesh1 = {{0, 3}};
  std::vector<PageDraw> pages(2);
  // Zero pattern vertices leave out the Pattern command, while Pictures is still planned for the
  // page.
  pages[0].pattern_vertices = 0;  // a blank neighbour
  pages[0].picture_list = 1;
  pages[0].meshes = {n_ranges};
  pages[1].pattern_vertices = 6;
  pages[1].picture_list = 0;
  // Two buffers for one page: each gets its own StrokeBuffer command, and the draw ranges start
  // again at 0 in the second.
  pages[1].meshes = {c_mesh0, c_mesh1};
  std::vector<DrawCommand> plan;
  // The 12 is the live stroke's vertex count and becomes the end of the last Draw.
  plan_canvas_pass(pages, 12, plan);

  // The fields after the op are page, index, first and end. Pictures carries the page's picture
  // list in index, StencilReference carries the reference number there, and Draw the buffer
  // number.
  const std::vector<DrawCommand> want = {
      {Op::BindCamera, 0},       {Op::Paper, 0, 0, 0, 6},    {Op::Pictures, 0, 1},
      {Op::InkPipeline, 0},      {Op::StrokeBuffer, 0, 0},   {Op::StencilReference, 0, 1},
      {Op::Draw, 0, 0, 0, 4},
      {Op::BindCamera, 1},       {Op::Paper, 1, 0, 0, 6},    {Op::Pattern, 1, 0, 0, 6},
      {Op::Pictures, 1, 0},      {Op::InkPipeline, 1},       {Op::StrokeBuffer, 1, 0},
      {Op::StencilReference, 0, 2}, {Op::Draw, 1, 0, 0, 6},  {Op::StencilReference, 0, 3},
      {Op::Draw, 1, 0, 6, 10},   {Op::StrokeBuffer, 1, 1},   {Op::StencilReference, 0, 4},
      {Op::Draw, 1, 1, 0, 3},
      {Op::LiveBuffer},          {Op::StencilReference, 0, 5}, {Op::Draw, 0, 0, 0, 12},
  };
  EXPECT_EQ(plan, want);
}

// References run from 1 to 255 and then start again, so a reset has to come before a number is
// reused. With 600 strokes that happens before strokes 256 and 511, which is 255 further on.
TEST(CanvasPass, StencilResetsRightBeforeThe256thStroke) {
  struct Case {
    const char* name;
    std::vector<uint32_t> page_strokes;  // neighbours first, the current page last
    // Vertices of the live stroke; 0 means there is none, so it takes no reference.
    uint32_t live;
    std::vector<size_t> resets_before;
    size_t strokes;
  } cases[] = {
      {"a page of 300 strokes", {300}, 0, {256}, 300},
      {"neighbours count first", {200, 100}, 0, {256}, 300},
      {"the live stroke takes a reference too", {255}, 8, {256}, 256},
      {"255 strokes need no reset", {255}, 0, {}, 255},
      {"every 255 strokes", {600}, 0, {256, 511}, 600},
  };
  for (const Case& c : cases) {
    std::vector<std::vector<VertexRange>> ranges;
    for (uint32_t n : c.page_strokes) ranges.push_back(strokes(n));
    std::vector<PageDraw> pages(ranges.size());
    for (size_t i = 0; i < ranges.size(); ++i) pages[i].meshes = {ranges[i]};
    std::vector<DrawCommand> plan;
    plan_canvas_pass(pages, c.live, plan);
    const Counts got = stencil_of(plan);
    EXPECT_EQ(got.resets_before, c.resets_before) << c.name;
    ASSERT_EQ(got.references.size(), c.strokes) << c.name;
    for (size_t i = 0; i < got.references.size(); ++i) {
      // Stroke 255 has i = 254 and gets 255; stroke 256 has i = 255 and gets 1 again.
      ASSERT_EQ(got.references[i], i % 255 + 1) << c.name << " stroke " << i + 1;
    }
  }
}

TEST(CanvasPass, EmptyPagesStillSetTheInkPipelineForTheLiveStroke) {
  std::vector<PageDraw> pages(1);  // current page, no strokes, no pattern
  std::vector<DrawCommand> plan;
  plan_canvas_pass(pages, 0, plan);
  EXPECT_EQ(plan, (std::vector<DrawCommand>{{Op::BindCamera, 0}, {Op::Paper, 0, 0, 0, 6}, {Op::Pictures, 0, 0},
                                            {Op::InkPipeline, 0}}));
  // The same vector is passed again: a planner replaces the old commands, it does not add to them.
  // Even with no page at all the pipeline is set before the live stroke is drawn.
  plan_canvas_pass({}, 3, plan);
  EXPECT_EQ(plan, (std::vector<DrawCommand>{{Op::InkPipeline}, {Op::LiveBuffer}, {Op::StencilReference, 0, 1},
                                            {Op::Draw, 0, 0, 0, 3}}));
}

// Two buffers of the current page: strokes 0 .. 2 in the first (from vertex 0), 3 .. 4 in the
// second (from vertex 12). Strokes 1 and 3 are dragged.
TEST(CanvasPass, DraggedStrokesLeaveTheInkPassAndAreDrawnOverTheCacheWithTheirTransform) {
  const std::vector<VertexRange> first = strokes(3);
  const std::vector<VertexRange> second = {{0, 4}, {4, 8}};
  // Dragged ranges are in page vertices: {12, 16} is the second buffer's {0, 4} shifted by its
  // first vertex, 12.
  const std::vector<VertexRange> dragged = {{4, 8}, {12, 16}};
  std::vector<PageDraw> pages(1);
  pages[0].meshes = {first, second};
  pages[0].mesh_first = {0, 12};
  pages[0].left_out = dragged;
  std::vector<DrawCommand> plan;
  plan_canvas_pass(pages, 0, plan);
  std::vector<DrawCommand> draws;
  for (const DrawCommand& c : plan) {
    if (c.op == Op::Draw) draws.push_back(c);
  }
  // What stays is strokes 0 and 2 from the first buffer and stroke 4 from the second, each with
  // its range inside its own buffer.
  EXPECT_EQ(draws, (std::vector<DrawCommand>{{Op::Draw, 0, 0, 0, 4}, {Op::Draw, 0, 0, 8, 12}, {Op::Draw, 0, 1, 4, 8}}));

  const std::vector<std::span<const VertexRange>> meshes = {first, second};
  const std::vector<uint32_t> mesh_first = {0, 12};
  const std::vector<VertexRange> asked = {{4, 8}, {12, 16}, {40, 44}};  // the last is in no buffer
  // Turns page vertices back into a buffer number and a range in that buffer: {12, 16} becomes
  // buffer 1, {0, 4}. A range found in no buffer is dropped, so three asked give two located.
  const std::vector<OverlayStroke> located = locate_dragged_strokes(asked, mesh_first, meshes);
  ASSERT_EQ(located.size(), 2u);
  EXPECT_EQ((std::array<uint32_t, 3>{located[0].mesh, located[0].first, located[0].end}),
            (std::array<uint32_t, 3>{0, 4, 8}));
  EXPECT_EQ((std::array<uint32_t, 3>{located[1].mesh, located[1].first, located[1].end}),
            (std::array<uint32_t, 3>{1, 0, 4}));

  // The drag transform is switched on before the dragged strokes and back off before the live
  // stroke, which would otherwise be moved along with them. References start at 1 again for this
  // pass, and the live stroke takes the one after the dragged strokes.
  plan_overlay_pass(0, located, 5, plan);
  EXPECT_EQ(plan, (std::vector<DrawCommand>{{Op::CopyCache, 0, 0, 0, 3},
                                            {Op::BindCamera, 0},
                                            {Op::DragTransform, 0, 1},
                                            {Op::InkPipeline, 0},
                                            {Op::StrokeBuffer, 0, 0},
                                            {Op::StencilReference, 0, 1},
                                            {Op::Draw, 0, 0, 4, 8},
                                            {Op::StrokeBuffer, 0, 1},
                                            {Op::StencilReference, 0, 2},
                                            {Op::Draw, 0, 1, 0, 4},
                                            {Op::DragTransform, 0, 0},
                                            {Op::LiveBuffer},
                                            {Op::StencilReference, 0, 3},
                                            {Op::Draw, 0, 0, 0, 5}}));
  plan_overlay_pass(2, {}, 5, plan);  // only the live stroke, with the current page's camera
  EXPECT_EQ(plan, (std::vector<DrawCommand>{{Op::CopyCache, 2, 0, 0, 3},
                                            {Op::BindCamera, 2},
                                            {Op::InkPipeline, 2},
                                            {Op::LiveBuffer},
                                            {Op::StencilReference, 0, 1},
                                            {Op::Draw, 0, 0, 0, 5}}));
}

// A stroke of n vertices.
Stroke ink(uint64_t id, size_t n) {
  return Stroke::create(id, {{0, 0, 0, 1}, {1, 1, 0, 1}}, std::vector<Vertex>(n), {0, 0, 0, 1});
}

// The cache key of the canvas after uploading the current page: each upload is one buffer write.
struct Uploads {
  Document doc = Document::create();
  uint64_t generation = 10;
  // Mimics one upload of the current page. The geometry is rebuilt first, so that the mark
  // describes the strokes as they are now.
  InkCacheKey upload() {
    Page& page = doc.current_page();
    rebuild_geometry_cache(page);
    InkCacheKey k;
    // Raised before the mark is taken, so the key and its stroke mark carry the same generation; a
    // case below breaks exactly this match.
    k.content_generation = ++generation;
    k.strokes = stroke_list_mark(page, generation);
    return k;
  }
};

// Which changes since the cache was drawn let it add strokes instead of drawing the page again.
TEST(AppendPass, OnlyStrokesAppendedByTheNewestEntryAreAddedToTheCache) {
  // The expected value is the page vertex where the new strokes begin, or nullopt when the page
  // has to be drawn again in full.
  struct Case {
    const char* name;
    std::function<void(Uploads&, InkCacheKey&)> change;  // edits and uploads; may touch the new key
    std::optional<uint32_t> first;
  };
  const auto uploaded = [](Uploads& u, InkCacheKey& k) { k = u.upload(); };
  // The held cache covers strokes of 4 and 5 vertices, so an appended stroke begins at vertex 9.
  const std::vector<Case> cases = {
      {"a finished stroke", [&](Uploads& u, InkCacheKey& k) { add_stroke(u.doc.current_page(), ink(3, 5)); uploaded(u, k); }, 9},
      {"two strokes of one entry",
       [&](Uploads& u, InkCacheKey& k) {
         std::vector<Stroke> two{ink(3, 5), ink(4, 2)};
         // Both strokes go in with one call and so form one entry; the first of them still begins
         // at vertex 9.
         add_strokes(u.doc.current_page(), std::move(two));
         uploaded(u, k);
       },
       9},
      {"the upload not the last write",
       [&](Uploads& u, InkCacheKey& k) {
         add_stroke(u.doc.current_page(), ink(3, 5));
         uploaded(u, k);
         // The key now counts one buffer write more than the mark knows of, so the cache may be
         // out of date in more than the new stroke.
         ++k.content_generation;
       },
       std::nullopt},
      {"an undone stroke", [&](Uploads& u, InkCacheKey& k) { (void)undo(u.doc); uploaded(u, k); }, std::nullopt},
      {"a changed stroke", [&](Uploads& u, InkCacheKey& k) { update_stroke(u.doc.current_page(), 1, ink(1, 4)); uploaded(u, k); }, std::nullopt},
      {"a change and a stroke in one upload",
       [&](Uploads& u, InkCacheKey& k) {
         // The replacement also has 4 vertices, so the new stroke still begins at vertex 9 and the
         // vertex counts alone would not show the change.
         update_stroke(u.doc.current_page(), 1, ink(1, 4));
         add_stroke(u.doc.current_page(), ink(3, 5));
         uploaded(u, k);
       },
       std::nullopt},
      {"a text box",
       [&](Uploads& u, InkCacheKey& k) {
         // A text box with no ink vertices: there is no vertex range an append pass could draw for
         // it.
         Stroke box = ink(3, 0);
         box.text = TextBox{"x", 40.0f, FontFamily::Sans, 0.0f};
         add_stroke(u.doc.current_page(), std::move(box));
         uploaded(u, k);
       },
       std::nullopt},
      {"a new view",
       [&](Uploads& u, InkCacheKey& k) {
         add_stroke(u.doc.current_page(), ink(3, 5));
         uploaded(u, k);
         // The stroke is a plain append here; only the camera differs, and the cached picture was
         // drawn under the old one.
         k.camera_bits[0] = 1;
       },
       std::nullopt},
      {"a running drag",
       [&](Uploads& u, InkCacheKey& k) {
         add_stroke(u.doc.current_page(), ink(3, 5));
         uploaded(u, k);
         // A range left out of the new key is still in the cached picture, and adding strokes
         // cannot take it away.
         k.left_out = {{0, 4}};
       },
       std::nullopt},
      {"another page",
       [&](Uploads& u, InkCacheKey& k) {
         Page other = u.doc.current_page().clone();
         // The copy holds the same strokes under another id, so a matching stroke list must not be
         // enough to reuse the cache.
         other.id = 99;
         u.doc.pages.push_back(std::move(other));
         u.doc.current = 1;
         add_stroke(u.doc.current_page(), ink(3, 5));
         u.doc.current_page().geometry_dirty = true;
         uploaded(u, k);
       },
       std::nullopt},
  };
  for (const Case& c : cases) {
    // Each case gets a document of its own, so its edits and undo entries do not reach the next
    // one.
    Uploads u;
    add_stroke(u.doc.current_page(), ink(1, 4));
    add_stroke(u.doc.current_page(), ink(2, 5));
    const InkCacheKey held = u.upload();
    InkCacheKey now;
    c.change(u, now);
    EXPECT_EQ(appended_strokes_from(held, now), c.first) << c.name;
  }

  Uploads empty;  // the first stroke of a page starts at vertex 0
  const InkCacheKey held = empty.upload();
  add_stroke(empty.doc.current_page(), ink(1, 4));
  // The result is vertex 0, which differs from nullopt: an empty page can be appended to as well.
  EXPECT_EQ(appended_strokes_from(held, empty.upload()), 0u);
}

// The appended strokes are found wherever the upload put them, here across two buffers.
TEST(AppendPass, DrawsTheStrokesFromTheFirstNewVertexOverTheCache) {
  const std::vector<VertexRange> mesh0 = {{0, 4}, {4, 9}};
  const std::vector<VertexRange> mesh1 = {{0, 3}, {3, 8}};
  PageDraw page;
  page.meshes = {mesh0, mesh1};
  // The second buffer begins at page vertex 9, right after the 4 + 5 vertices of the first.
  page.mesh_first = {0, 9};
  std::vector<DrawCommand> plan;
  // Starts at page vertex 4, so the first stroke is skipped. The true asks for the cache to be
  // copied in before the strokes are drawn.
  plan_append_pass(2, page, 4, true, plan);
  const std::vector<DrawCommand> expected = {
      {Op::CopyCache, 2, 0, 0, 3},      {Op::BindCamera, 2},       {Op::InkPipeline, 2},
      {Op::StrokeBuffer, 2, 0},         {Op::StencilReference, 0, 1}, {Op::Draw, 2, 0, 4, 9},
      {Op::StrokeBuffer, 2, 1},         {Op::StencilReference, 0, 2}, {Op::Draw, 2, 1, 0, 3},
      {Op::StencilReference, 0, 3},     {Op::Draw, 2, 1, 3, 8},
  };
  EXPECT_EQ(plan, expected);

  // Page vertex 12 is vertex 3 of the second buffer, 12 - 9. The first buffer has nothing left to
  // draw, so it is not bound.
  plan_append_pass(0, page, 12, false, plan);  // one sample: no copy; only the last stroke
  const std::vector<DrawCommand> last = {
      {Op::BindCamera, 0}, {Op::InkPipeline, 0}, {Op::StrokeBuffer, 0, 1}, {Op::StencilReference, 0, 1},
      {Op::Draw, 0, 1, 3, 8},
  };
  EXPECT_EQ(plan, last);
}

// A full page reaches the ink cache in bounded steps: a canvas pass, then append passes from
// where each stopped. Every stroke is drawn once, in page order, whatever the budget; the
// neighbours are drawn whole in the first step.
TEST(FillInSteps, EveryStrokeOnceInOrderWithinTheBudget) {
  const std::vector<VertexRange> neighbour = strokes(3);
  const std::vector<VertexRange> mesh0 = strokes(4);                 // page vertices 0 .. 16
  const std::vector<VertexRange> mesh1 = {{0, 4}, {4, 12}, {12, 16}};  // page vertices 16 .. 32
  // In page vertices this is the 8-vertex stroke {4, 12} of mesh1, shifted by 16.
  const std::vector<VertexRange> dragged = {{20, 28}};
  // The budget counts vertices of the current page only. A stroke is begun while fewer vertices
  // than the budget are used and is then drawn whole: with 5, the first step draws 4 + 4 = 8
  // vertices and stops at 8. The later steps stop at 16 and 28, and the fourth reaches the end.
  struct Case {
    const char* name;
    uint32_t budget;
    bool drag;
    size_t steps;
    std::optional<uint32_t> first_rest;
  } cases[] = {
      {"no bound", UINT32_MAX, false, 1, std::nullopt},
      {"a budget of one stroke", 4, false, 7, 4},
      {"a stroke that starts within the budget is drawn whole", 5, false, 4, 8},
      {"a budget of 1 still draws a stroke per step", 1, false, 7, 4},
      {"across the buffers", 16, false, 2, 16},
      {"left-out strokes are neither drawn nor counted", 8, true, 3, 8},
  };
  for (const Case& c : cases) {
    std::vector<PageDraw> pages(2);
    pages[0].meshes = {neighbour};
    pages[1].meshes = {mesh0, mesh1};
    pages[1].mesh_first = {0, 16};
    if (c.drag) pages[1].left_out = dragged;
    std::vector<DrawCommand> full;
    // One plan without a bound gives the reference: the steps together must produce the same Draw
    // commands in the same order.
    plan_canvas_pass(pages, 0, full);
    std::vector<DrawCommand> want;
    for (const DrawCommand& d : full) {
      if (d.op == Op::Draw) want.push_back(d);
    }

    std::vector<DrawCommand> plan;
    // Returns the page vertex where the next step has to go on, or nullopt once all of the page is
    // planned.
    std::optional<uint32_t> rest = plan_canvas_pass(pages, 0, plan, c.budget);
    EXPECT_EQ(rest, c.first_rest) << c.name;
    std::vector<DrawCommand> got;
    size_t steps = 1;
    for (;;) {
      uint64_t current_vertices = 0;
      size_t current_strokes = 0;
      for (const DrawCommand& d : plan) {
        if (d.op != Op::Draw) continue;
        got.push_back(d);
        // The neighbour's 12 vertices are left out of the count, since the first step draws them
        // whatever the budget.
        if (d.page == 1) {
          current_vertices += d.end - d.first;
          ++current_strokes;
        }
      }
      // Within the budget but for the one stroke that crosses it.
      EXPECT_TRUE(current_strokes <= 1 || current_vertices < uint64_t{c.budget} + 8) << c.name << " step " << steps;
      // The step limit ends the loop if the rest never becomes empty; the check on the step count
      // then fails instead of the test hanging.
      if (!rest || steps > 20) break;
      // The plan is overwritten in each round, so its draws have to be gathered into got before
      // this call.
      rest = plan_append_pass(1, pages[1], *rest, true, plan, c.budget);
      ++steps;
    }
    EXPECT_EQ(got, want) << c.name;
    EXPECT_EQ(steps, c.steps) << c.name;
  }
}

// The preview stands in for the cache only when nothing but the view moved.
TEST(InkPreview, OnlyAMovedViewKeepsThePicture) {
  InkCacheKey held;
  held.content_generation = 4;
  // The cases below change the first four entries for zoom and scroll, which the preview can
  // follow. The fifth changes how ink looks, so a difference there rules the preview out.
  held.camera_bits = {1, 2, 3, 4, 0, 0, 0, 0};
  held.width = 64;
  held.height = 64;
  struct Case {
    const char* what;
    std::function<void(InkCacheKey&)> change;
    bool moved_only;
  };
  const std::vector<Case> cases = {
      {"nothing", [](InkCacheKey&) {}, true},
      {"zoom and scroll", [](InkCacheKey& k) { k.camera_bits = {9, 8, 7, 6, 0, 0, 0, 0}; }, true},
      {"dark ink lifted", [](InkCacheKey& k) { k.camera_bits[4] = 1; }, false},
      {"a buffer written", [](InkCacheKey& k) { ++k.content_generation; }, false},
      {"a stroke added", [](InkCacheKey& k) { k.strokes.stroke_count = 1; }, false},
      {"another size", [](InkCacheKey& k) { k.width = 32; }, false},
      {"a drag began", [](InkCacheKey& k) { k.left_out = {{0, 4}}; }, false},
      {"a picture's texture", [](InkCacheKey& k) { k.picture_textures = {3}; }, false},
  };
  for (const Case& c : cases) {
    // Each case starts from an unchanged copy, so the result depends on that one difference. Equal
    // keys count as true too.
    InkCacheKey now = held;
    c.change(now);
    EXPECT_EQ(view_moved_only(held, now), c.moved_only) << c.what;
  }
}

// A picture taken under one camera lands, under another, where that camera puts its page points.
TEST(InkPreview, ThePictureQuadFollowsThePagePoints) {
  // Clip is page * scale + offset: x = 100 gives 100 * 0.02 - 1 = 1, and y = 50 gives 50 * -0.04 +
  // 1 = -1.
  CameraUniforms taken;  // page (0, 0) .. (100, 50) fills clip space
  taken.transform_scale[0] = 0.02f;
  taken.transform_scale[1] = -0.04f;
  taken.transform_offset[0] = -1.0f;
  taken.transform_offset[1] = 1.0f;
  // The quad's corners come from the inverse of the camera, so they are page points and can be
  // drawn under any later camera.
  const std::array<PictureVertex, 6> q = window_picture_quad(taken, kIdentityAffine);
  // Clip (-1, -1) is the target's bottom-left texel row 0: page (0, 50).
  EXPECT_FLOAT_EQ(q[0].x, 0.0f);
  EXPECT_FLOAT_EQ(q[0].y, 50.0f);
  EXPECT_FLOAT_EQ(q[0].u, 0.0f);
  EXPECT_FLOAT_EQ(q[0].v, 0.0f);
  EXPECT_FLOAT_EQ(q[2].x, 100.0f);  // clip (1, 1): page (100, 0), texture (1, 1)
  EXPECT_FLOAT_EQ(q[2].y, 0.0f);
  EXPECT_FLOAT_EQ(q[2].u, 1.0f);
  EXPECT_FLOAT_EQ(q[2].v, 1.0f);
  // Read by rows: x gains 7 and y loses 3. The transform moves the corners in page space and
  // leaves the texture coordinates as they were.
  const Affine2 moved{1, 0, 7, 0, 1, -3};
  const std::array<PictureVertex, 6> m = window_picture_quad(taken, moved);
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_FLOAT_EQ(m[i].x, q[i].x + 7);
    EXPECT_FLOAT_EQ(m[i].y, q[i].y - 3);
    EXPECT_FLOAT_EQ(m[i].u, q[i].u);
  }
}

TEST(InkPreview, OverlayStartsFromThePreviewAndDrawsTheDragPicture) {
  std::vector<DrawCommand> plan;
  // With both pictures at hand, the preview takes the place of the cache copy and the drag picture
  // that of the separate dragged strokes. The camera is bound first because both quads are in page
  // points; they share one buffer, the preview in vertices 0 to 6 and the drag picture in 6 to 12.
  plan_overlay_pass(1, {}, 5, plan, OverlayPictures{true, true});
  EXPECT_EQ(plan, (std::vector<DrawCommand>{{Op::BindCamera, 1},
                                            {Op::Preview, 1, 0, 0, 6},
                                            {Op::DragPicture, 1, 0, 6, 12},
                                            {Op::InkPipeline, 1},
                                            {Op::LiveBuffer},
                                            {Op::StencilReference, 0, 1},
                                            {Op::Draw, 0, 0, 0, 5}}));
  const std::vector<OverlayStroke> dragged = {{0, 4, 8}, {1, 0, 4}};
  // Draws the dragged strokes alone into a picture of their own: no cache copy, no drag transform,
  // and references starting from 1.
  plan_drag_picture_pass(1, dragged, plan);
  EXPECT_EQ(plan, (std::vector<DrawCommand>{{Op::BindCamera, 1},
                                            {Op::InkPipeline, 1},
                                            {Op::StrokeBuffer, 1, 0},
                                            {Op::StencilReference, 0, 1},
                                            {Op::Draw, 1, 0, 4, 8},
                                            {Op::StrokeBuffer, 1, 1},
                                            {Op::StencilReference, 0, 2},
                                            {Op::Draw, 1, 1, 0, 4}}));
}

}  // namespace
}  // namespace tavrin
