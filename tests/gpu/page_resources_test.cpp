// The page resources of a canvas on the GPU: stroke buffers split and reused, the live buffer
// growing, the paper and pattern following the page and the settings, and neighbour records
// cached by their content.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "model/record_build.h"
#include "render/background.h"
#include "gpu/canvas_fixture.h"
#include "support/model_fakes.h"

namespace tavrin::gpu::testing {
namespace {

template <typename T>
std::vector<T> read_back(const Buffer& b, size_t n, uint64_t offset = 0) {
  std::vector<T> out(n);
  glBindBuffer(GL_COPY_READ_BUFFER, b.name.get());
  const void* p = glMapBufferRange(GL_COPY_READ_BUFFER, static_cast<GLintptr>(offset),
                                   static_cast<GLsizeiptr>(n * sizeof(T)), GL_MAP_READ_BIT);
  EXPECT_NE(p, nullptr);
  if (p != nullptr) std::memcpy(out.data(), p, n * sizeof(T));
  glUnmapBuffer(GL_COPY_READ_BUFFER);
  glBindBuffer(GL_COPY_READ_BUFFER, 0);
  return out;
}

// The first n stroke vertices of an ink buffer, after its pad.
std::vector<Vertex> read_back_ink(const Buffer& b, size_t n) {
  std::vector<Vertex> out(n);
  EXPECT_TRUE(read_ink_vertices(b, 0, out));
  return out;
}

std::vector<Vertex> numbered(uint32_t n) {
  std::vector<Vertex> v(n);
  for (uint32_t i = 0; i < n; ++i) v[i].pos = {static_cast<float>(i), 0};
  return v;
}

// The buffers keep positions as they are and colours to the nearest byte: a colour made from
// bytes (as picked colours are) comes back exactly, anything else within half a step, out of
// range or NaN clamped.
TEST(InkVertexPacking, PositionsStayExactAndColoursGoToTheNearestByte) {
  struct Case {
    float in;
    uint8_t byte;
  };
  const Case cases[] = {{0.0f, 0},       {1.0f, 255},         {0.5f, 128},      {0.2f, 51},
                        {0.8f, 204},     {-0.25f, 0},         {1.5f, 255},      {std::nanf(""), 0},
                        {0.0019f, 0},    {0.002f, 1},         {0.9981f, 255},   {0.998f, 254}};
  for (const Case& c : cases) {
    const Vertex v{{123.456f, -0.001f}, {c.in, c.in, c.in, c.in}};
    const InkVertex p = pack_ink_vertex(v);
    EXPECT_EQ(p.pos, v.pos);
    EXPECT_EQ(p.color, (std::array<uint8_t, 4>{c.byte, c.byte, c.byte, c.byte})) << c.in;
  }
  for (int b = 0; b < 256; ++b) {
    const float c = static_cast<float>(b) / 255.0f;
    const Vertex v{{1, 2}, {c, c, c, 1}};
    EXPECT_EQ(as_held_in_ink_buffer(v), v) << b;
    EXPECT_EQ(pack_ink_vertex(unpack_ink_vertex(pack_ink_vertex(v))), pack_ink_vertex(v));
  }
}

class PageResources : public CanvasTest {};

TEST_P(PageResources, StrokeBuffersSplitAtStrokesAndAreReused) {
  StrokeMeshSet set;
  const std::vector<Vertex> v = numbered(30);
  // With room for 8 vertices per buffer: [0, 4) [4, 8) | [8, 12) | [12, 22) too long | [22, 30)
  const std::vector<VertexRange> ranges = {{0, 4}, {4, 8}, {8, 12}, {12, 22}, {22, 30}};
  upload_strokes(set, v, ranges, true, 8);
  ASSERT_EQ(set.used, 3u);
  ASSERT_EQ(set.meshes.size(), 3u);
  EXPECT_EQ(set.meshes[0].ranges, (std::vector<VertexRange>{{0, 4}, {4, 8}}));
  EXPECT_EQ(set.meshes[1].ranges, (std::vector<VertexRange>{{0, 4}}));
  EXPECT_EQ(set.meshes[2].ranges, (std::vector<VertexRange>{{0, 8}}));
  EXPECT_EQ(set.meshes[0].buffer.label, "Strokes Vertex Buffer");
  EXPECT_EQ(set.meshes[1].capacity, 8u);  // grown, but never past the device limit
  EXPECT_EQ(read_back_ink(set.meshes[2].buffer, 8)[0].pos[0], 22.0f);

  const GLuint first = set.meshes[0].buffer.name.get();
  upload_strokes(set, v, std::vector<VertexRange>{{0, 4}}, true, 8);  // fits: reused
  EXPECT_EQ(set.used, 1u);
  EXPECT_EQ(set.meshes.size(), 1u);
  EXPECT_EQ(set.meshes[0].buffer.name.get(), first);

  upload_strokes(set, v, {}, true, 8);  // nothing to draw, yet one buffer stays
  EXPECT_EQ(set.used, 0u);
  EXPECT_EQ(set.meshes.size(), 1u);

  StrokeMeshSet exact;
  upload_strokes(exact, v, std::vector<VertexRange>{{0, 6}}, false, 1u << 20);
  EXPECT_EQ(exact.meshes[0].capacity, 6u);
  upload_strokes(exact, v, std::vector<VertexRange>{{0, 9}}, false, 1u << 20);  // too small: replaced
  EXPECT_EQ(exact.meshes[0].capacity, 9u);
  EXPECT_EQ(exact.meshes[0].buffer.size, ink_buffer_bytes(9));
}

// Vertices read back by their page ranges, in any order and from several buffers at once; a
// range that no buffer holds whole leaves its vector as it was.
TEST_P(PageResources, RangesAreReadBackFromTheBuffersThatHoldThem) {
  StrokeMeshSet set;
  const std::vector<Vertex> v = numbered(30);
  // As above: [0, 4) [4, 8) | [8, 12) | [22, 30); [12, 22) is in no buffer.
  upload_strokes(set, v, std::vector<VertexRange>{{0, 4}, {4, 8}, {8, 12}, {12, 22}, {22, 30}}, true, 8);
  ASSERT_EQ(set.used, 3u);
  const std::vector<VertexRange> asked = {{22, 30}, {4, 8}, {0, 4}, {9, 11}, {6, 10}, {14, 16}, {28, 40}, {7, 3}};
  const std::vector<Vertex> untouched = {Vertex{{-1, -1}, {}}};
  std::vector<std::vector<Vertex>> got(asked.size(), untouched);
  std::vector<std::vector<Vertex>*> into;
  for (std::vector<Vertex>& g : got) into.push_back(&g);
  EXPECT_EQ(read_back_ranges(set, asked, into),
            (std::vector<bool>{true, true, true, true, false, false, false, false}));
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(got[i], std::vector<Vertex>(v.begin() + asked[i][0], v.begin() + asked[i][1])) << i;
  }
  for (size_t i = 4; i < asked.size(); ++i) EXPECT_EQ(got[i], untouched) << i;
}

// A page's strokes go up straight from their own lists: split at strokes as the whole list would
// be, with the same vertices in each buffer, into new buffers and into reused ones.
TEST_P(PageResources, StrokesGoUpFromTheirOwnListsAsTheWholeListWould) {
  Page page;
  for (uint64_t id = 1; id <= 6; ++id) {
    std::vector<Vec2> points;
    for (uint64_t i = 0; i < id; ++i) points.push_back({static_cast<float>(10 * id + i), static_cast<float>(id)});
    page.strokes.push_back(id == 3 ? Stroke::create(id, {}, {}, {0, 0, 0, 1}) : test::ink(id, points));
  }
  page.geometry_dirty = true;
  rebuild_geometry_cache(page);
  std::vector<Vertex> all;
  gather_page_vertices(page, all);
  const VertexSource from_strokes = [&page](uint32_t first, uint32_t end, Vertex* out) {
    copy_page_vertices(page, first, end, out);
  };
  StrokeMeshSet direct;
  StrokeMeshSet whole;
  for (int round = 0; round < 2; ++round) {  // the second round writes into the buffers of the first
    upload_strokes(direct, static_cast<uint32_t>(page.vertex_count), from_strokes, page.ranges, true, 8);
    upload_strokes(whole, all, page.ranges, true, 8);
    ASSERT_EQ(direct.used, whole.used);
    ASSERT_GT(direct.used, 1u);
    for (size_t i = 0; i < direct.used; ++i) {
      EXPECT_EQ(direct.meshes[i].first, whole.meshes[i].first);
      EXPECT_EQ(direct.meshes[i].ranges, whole.meshes[i].ranges);
      const size_t n = direct.meshes[i].ranges.back()[1];
      EXPECT_EQ(read_back_ink(direct.meshes[i].buffer, n), read_back_ink(whole.meshes[i].buffer, n)) << i;
      EXPECT_EQ(read_back_ink(direct.meshes[i].buffer, 1)[0], all[direct.meshes[i].first]) << i;
    }
  }
}

TEST_P(PageResources, TheCurrentPageGetsGrownBuffers) {
  Page page = make_page(1, kA4PageSize, Background::Grid5mm, {rect_stroke(1, 0, 0, 10, 10, {0, 0, 0, 1})});
  canvas->sync_renderer_page(page);
  ASSERT_EQ(canvas->stroke_meshes.used, 1u);
  EXPECT_EQ(canvas->stroke_meshes.meshes[0].capacity, 65536u);
  EXPECT_FALSE(page.geometry_dirty);  // the geometry cache was rebuilt on the way
  EXPECT_EQ(page.revision, 1u);
}

// A stroke added at the end (as finishing one does: one history entry, the page synced) goes
// after what the buffer holds, in the same buffer; the buffer then holds what a whole upload of
// the page writes. Any other change uploads the page whole.
TEST_P(PageResources, AStrokeAddedAtTheEndIsWrittenAfterTheHeldOnes) {
  Page page = make_page(1, kA4PageSize, Background::Blank, {rect_stroke(1, 0, 0, 10, 10, {0, 0, 0, 1})});
  canvas->sync_renderer_page(page);
  const GLuint buffer = canvas->stroke_meshes.meshes[0].buffer.name.get();

  // A mark in the held part shows whether it was written again.
  const Vertex mark{{-7.0f, -7.0f}, {0, 1, 0, 1}};
  write_ink_vertices(canvas->stroke_meshes.meshes[0].buffer, 0, std::span<const Vertex>(&mark, 1));
  Stroke added = tavrin::test::ink(2, {{20, 20}, {30, 25}, {40, 20}}, {1, 0, 0, 1});
  page.history.push(HistoryEntry{HistoryEntry::StrokeAdded{added}});
  page.strokes.push_back(added);
  page.geometry_dirty = true;
  // What a whole upload writes: the strokes' vertices before the canvas takes them over.
  std::vector<Vertex> whole = rect_strip(0, 0, 10, 10, {0, 0, 0, 1});
  whole.insert(whole.end(), added.vertices.begin(), added.vertices.end());
  canvas->sync_renderer_page(page);
  StrokeMeshSet& set = canvas->stroke_meshes;
  ASSERT_EQ(set.used, 1u);
  EXPECT_EQ(set.meshes[0].buffer.name.get(), buffer);
  EXPECT_EQ(set.meshes[0].ranges, page.ranges);
  std::vector<Vertex> held = read_back_ink(set.meshes[0].buffer, whole.size());
  EXPECT_EQ(held[0], mark);  // only the new stroke was written
  held[0] = whole[0];
  EXPECT_EQ(held, whole);

  // Recoloured (no history entry that adds): the page goes up whole, the recoloured stroke made
  // again from its record, the other one as the buffer held it, and still matches.
  page.strokes[0].color = {0, 0, 1, 1};
  page.geometry_dirty = true;
  std::vector<Vertex> recoloured = stroke_render_vertices(page.strokes[0]);
  recoloured.insert(recoloured.end(), added.vertices.begin(), added.vertices.end());
  canvas->sync_renderer_page(page);
  EXPECT_EQ(page.vertex_count, recoloured.size());
  EXPECT_EQ(read_back_ink(canvas->stroke_meshes.meshes[0].buffer, recoloured.size()), recoloured);
}

TEST_P(PageResources, TheLiveBufferGrowsWhenAStrokeOutgrowsIt) {
  EXPECT_EQ(canvas->live_capacity, 4096u);
  begin_live_stroke(*canvas, 100, 100, 0.5f, 0.0);
  EXPECT_EQ(canvas->gpu.pipelines.live_stroke_buffer.label, "Live Stroke Vertex Buffer");
  // A long wavy stroke: every turn adds outline vertices.
  for (int i = 1; i < 3000 && canvas->live.live_vertex_count <= 4096; ++i) {
    extend_live_stroke(*canvas, 100 + 0.5f * i, 100 + 30 * std::sin(0.2f * i), 0.5f, 0.004 * i);
  }
  const uint64_t n = canvas->live.live_vertex_count;
  ASSERT_GT(n, 4096u);
  EXPECT_EQ(canvas->live_capacity, 2 * n);
  const Buffer& b = canvas->gpu.pipelines.live_stroke_buffer;
  EXPECT_EQ(b.label, "Live Stroke Vertex Buffer (Reallocated)");
  EXPECT_EQ(b.size, ink_buffer_bytes(2 * n));
  EXPECT_EQ(read_back_ink(b, n)[n - 1], as_held_in_ink_buffer(canvas->live.live_vertices[n - 1]));
}

TEST_P(PageResources, PaperAndPatternFollowThePageAndTheSettings) {
  const CameraUniforms before = read_back<CameraUniforms>(canvas->gpu.pipelines.camera_buffer, 1)[0];
  Page page = make_page(1, kA4PageSize, Background::Grid5mm);
  canvas->view.viewport.scroll = {5, 5};
  const CanvasView view = canvas->view;
  canvas->sync_renderer_page(page);
  EXPECT_EQ(canvas->view, view);  // the same size: no refit

  page.size = {1000, 500};
  page.background = Background::Blank;
  canvas->sync_renderer_page(page);
  EXPECT_EQ(canvas->view.current_page_size, (Vec2{1000, 500}));
  EXPECT_EQ(canvas->view.viewport.page_size, (Vec2{1000, 500}));  // refitted
  EXPECT_EQ(canvas->view.viewport.scroll, (Vec2{5, 5}));
  EXPECT_EQ(canvas->pattern_vertex_count, 0u);
  EXPECT_EQ(read_back<Vertex>(canvas->gpu.pipelines.paper_quad_buffer, 6)[5].pos, (std::array<float, 2>{1000, 500}));
  const CameraUniforms refitted = read_back<CameraUniforms>(canvas->gpu.pipelines.camera_buffer, 1)[0];
  EXPECT_NE(refitted.transform_offset[0], before.transform_offset[0]);  // the narrower page is centred

  page.background = Background::Lined;
  canvas->sync_renderer_page(page);
  ASSERT_EQ(canvas->pattern_vertex_count, 6u);
  auto pattern = read_back<PatternVertex>(canvas->gpu.pipelines.pattern_quad_buffer, 6);
  EXPECT_EQ(pattern[0].params, (std::array<float, 4>{2, 75, 1.5f, 4}));
  EXPECT_EQ(pattern[0].bounds, (std::array<float, 4>{1000, 500, 150, 0}));

  // A new paper colour rewrites paper and pattern; the same one only writes the camera.
  set_paper_colour(*canvas, 3, false);
  EXPECT_EQ(read_back<Vertex>(canvas->gpu.pipelines.paper_quad_buffer, 6)[0].color, paper_colour_rgba(3));
  pattern = read_back<PatternVertex>(canvas->gpu.pipelines.pattern_quad_buffer, 6);
  EXPECT_EQ(pattern[0].color, pattern_colour_rgba(3, 0));
  write_buffer(canvas->gpu.pipelines.paper_quad_buffer, 0, std::span<const Vertex>(numbered(6)));
  set_paper_colour(*canvas, 3, true);
  EXPECT_EQ(read_back<Vertex>(canvas->gpu.pipelines.paper_quad_buffer, 6)[1].pos[0], 1.0f);  // untouched
  EXPECT_EQ(read_back<CameraUniforms>(canvas->gpu.pipelines.camera_buffer, 1)[0].ink_params[0], 1.0f);

  canvas->pattern_colour = 3;
  update_paper_pattern(*canvas);
  EXPECT_EQ(read_back<PatternVertex>(canvas->gpu.pipelines.pattern_quad_buffer, 6)[0].color, pattern_colour_rgba(3, 3));
}

TEST_P(PageResources, AnEditedTextBoxHasNoQuadUntilEditingEnds) {
  test::FakeTextLayouter layouter;
  canvas->text_layouter = &layouter;
  Stroke box = stroke_from_points(5, "", {Vec2{0, 0}, Vec2{100, 0}, Vec2{100, 50}, Vec2{0, 50}});
  box.image.reset();
  box.text = TextBox{"Notiz", 20, FontFamily::Sans, 0};
  Page page = make_page(1, kA4PageSize, Background::Grid5mm, {box});
  canvas->sync_renderer_page(page);
  ASSERT_EQ(canvas->image_layer.lists.layers[0].size(), 1u);
  EXPECT_EQ(canvas->text_requests.size(), 1u);

  canvas->set_hidden_stroke(5);
  canvas->sync_renderer_page(page);
  EXPECT_TRUE(canvas->image_layer.lists.layers[0].empty());
  canvas->set_hidden_stroke(std::nullopt);
  canvas->image_layer.lists.pictures_changed = false;
  canvas->sync_renderer_page(page);
  EXPECT_EQ(canvas->image_layer.lists.layers[0].size(), 1u);
  EXPECT_TRUE(canvas->image_layer.lists.pictures_changed);
}

TEST_P(PageResources, NeighbourRecordsAreCachedByTheirContent) {
  Page a = make_page(2, kA4PageSize, Background::Grid5mm, {rect_stroke(1, 0, 0, 10, 10, {0, 0, 0, 1})});
  Page b = make_page(3, kA4PageSize, Background::Blank,
                     {stroke_from_points(2, "pic.png", {Vec2{0, 0}, Vec2{1, 0}, Vec2{1, 1}, Vec2{0, 1}})});
  rebuild_geometry_cache(a);
  rebuild_geometry_cache(b);
  std::vector<std::pair<Vec2, const Page*>> req = {{Vec2{0, -2970}, &a}, {Vec2{0, 2970}, &b}};
  prepare_neighbour_pages(*canvas, req);
  ASSERT_EQ(canvas->neighbours.size(), 2u);
  EXPECT_TRUE(canvas->neighbours[0].pattern_buffer.has_value());
  EXPECT_FALSE(canvas->neighbours[1].pattern_buffer.has_value());  // a blank page has none
  EXPECT_EQ(canvas->neighbours[0].stroke_meshes.meshes[0].capacity, 4u);  // exactly its need
  ASSERT_EQ(canvas->image_layer.lists.layers.size(), 3u);
  EXPECT_EQ(canvas->image_layer.lists.layers[2][0].key, "pic.png");
  EXPECT_EQ(canvas->neighbours[1].camera_bind_group.label, "Neighbor Camera Bind Group");
  const CameraUniforms cam = read_back<CameraUniforms>(canvas->neighbours[0].camera_buffer, 1)[0];
  const CameraUniforms want = neighbour_camera(camera_uniforms(canvas->view), {0, -2970});
  EXPECT_EQ(std::memcmp(&cam, &want, sizeof cam), 0);

  // Unchanged pages, another order: the same GPU objects; the lists follow the order.
  const GLuint paper_a = canvas->neighbours[0].paper_buffer.name.get();
  canvas->image_layer.lists.pictures_changed = false;
  std::vector<std::pair<Vec2, const Page*>> swapped = {{Vec2{0, 2970}, &b}, {Vec2{0, -2970}, &a}};
  prepare_neighbour_pages(*canvas, swapped);
  EXPECT_EQ(canvas->neighbours[1].paper_buffer.name.get(), paper_a);
  EXPECT_EQ(canvas->neighbours[1].offset, (Vec2{0, -2970}));
  EXPECT_TRUE(canvas->image_layer.lists.pictures_changed);
  canvas->image_layer.lists.pictures_changed = false;
  prepare_neighbour_pages(*canvas, swapped);
  EXPECT_FALSE(canvas->image_layer.lists.pictures_changed);

  // A pattern colour of its own is part of the key: the record is made again.
  canvas->pattern_colour = 1;
  prepare_neighbour_pages(*canvas, swapped);
  EXPECT_EQ(canvas->neighbours[1].key.pattern_colour, 1u);

  // Syncing a page as the current one drops its neighbour record and picture list.
  canvas->sync_renderer_page(b);
  ASSERT_EQ(canvas->neighbours.size(), 1u);
  EXPECT_EQ(canvas->neighbours[0].key.page_id, 2u);
  EXPECT_EQ(canvas->image_layer.lists.layers.size(), 2u);
  EXPECT_EQ(canvas->image_layer.lists.layers[0][0].key, "pic.png");

  prepare_neighbour_pages(*canvas, {});
  EXPECT_TRUE(canvas->neighbours.empty());
  EXPECT_EQ(canvas->image_layer.lists.layers.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(SampleCounts, PageResources, ::testing::Values(4u, 1u), sample_name);

}  // namespace
}  // namespace tavrin::gpu::testing
