#include "render/draw_plan.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

using Op = DrawOp;

// n strokes of 4 vertices each, back to back.
std::vector<VertexRange> strokes(uint32_t n) {
  std::vector<VertexRange> r;
  for (uint32_t i = 0; i < n; ++i) r.push_back({4 * i, 4 * i + 4});
  return r;
}

struct Counts {
  std::vector<uint32_t> references;  // in draw order
  std::vector<size_t> resets_before;  // 1-based number of the stroke drawn right after each reset
};

Counts stencil_of(const std::vector<DrawCommand>& plan) {
  Counts c;
  bool reset = false;
  for (const DrawCommand& d : plan) {
    if (d.op == Op::StencilReset) reset = true;
    if (d.op == Op::StencilReference) {
      c.references.push_back(d.index);
      if (reset) c.resets_before.push_back(c.references.size());
      reset = false;
    }
  }
  return c;
}

TEST(CanvasPass, DrawsNeighboursThenTheCurrentPageThenTheLiveStroke) {
  const std::vector<VertexRange> n_ranges = {{0, 4}};
  const std::vector<VertexRange> c_mesh0 = {{0, 6}, {6, 10}};
  const std::vector<VertexRange> c_mesh1 = {{0, 3}};
  std::vector<PageDraw> pages(2);
  pages[0].pattern_vertices = 0;  // a blank neighbour
  pages[0].picture_list = 1;
  pages[0].meshes = {n_ranges};
  pages[1].pattern_vertices = 6;
  pages[1].picture_list = 0;
  pages[1].meshes = {c_mesh0, c_mesh1};
  std::vector<DrawCommand> plan;
  plan_canvas_pass(pages, 12, plan);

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

TEST(CanvasPass, StencilResetsRightBeforeThe256thStroke) {
  struct Case {
    const char* name;
    std::vector<uint32_t> page_strokes;  // neighbours first, the current page last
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
  plan_canvas_pass({}, 3, plan);
  EXPECT_EQ(plan, (std::vector<DrawCommand>{{Op::InkPipeline}, {Op::LiveBuffer}, {Op::StencilReference, 0, 1},
                                            {Op::Draw, 0, 0, 0, 3}}));
}

// Two buffers of the current page: strokes 0 .. 2 in the first (from vertex 0), 3 .. 4 in the
// second (from vertex 12). Strokes 1 and 3 are dragged.
TEST(CanvasPass, DraggedStrokesLeaveTheInkPassAndAreDrawnOverTheCacheWithTheirTransform) {
  const std::vector<VertexRange> first = strokes(3);
  const std::vector<VertexRange> second = {{0, 4}, {4, 8}};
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
  EXPECT_EQ(draws, (std::vector<DrawCommand>{{Op::Draw, 0, 0, 0, 4}, {Op::Draw, 0, 0, 8, 12}, {Op::Draw, 0, 1, 4, 8}}));

  const std::vector<std::span<const VertexRange>> meshes = {first, second};
  const std::vector<uint32_t> mesh_first = {0, 12};
  const std::vector<VertexRange> asked = {{4, 8}, {12, 16}, {40, 44}};  // the last is in no buffer
  const std::vector<OverlayStroke> located = locate_dragged_strokes(asked, mesh_first, meshes);
  ASSERT_EQ(located.size(), 2u);
  EXPECT_EQ((std::array<uint32_t, 3>{located[0].mesh, located[0].first, located[0].end}),
            (std::array<uint32_t, 3>{0, 4, 8}));
  EXPECT_EQ((std::array<uint32_t, 3>{located[1].mesh, located[1].first, located[1].end}),
            (std::array<uint32_t, 3>{1, 0, 4}));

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

}  // namespace
}  // namespace tavrin
