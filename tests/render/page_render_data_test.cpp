/*
 * Checks what a page is turned into before it is drawn: colours, stroke chunks and buffer sizes,
 * textured quads with their text requests, texture keys, picture vertices and neighbour keys.
 * Strokes made by small helpers go into a Page; page_quads turns them into quads and files the
 * text requests under the same keys. Quads are then kept in layers, the current page first and its
 * neighbours after it, and flattened to six vertices each. Each test builds its own state, so
 * their order does not matter.
 */
#include "render/page_render_data.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "render/background.h"
#include "support/model_fakes.h"
#include "text/text_layout.h"

namespace tavrin {
namespace {

// The colour depends on paper and pattern together. On paper 0, pattern 1 is pattern 0 times 0.62,
// so 0.88 becomes 0.5456; pattern 4 is a clear green on the light paper 1 and a much darker one on
// the dark paper 3.
TEST(PageColours, FollowTheTables) {
  struct Case {
    uint8_t paper, pattern;
    Rgba want;
  } cases[] = {
      {0, 0, {0.88f, 0.88f, 0.88f, 1}},
      {0, 1, {0.88f * 0.62f, 0.88f * 0.62f, 0.88f * 0.62f, 1}},
      {1, 2, {0.78f * 0.28f, 0.72f * 0.28f, 0.60f * 0.28f, 1}},
      {2, 0, {0.855f, 0.591f, 0.672f, 1}},
      {2, 3, {0.35f, 0.55f, 0.95f, 1}},
      {1, 4, {0.32f, 0.72f, 0.38f, 1}},
      {3, 0, {0.064f, 0.064f, 0.074f, 1}},
      {3, 4, {0.05f, 0.22f, 0.09f, 1}},
      {4, 0, {0.04f, 0.04f, 0.045f, 1}},
      {4, 2, {0.32f, 0.32f, 0.34f, 1}},
  };
  for (const Case& c : cases) {
    const Rgba got = pattern_colour_rgba(c.paper, c.pattern);
    // Some wanted values are float products worked out in the table, so the channels are compared
    // with a tolerance of a few units in the last place. The paper and canvas colours below are
    // plain literals and must match exactly.
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(got[i], c.want[i]) << int(c.paper) << "/" << int(c.pattern);
  }
  EXPECT_EQ(paper_colour_rgba(1), (Rgba{0.965f, 0.913f, 0.791f, 1}));
  EXPECT_EQ(paper_colour_rgba(3), (Rgba{0.024f, 0.024f, 0.027f, 1}));
  EXPECT_EQ(canvas_clear_colour(2), (std::array<float, 4>{0.43662703f, 0.43662703f, 0.4613561f, 1}));
  EXPECT_EQ(canvas_clear_colour(3), (std::array<float, 4>{0.05070872f, 0.05070872f, 0.061008535f, 1}));
  EXPECT_EQ(canvas_clear_colour(4), (std::array<float, 4>{0.18974826f, 0.18974826f, 0.20598415f, 1}));
}

// Ranges that touch share a chunk until the next one would pass the limit, which itself may be
// reached. With a limit of 8, {0, 4} and {4, 8} fill the first chunk and {8, 12} opens the second,
// stored as {0, 4} because ranges inside a chunk count from its first vertex. A stroke is not cut
// in two: {4, 14} is dropped whole, and the hole it leaves makes {14, 16} start a new chunk.
TEST(StrokeChunks, SplitAtStrokeBoundariesWithinTheLimit) {
  struct Case {
    const char* name;
    uint32_t vertex_count;
    std::vector<VertexRange> ranges;
    uint64_t max;
    std::vector<StrokeChunk> want;
  } cases[] = {
      {"one chunk", 10, {{0, 4}, {4, 10}}, 100, {{0, 10, {{0, 4}, {4, 10}}}}},
      {"split at the limit", 12, {{0, 4}, {4, 8}, {8, 12}}, 8, {{0, 8, {{0, 4}, {4, 8}}}, {8, 12, {{0, 4}}}}},
      {"a gap starts a chunk", 12, {{0, 4}, {6, 12}}, 100, {{0, 4, {{0, 4}}}, {6, 12, {{0, 6}}}}},
      {"empty and reversed skipped", 10, {{0, 4}, {4, 4}, {7, 5}, {4, 10}}, 100, {{0, 10, {{0, 4}, {4, 10}}}}},
      {"longer than a buffer skipped", 20, {{0, 4}, {4, 14}, {14, 16}}, 8, {{0, 4, {{0, 4}}}, {14, 16, {{0, 2}}}}},
      {"beyond the vertex list skipped", 10, {{0, 4}, {4, 12}}, 100, {{0, 4, {{0, 4}}}}},
      {"nothing", 0, {}, 100, {}},
  };
  for (const Case& c : cases) {
    std::vector<StrokeChunk> got;
    plan_stroke_chunks(c.vertex_count, c.ranges, c.max, got);
    EXPECT_EQ(got, c.want) << c.name;
  }
  // A second plan into the same list replaces the first.
  std::vector<StrokeChunk> reused;
  plan_stroke_chunks(12, std::vector<VertexRange>{{0, 4}, {4, 8}, {8, 12}}, 4, reused);
  // The first plan leaves three chunks of 4 vertices in the list, so a planner that appended
  // without clearing would end with four.
  plan_stroke_chunks(4, std::vector<VertexRange>{{0, 4}}, 4, reused);
  EXPECT_EQ(reused, (std::vector<StrokeChunk>{{0, 4, {{0, 4}}}}));
}

// Without growth the capacity is the need itself. With growth a quarter is added, the sum is
// raised to 65536 and then cut to the limit: 40000 gives 50000 and is raised, 400000 gives 500000,
// 1000000 gives 1250000 and is cut to 1048576. The cut comes last, so a limit of 1000 wins over
// the least size.
TEST(StrokeChunks, GrownBuffersHoldAQuarterMoreThanTheNeedAndAtLeast65536) {
  struct Case {
    uint64_t n;
    bool grow;
    uint64_t max, want;
  } cases[] = {
      {10, false, 1u << 20, 10},      {10, true, 1u << 20, 65536},      {40000, true, 1u << 20, 65536},
      {400000, true, 1u << 20, 500000}, {1000000, true, 1u << 20, 1u << 20}, {100, true, 1000, 1000},
      {900, true, 1000, 1000},        {0, true, 1u << 20, 65536},
      // A dense page: the room stops at kMaxStrokeBufferRoom, not a quarter of the page.
      {1048576, true, 1u << 24, 1048576 + 262144}, {5140000, true, 1u << 24, 5140000 + 1048576},
      {5140000, false, 1u << 24, 5140000},
  };
  for (const Case& c : cases) EXPECT_EQ(stroke_buffer_capacity(c.n, c.grow, c.max), c.want) << c.n;
}

// 1000 / 4 = 250 is raised to the least room of 4096, and 5140000 / 4 = 1285000 is held at
// 1048576. The last row fixes the order: the least room is applied after the cap and may exceed
// it.
TEST(StrokeChunks, GrownRoomIsAQuarterBetweenTheLeastAndTheCap) {
  struct Case {
    uint64_t n, least, want;
  } cases[] = {
      {0, 4096, 4096},          {1000, 4096, 4096},        {100000, 4096, 25000},
      {1048576, 0, 262144},     {5140000, 4096, 1048576},  {5140000, 2000000, 2000000},
  };
  for (const Case& c : cases) EXPECT_EQ(stroke_buffer_room(c.n, c.least), c.want) << c.n << " " << c.least;
}

// The name comes back as the key of the quad, and the four points become its corners.
Stroke picture(uint64_t id, const std::string& name, std::array<Vec2, 4> corners) {
  return stroke_from_points(id, name, corners);
}

Stroke text_box(uint64_t id, const std::string& content, Rgba colour, std::array<Vec2, 4> corners) {
  Stroke s = stroke_from_points(id, "", corners);
  // stroke_from_points sets an image, so it is removed here; otherwise the stroke would carry a
  // picture and a text at once.
  s.image.reset();
  s.text = TextBox{content, 40.0f, FontFamily::Sans, 0.0f};
  s.color = colour;
  return s;
}

// 200 wide and 100 high, listed as top left, top right, bottom right, bottom left. The texture
// coordinates rely on this order.
constexpr std::array<Vec2, 4> kBox{Vec2{100, 100}, Vec2{300, 100}, Vec2{300, 200}, Vec2{100, 200}};

TEST(PageQuads, PdfPageFitsAtTheTopCentredAcross) {
  Page page;
  page.size = {2100, 2970};
  page.pdf_background = PdfBackground{"abc.pdf", 3, 600.0f, 600.0f};
  TextRequests requests;
  std::vector<TexturedQuad> q = page_quads(page, {}, requests);
  ASSERT_EQ(q.size(), 1u);
  EXPECT_EQ(q[0].key, "abc.pdf#3");
  // c = min(2100 / 600, 2970 / 600) = 3.5: 2100 wide, 2100 high, at the top.
  EXPECT_EQ(q[0].corners, (std::array<Vec2, 4>{Vec2{0, 0}, Vec2{2100, 0}, Vec2{2100, 2100}, Vec2{0, 2100}}));

  page.pdf_background = PdfBackground{"abc.pdf", 0, 0.0f, 0.0f};  // counts as 1 × 1 point
  // Dividing by a size of 0 would give no usable scale. Taken as 1 × 1 it is min(2100, 2970) =
  // 2100, a square over the full width.
  q = page_quads(page, {}, requests);
  EXPECT_EQ(q[0].corners[2], (Vec2{2100, 2100}));

  page.pdf_background = PdfBackground{"abc.pdf", 0, 100.0f, 200.0f};  // narrow: centred
  q = page_quads(page, {}, requests);
  // min(2100 / 100, 2970 / 200) = 14.85 makes the page 1485 wide, which leaves 307.5 free on
  // either side.
  EXPECT_FLOAT_EQ(q[0].corners[0].x, (2100 - 1485) / 2.0f);
  EXPECT_FLOAT_EQ(q[0].corners[2].y, 2970);
}

TEST(PageQuads, PicturesAndTextBoxesInStrokeOrder) {
  test::FakeTextLayouter layouter;
  Page page;
  page.strokes.push_back(test::ink(1, {{0, 0}, {10, 10}, {20, 0}, {30, 10}}));  // ink: no quad
  page.strokes.push_back(text_box(2, "Hallo", {0, 0, 0, 1}, kBox));
  page.strokes.push_back(picture(3, "pic.png", kBox));
  Stroke short_picture = picture(4, "short.png", kBox);
  // Three points do not give the four corners of a quad, so this picture must be left out.
  short_picture.points.resize(3);
  page.strokes.push_back(short_picture);
  page.strokes.push_back(text_box(5, "Hallo", {0, 0, 0, 1}, {Vec2{0, 0}, Vec2{50, 0}, Vec2{50, 20}, Vec2{0, 20}}));

  QuadContext ctx;
  ctx.layouter = &layouter;
  TextRequests requests;
  const std::vector<TexturedQuad> q = page_quads(page, ctx, requests);
  ASSERT_EQ(q.size(), 3u);
  EXPECT_EQ(q[0].key.rfind("text:", 0), 0u);
  EXPECT_EQ(q[0].key.size(), 5u + 16u);
  EXPECT_EQ(q[1], (TexturedQuad{"pic.png", kBox}));
  EXPECT_EQ(q[2].key, q[0].key);  // the same content, font, size, wrap and colour share a texture
  ASSERT_EQ(requests.size(), 1u);
  // The width asks for 200 / 50 = 4 and the height for 100 / 50 = 2; the larger one wins. Box 5 is
  // just 50 wide and shares this request, and it must not pull the scale down for box 2.
  const TextTextureRequest& r = requests.begin()->second;
  EXPECT_EQ(r.content, "Hallo");
  EXPECT_EQ(r.key, q[0].key);
  // Laid out 50 wide (five bytes of 10, above the size of 40) and 50 high; the box is 200 × 100.
  EXPECT_FLOAT_EQ(r.scale, 4.0f);

  // While box 2 is edited it is left out; the other box with the same key stays.
  ctx.skip_editing = true;
  // Skipping goes by stroke id and not by key, which leaves the picture and box 5.
  ctx.editing_id = 2;
  EXPECT_EQ(page_quads(page, ctx, requests).size(), 2u);
  // Without a text layout, text boxes give nothing.
  ctx.layouter = nullptr;
  // A fresh map, because the one above still holds the request of the earlier calls.
  TextRequests none;
  EXPECT_EQ(page_quads(page, ctx, none).size(), 1u);
  EXPECT_TRUE(none.empty());
}

// Lifting needs both a dark paper (3 or 4) and adapt_ink_colors; with either one missing the
// colour passes through as it is. The alpha of 0.8 is the same in each row.
TEST(PageQuads, TextColourIsLiftedOnDarkPaper) {
  test::FakeTextLayouter layouter;
  Page page;
  page.strokes.push_back(text_box(1, "x", {0.0f, 0.0f, 0.5f, 0.8f}, kBox));
  struct Case {
    uint8_t paper;
    bool adapt;
    Rgba colour;
  } cases[] = {
      {4, true, {0.5f, 0.5f, 1.0f, 0.8f}},
      {3, true, {0.5f, 0.5f, 1.0f, 0.8f}},
      {4, false, {0.0f, 0.0f, 0.5f, 0.8f}},
      {2, true, {0.0f, 0.0f, 0.5f, 0.8f}},
  };
  std::set<std::string> keys;
  for (const Case& c : cases) {
    QuadContext ctx;
    ctx.layouter = &layouter;
    ctx.paper_colour = c.paper;
    ctx.adapt_ink_colors = c.adapt;
    TextRequests requests;
    const std::vector<TexturedQuad> q = page_quads(page, ctx, requests);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests.begin()->second.colour, c.colour) << int(c.paper) << c.adapt;
    keys.insert(q[0].key);
  }
  // Four cases, two colours: a key that ignored the lifting would let a dark paper pick up the
  // texture made for a light one.
  EXPECT_EQ(keys.size(), 2u);  // the key follows the lifted colour
}

TEST(PageQuads, ABoxThatLaysOutToNothingKeepsAFiniteScale) {
  test::FakeTextLayouter layouter;
  Page page;
  Stroke s = text_box(1, "", {0, 0, 0, 1}, kBox);
  // Empty content at size 0 gives a layout without extent, the divisor of the scale.
  s.text->size = 0.0f;
  page.strokes.push_back(s);
  QuadContext ctx;
  ctx.layouter = &layouter;
  TextRequests requests;
  (void)page_quads(page, ctx, requests);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_FLOAT_EQ(requests.begin()->second.scale, 1.0f);  // 200 / 0 would be infinite
}

// Text boxes as a page file can hold them, some written by an import that measured a display
// formula with its centring on an unbounded width: each gets its request, and those that lay out
// beyond what can be drawn are placeholders, counted for the page's notice.
TEST(PageQuads, BoxesBeyondTheDrawingBoundsArePlaceholders) {
  const BuiltinTextLayouter layouter;
  struct Case {
    const char* content;
    float size, wrap;
    bool placeholder;
  } cases[] = {
      {"Hallo", 40, 0, false},
      {"\\[{.\n}\\]", 14.1f, 4.25e37f, true},  // the import's 4 · 10^37 units wide formula
      {"a \\begin{aligned}a&=b\\\\c&=d\\end{aligned}", 40, 1e38f, true},
      {"Hallo", 1e38f, 0, true},
      {"Hallo", INFINITY, 0, true},
      {"Hallo", NAN, NAN, true},
      {"Hallo", 40, -INFINITY, false},
      {"Hallo", -40, 0, false},
      {"$$x$$", 40, 2e6f, false},
  };
  Page page;
  uint64_t id = 1;
  for (const Case& c : cases) {
    Stroke s = text_box(id++, c.content, {0, 0, 0, 1}, kBox);
    s.text->size = c.size;
    s.text->wrap_width = c.wrap;
    page.strokes.push_back(s);
  }
  QuadContext ctx;
  ctx.layouter = &layouter;
  TextRequests requests;
  const std::vector<TexturedQuad> q = page_quads(page, ctx, requests);
  // A placeholder still yields its quad, so quads and cases line up by index in the loop below.
  ASSERT_EQ(q.size(), std::size(cases));
  size_t want = 0;
  for (size_t i = 0; i < q.size(); ++i) {
    SCOPED_TRACE(i);
    const TextTextureRequest& r = requests.at(q[i].key);
    EXPECT_EQ(r.placeholder, cases[i].placeholder);
    // The bool adds 0 or 1; five of the nine cases are placeholders.
    want += cases[i].placeholder;
    // Measured against an infinite layout the scale would be 0, and against a NaN one NaN; neither
    // may reach a request.
    EXPECT_TRUE(std::isfinite(r.scale) && r.scale > 0.0f) << r.scale;
  }
  EXPECT_EQ(placeholder_text_quads(q, requests), want);
}

// With hires_pdf set, a PDF page is looked up under its key plus @ and the pixel size, while
// pictures keep their plain key. Both resolutions of a page can thus exist side by side.
TEST(TextureKeys, HighResolutionPdfPagesAndMissingTextures) {
  PictureLists lists;
  EXPECT_EQ(texture_key(lists, "a.pdf#2"), "a.pdf#2");
  lists.hires_pdf = true;
  lists.hires_pdf_size = 5120;
  EXPECT_EQ(texture_key(lists, "a.pdf#2"), "a.pdf#2@5120");
  EXPECT_EQ(texture_key(lists, "pic.png"), "pic.png");

  const std::vector<TexturedQuad> quads = {{"pic.png", kBox}, {"a.pdf#2", kBox}};
  const std::set<std::string> empty;
  // Both textures are missing here; the answer is the first in quad order.
  EXPECT_EQ(find_missing_texture(lists, empty, quads), "pic.png");
  const std::set<std::string> some = {"pic.png", "a.pdf#2"};
  // The texture under the plain key does not count once the high resolution is wanted, and the
  // answer is the full texture key and not the key of the quad.
  EXPECT_EQ(find_missing_texture(lists, some, quads), "a.pdf#2@5120");
  const std::set<std::string> all = {"pic.png", "a.pdf#2@5120"};
  EXPECT_FALSE(any_texture_missing(lists, all, quads));
  EXPECT_FALSE(any_texture_missing(lists, empty, std::vector<TexturedQuad>{}));
}

// Two triangles per quad, taken from corners 0, 1, 3 and 3, 1, 2, which share the diagonal from
// top right to bottom left. Vertex 12 is therefore the first one of the third quad.
TEST(PictureStream, SixVerticesPerQuadListByList) {
  const std::array<Vec2, 4> c{Vec2{1, 2}, Vec2{3, 4}, Vec2{5, 6}, Vec2{7, 8}};
  const std::vector<std::vector<TexturedQuad>> layers = {{{"a", c}}, {}, {{"b", c}, {"c", kBox}}};
  const std::vector<ImageVertex> v = picture_quad_vertices(layers);
  ASSERT_EQ(v.size(), 18u);
  EXPECT_EQ(v[0], (ImageVertex{{1, 2}, {0, 0}}));
  EXPECT_EQ(v[1], (ImageVertex{{3, 4}, {1, 0}}));
  EXPECT_EQ(v[2], (ImageVertex{{7, 8}, {0, 1}}));
  EXPECT_EQ(v[3], (ImageVertex{{7, 8}, {0, 1}}));
  EXPECT_EQ(v[4], (ImageVertex{{3, 4}, {1, 0}}));
  EXPECT_EQ(v[5], (ImageVertex{{5, 6}, {1, 1}}));
  EXPECT_EQ(v[12].position, (std::array<float, 2>{100, 100}));
  EXPECT_EQ(quads_before(layers, 0), 0u);
  // Layer 0 holds one quad and layer 1 none, so layer 2 starts after one quad, at vertex 6. An
  // index past the end gives the total.
  EXPECT_EQ(quads_before(layers, 2), 1u);
  EXPECT_EQ(quads_before(layers, 9), 3u);
}

// The replace functions compare the new list with the stored one, and report and flag a change
// just when they differ. They set pictures_changed but do not clear it; whoever uses the lists has
// to, as the test does between its steps.
TEST(PictureStream, ListsAreReplacedOnlyWhenTheyChange) {
  PictureLists lists;
  EXPECT_FALSE(replace_current_quads(lists, {}));
  EXPECT_FALSE(lists.pictures_changed);
  EXPECT_TRUE(replace_current_quads(lists, {{"a", kBox}}));
  EXPECT_TRUE(lists.pictures_changed);
  lists.pictures_changed = false;
  EXPECT_FALSE(replace_current_quads(lists, {{"a", kBox}}));
  std::array<Vec2, 4> moved = kBox;
  moved[2].x += 0.5f;
  EXPECT_TRUE(replace_current_quads(lists, {{"a", moved}}));

  lists.pictures_changed = false;
  EXPECT_FALSE(replace_neighbour_quads(lists, {}));
  EXPECT_TRUE(replace_neighbour_quads(lists, {{}, {{"b", kBox}}}));
  // Layer 0 is the current page and the two neighbours follow. The empty neighbour keeps its
  // layer, so positions still match the neighbours.
  EXPECT_EQ(lists.layers.size(), 3u);
  lists.pictures_changed = false;
  EXPECT_FALSE(replace_neighbour_quads(lists, {{}, {{"b", kBox}}}));
  EXPECT_TRUE(replace_neighbour_quads(lists, {{}}));  // one neighbour fewer
  EXPECT_EQ(lists.layers.size(), 2u);
  EXPECT_EQ(lists.layers[0], (std::vector<TexturedQuad>{{"a", moved}}));
}

TEST(NeighbourKeys, ChangeWithThePageAndTheCanvasColours) {
  Page page;
  page.id = 7;
  page.strokes.push_back(test::ink(3, {{0, 0}, {1, 1}}));
  page.geometry_dirty = true;
  // The vertex count and revision in the key come from this cache, so it has to be built before
  // the key is taken.
  rebuild_geometry_cache(page);
  const NeighbourKey k = neighbour_key(page, 1, 0, 0);
  EXPECT_TRUE(k.has_strokes);
  EXPECT_EQ(k.last_stroke_id, 3u);
  EXPECT_EQ(k.vertex_count, 2u);
  EXPECT_EQ(k.revision, 1u);
  EXPECT_EQ(neighbour_key(page, 1, 0, 0), k);
  EXPECT_NE(neighbour_key(page, 1, 0, 1), k);  // the pattern colour alone invalidates
  EXPECT_NE(neighbour_key(page, 1, 4, 0), k);
  EXPECT_NE(neighbour_key(page, 2, 0, 0), k);  // the same page of another notebook
  page.geometry_dirty = true;
  rebuild_geometry_cache(page);
  // The strokes are the same as before; the rebuild alone must be enough to change the key.
  EXPECT_NE(neighbour_key(page, 1, 0, 0), k);
  Page blank;
  // A page without strokes has no last id, and 0 stands in for it.
  EXPECT_EQ(neighbour_key(blank, 1, 0, 0).last_stroke_id, 0u);
}

}  // namespace
}  // namespace tavrin
