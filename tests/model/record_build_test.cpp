/*
 * Tests how stored records become strokes and pages. build_stroke turns a record into points,
 * bounding box, tool, width and vertices; page_from_record does so for a whole page and sets its
 * fields and vertex cache; build_page does the same under a vertex budget, can be stopped, and can
 * leave ink vertices to the first rebuild. ink_vertex_bound and exact_ink_vertex_count work from
 * the record alone, and the tests hold them against the vertices build_stroke makes. A fake text
 * layouter keeps text widths predictable.
 */
#include "model/record_build.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ink/outline.h"

#include "support/model_fakes.h"

namespace tavrin {
namespace {

using test::FakeTextLayouter;

StrokeData ink_record(uint64_t id, std::vector<SampleData> samples) {
  StrokeData d;
  d.id = id;
  d.color = {0, 0, 0, 1};
  d.samples = std::move(samples);
  return d;
}

// The width and the Shape tool are set so that a test can see a text box drop both: it comes out
// with width 0 and the Pen tool.
StrokeData box_record(uint64_t id, std::vector<SampleData> samples, TextBox box, bool typeset) {
  StrokeData d = ink_record(id, std::move(samples));
  d.text = std::move(box);
  d.typeset = typeset;
  d.width = 7.0f;
  d.tool = StrokeTool::Shape;
  return d;
}

// Corners in order around a box 100 wide and 50 high. The third and fourth values, 0.3 and 1.0,
// differ from what a built corner holds, which shows that they are not copied.
const std::vector<SampleData> kBox = {{0, 0, 0.3f, 1.0}, {100, 0, 0.3f, 1.0}, {100, 50, 0.3f, 1.0}, {0, 50, 0.3f, 1.0}};

TEST(BuildStroke, WidthDefaults) {
  const FakeTextLayouter text;
  struct Case {
    float width;
    bool shape;
    float want;
  };
  // Zero, negative and NaN widths are replaced by 5 for ink and 20 for shapes. NaN compares false
  // with any number, so a test for width <= 0 alone would let it through.
  const Case cases[] = {{0.0f, false, 5.0f}, {0.0f, true, 20.0f}, {2.5f, false, 2.5f}, {std::nanf(""), false, 5.0f}, {-1.0f, true, 20.0f}};
  for (const Case& c : cases) {
    StrokeData d = ink_record(1, {{0, 0, 0.5f, 0}, {10, 0, 0.5f, 0.1}});
    d.width = c.width;
    if (c.shape) d.shape = LineShape{{0, 0}, {10, 0}};
    EXPECT_EQ(build_stroke(d, text).width, c.want) << c.width << " " << c.shape;
  }
}

TEST(BuildStroke, ToolFromRecord) {
  const FakeTextLayouter text;
  struct Case {
    StrokeTool tool;
    float alpha;
    bool shape;
    StrokeTool want;
  };
  // A Pen stroke with alpha 0.5 loads as a highlighter, while one with 0.99 stays a pen, so slight
  // translucency isn't enough. A shape turns Pen into Shape, but a stored Highlighter stays as it
  // is, shape or not.
  const Case cases[] = {
      {StrokeTool::Pen, 0.5f, false, StrokeTool::Highlighter},
      {StrokeTool::Pen, 0.99f, false, StrokeTool::Pen},
      {StrokeTool::Pen, 1.0f, true, StrokeTool::Shape},
      {StrokeTool::Highlighter, 1.0f, false, StrokeTool::Highlighter},
      {StrokeTool::Highlighter, 1.0f, true, StrokeTool::Highlighter},
  };
  for (const Case& c : cases) {
    StrokeData d = ink_record(1, {{0, 0, 0.5f, 0}, {10, 0, 0.5f, 0.1}});
    d.tool = c.tool;
    d.color[3] = c.alpha;
    if (c.shape) d.shape = LineShape{{0, 0}, {10, 0}};
    EXPECT_EQ(build_stroke(d, text).tool, c.want);
  }
}

TEST(BuildStroke, FillColourWithoutStyleFillsSolid) {
  const FakeTextLayouter text;
  StrokeData d = ink_record(1, {{0, 0, 0.5f, 0}, {10, 0, 0.5f, 0.1}});
  d.shape = RectangleShape{{Vec2{0, 0}, Vec2{10, 0}, Vec2{10, 10}, Vec2{0, 10}}};
  d.fill_color = Rgba{1, 0, 0, 0.2f};
  EXPECT_EQ(build_stroke(d, text).fill_style, FillStyle::Solid);
  // Without a colour the style falls back to None, so the Solid above came from the colour alone.
  d.fill_color.reset();
  EXPECT_EQ(build_stroke(d, text).fill_style, FillStyle::None);
}

TEST(BuildStroke, CopiesInkFields) {
  const FakeTextLayouter text;
  StrokeData d = ink_record(42, {{1, 2, 0.25f, 0.5}, {30, 40, 0.75f, 0.6}});
  d.color = {0.2f, 0.3f, 0.4f, 1};
  d.line_style = LineStyle::Dashed;
  d.width = 8.0f;
  const Stroke s = build_stroke(d, text);
  EXPECT_EQ(s.id, 42u);
  ASSERT_EQ(s.points.size(), 2u);
  // The third and fourth values change places: the sample's 0.75, 0.6 becomes 0.6, 0.75 in the
  // point.
  EXPECT_EQ(s.points[1], (StrokePoint{30, 40, 0.6, 0.75f}));
  // The box spans the points themselves; the width of 8 adds no margin.
  EXPECT_EQ(s.bbox, (Bbox{1, 2, 30, 40}));
  EXPECT_EQ(s.line_style, LineStyle::Dashed);
  EXPECT_FALSE(s.vertices.empty());
  EXPECT_EQ(s.vertices[0].color, d.color);
}

TEST(BuildStroke, TypesetTextBoxKeepsItsCorners) {
  const FakeTextLayouter text;
  std::vector<SampleData> samples = kBox;
  // A fifth sample far outside shows that a box takes its corners from the first four samples and
  // ignores the rest.
  samples.push_back({500, 500, 0.3f, 1.0});
  const Stroke s = build_stroke(box_record(3, samples, TextBox{"$x$ hoch", 42, FontFamily::Sans, 0}, true), text);
  ASSERT_EQ(s.points.size(), 4u);
  EXPECT_EQ(s.points[2], (StrokePoint{100, 50, 0.0, 1.0f}));
  EXPECT_EQ(s.width, 0.0f);
  EXPECT_EQ(s.tool, StrokeTool::Pen);
  EXPECT_FALSE(s.image.has_value());
  EXPECT_TRUE(s.vertices.empty());
  EXPECT_EQ(s.text->content, "$x$ hoch");
}

TEST(BuildStroke, UntypesetTextBoxGrowsToItsTypesetWidth) {
  const FakeTextLayouter text;  // a '$' line lays out twice as wide when typeset
  const Stroke s = build_stroke(box_record(3, kBox, TextBox{"$x$ hoch", 42, FontFamily::Sans, 0}, false), text);
  EXPECT_EQ(s.points[0], (StrokePoint{0, 0, 0.0, 1.0f}));
  // Typesetting doubles the line's width, so the right corners go from x = 100 to 200 while the
  // left side and the height stay.
  EXPECT_EQ(s.points[1], (StrokePoint{200, 0, 0.0, 1.0f}));
  EXPECT_EQ(s.points[2], (StrokePoint{200, 50, 0.0, 1.0f}));
  EXPECT_EQ(s.points[3], (StrokePoint{0, 50, 0.0, 1.0f}));

  // Mono boxes are laid out as plain text both times: nothing changes.
  const Stroke mono = build_stroke(box_record(3, kBox, TextBox{"$x$ hoch", 42, FontFamily::Mono, 0}, false), text);
  EXPECT_EQ(mono.points[1], (StrokePoint{100, 0, 0.0, 1.0f}));
}

TEST(BuildStroke, PicturesAndShortBoxes) {
  const FakeTextLayouter text;
  StrokeData pic = ink_record(5, kBox);
  pic.image = "abc.png";
  pic.color = {1, 1, 1, 0.5f};
  pic.width = 9;
  const Stroke p = build_stroke(pic, text);
  EXPECT_EQ(p.image, "abc.png");
  EXPECT_EQ(p.width, 0.0f);
  EXPECT_EQ(p.color, pic.color);
  EXPECT_EQ(p.tool, StrokeTool::Pen);  // not derived from the translucent colour

  // Three samples can't give the four corners, so the picture name is dropped and the record is
  // built as ink with an outline.
  StrokeData short_pic = ink_record(6, {kBox[0], kBox[1], kBox[2]});
  short_pic.image = "abc.png";
  const Stroke q = build_stroke(short_pic, text);
  EXPECT_FALSE(q.image.has_value());
  EXPECT_EQ(q.points.size(), 3u);
  EXPECT_FALSE(q.vertices.empty());
}

TEST(BuildStroke, UnfinalizedDashedStrokeUsesThePlainOutline) {
  const FakeTextLayouter text;
  StrokeData d = ink_record(1, {{0, 0, 0.5f, 0}, {100, 0, 0.5f, 0.1}});
  d.line_style = LineStyle::Dashed;
  d.finalized = false;
  const Stroke s = build_stroke(d, text);
  // While a stroke is unfinished its dashes are not cut: the vertices equal those of the plain
  // outline. Once finalized, the same record must differ from it.
  EXPECT_EQ(s.vertices, stroke_outline(s.points, d.color, false, d.width));
  d.finalized = true;
  EXPECT_NE(build_stroke(d, text).vertices, stroke_outline(s.points, d.color, true, d.width));
}

TEST(PageFromRecord, SizeLimits) {
  const FakeTextLayouter text;
  struct Case {
    std::optional<PageSize> size;
    PageSize want;
  };
  const float inf = std::numeric_limits<float>::infinity();
  // A side of 50 or an infinite one gives the default 2100 by 2970 for the whole size, while 100
  // is still accepted. Sides of 30000 are cut to 20000. A size of exactly 100000 by 100000 is
  // kept, but with one side at 99999 both are cut to 20000.
  const Case cases[] = {
      {std::nullopt, {2100, 2970}},      {PageSize{50, 3000}, {2100, 2970}},    {PageSize{30000, 30000}, {20000, 20000}},
      {PageSize{100000, 100000}, {100000, 100000}}, {PageSize{100000, 99999}, {20000, 20000}}, {PageSize{inf, 500}, {2100, 2970}},
      {PageSize{100, 100}, {100, 100}},
  };
  for (const Case& c : cases) {
    PageData d;
    d.size = c.size;
    EXPECT_EQ(page_from_record(d, text).size, c.want);
  }
}

TEST(PageFromRecord, CopiesFieldsAndBuildsTheCache) {
  const FakeTextLayouter text;
  PageData d;
  d.id = 12;
  d.background = Background::DotGrid;
  d.title = "T";
  d.bookmarked = true;
  d.outline_level = 3;
  d.pdf_background = PdfBackground{"a.pdf", 2, 595, 842};
  d.comments.push_back(Comment{1, "anna", 5, 10, 20, "hm", true});
  d.strokes = {ink_record(7, {{0, 0, 0.5f, 0}}), ink_record(8, {{5, 5, 0.5f, 0}, {9, 9, 0.5f, 0}})};
  const Page p = page_from_record(d, text);
  EXPECT_EQ(p.id, 12u);
  EXPECT_EQ(p.background, Background::DotGrid);
  EXPECT_EQ(p.title, "T");
  EXPECT_TRUE(p.bookmarked);
  EXPECT_EQ(p.outline_level, 3);
  EXPECT_EQ(p.pdf_background, d.pdf_background);
  EXPECT_EQ(p.comments, d.comments);
  ASSERT_EQ(p.strokes.size(), 2u);
  EXPECT_EQ(p.strokes[1].id, 8u);
  EXPECT_TRUE(p.loaded);
  EXPECT_FALSE(p.read_only);
  EXPECT_FALSE(p.geometry_dirty);
  EXPECT_TRUE(p.history.undo.empty());
  ASSERT_EQ(p.ranges.size(), 2u);
  // The last range ends at the total and the first is as long as its stroke's vertices, so range i
  // can be used to find stroke i in the vertex list.
  EXPECT_EQ(p.ranges[1][1], p.vertex_count);
  EXPECT_EQ(p.ranges[0][1] - p.ranges[0][0], p.strokes[0].vertices.size());
}

}  // namespace
}  // namespace tavrin

namespace tavrin {
namespace {

using test::FakeTextLayouter;

std::vector<SampleData> polyline(size_t n, float step, bool zigzag) {
  std::vector<SampleData> out;
  out.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    const float x = step * static_cast<float>(i);
    // The zigzag jumps between 0 and 4 * step, a sharp corner at each inner point: step 10 gives
    // (0, 0), (10, 40), (20, 0). The other form is a gentle sine wave.
    const float y = zigzag ? (i % 2 == 0 ? 0.0f : 4.0f * step) : 30.0f * std::sin(0.05f * x);
    out.push_back(SampleData{x, y, 0.6f, 0.01 * static_cast<double>(i)});
  }
  return out;
}

// The bound is what the budget trusts before any geometry exists: it must never be below what
// building gives, and for the common smooth pen stroke it is the count itself.
TEST(InkVertexBound, NeverBelowTheVerticesBuiltAndExactForASmoothStroke) {
  const FakeTextLayouter text;
  struct Case {
    const char* what;
    size_t n;
    float step;
    bool zigzag;
    bool finalized;
    LineStyle style;
    float width;
    bool exact;
  };
  const Case cases[] = {
      {"smooth pen stroke", 200, 3.0f, false, true, LineStyle::Solid, 5.0f, true},
      {"one point", 1, 3.0f, false, true, LineStyle::Solid, 5.0f, true},
      {"two points", 2, 30.0f, false, true, LineStyle::Solid, 5.0f, false},
      {"corner at every point", 120, 10.0f, true, true, LineStyle::Solid, 5.0f, false},
      {"not finalized", 150, 3.0f, false, false, LineStyle::Solid, 5.0f, false},
      {"dashed", 150, 6.0f, false, true, LineStyle::Dashed, 4.0f, false},
      {"dotted and long", 40, 400.0f, false, true, LineStyle::Dotted, 1.0f, false},
      {"dotted zigzag, width 0", 80, 25.0f, true, true, LineStyle::Dotted, 0.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StrokeData d;
    d.id = 1;
    d.samples = polyline(c.n, c.step, c.zigzag);
    d.finalized = c.finalized;
    d.line_style = c.style;
    d.width = c.width;
    const uint64_t built = build_stroke(d, text).vertices.size();
    // Without this an empty build would satisfy any bound.
    ASSERT_GT(built, 0u);
    EXPECT_GE(ink_vertex_bound(d), built);
    if (c.exact) {
      EXPECT_EQ(ink_vertex_bound(d), built);
    }
  }
}

// Sharp turns every `every` samples: corners that cut the line into spans of every + 1 points.
std::vector<SampleData> turning(size_t n, size_t every) {
  std::vector<SampleData> out;
  float x = 0.0f, y = 0.0f;
  float dx = 10.0f, dy = 0.0f;
  for (size_t i = 0; i < n; ++i) {
    // x and y were moved on in the round before, so sample i still ends the old line and is itself
    // the corner. With every = 4, sample 4 is at (40, 0) and sample 5 at (40, 10).
    if (i > 0 && i % every == 0) {
      const float t = dx;
      dx = -dy;
      dy = t;  // a right angle
    }
    out.push_back(SampleData{x, y, 0.2f + 0.6f * static_cast<float>(i % 7) / 7.0f, 0.01 * static_cast<double>(i)});
    x += dx;
    y += dy;
  }
  return out;
}

// The count a dense page is loaded with stands in for the vertices until the upload makes them:
// it must be the very number building gives, or none.
TEST(ExactInkVertexCount, IsTheCountBuiltOrNone) {
  const FakeTextLayouter text;
  struct Case {
    const char* what;
    std::vector<SampleData> samples;
    bool finalized;
    LineStyle style;
    float width;
    bool counted;
  };
  // Three points in a span are enough to be counted, two are not: turns every 2 samples give spans
  // of three, but turning(5, 3) has its corner at sample 3 and a span of just samples 3 and 4
  // left. Dashed and unfinished strokes give no count.
  const Case cases[] = {
      {"smooth pen stroke", polyline(200, 3.0f, false), true, LineStyle::Solid, 5.0f, true},
      {"three points", polyline(3, 2.0f, false), true, LineStyle::Solid, 1.5f, true},
      {"width 0 takes the default", polyline(80, 3.0f, false), true, LineStyle::Solid, 0.0f, true},
      {"corners every 4 samples", turning(41, 4), true, LineStyle::Solid, 3.0f, true},
      {"corners every 2 samples", turning(41, 2), true, LineStyle::Solid, 3.0f, true},
      {"a corner next to the end", turning(5, 3), true, LineStyle::Solid, 3.0f, false},
      {"corner at every point", polyline(120, 10.0f, true), true, LineStyle::Solid, 5.0f, false},
      {"two points", polyline(2, 30.0f, false), true, LineStyle::Solid, 5.0f, false},
      {"one point", polyline(1, 3.0f, false), true, LineStyle::Solid, 5.0f, false},
      {"not finalized", polyline(150, 3.0f, false), false, LineStyle::Solid, 5.0f, false},
      {"dashed", polyline(150, 6.0f, false), true, LineStyle::Dashed, 4.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StrokeData d;
    d.id = 1;
    d.samples = c.samples;
    d.finalized = c.finalized;
    d.line_style = c.style;
    d.width = c.width;
    const std::optional<uint64_t> count = exact_ink_vertex_count(d);
    // Checked in both directions, since a function that answered none for everything would pass
    // the comparison below.
    EXPECT_EQ(count.has_value(), c.counted);
    if (count) {
      EXPECT_EQ(*count, build_stroke(d, text).vertices.size());
    }
  }
  StrokeData box;
  box.samples = {{0, 0, 0.3f, 1.0}, {100, 0, 0.3f, 1.0}, {100, 50, 0.3f, 1.0}, {0, 50, 0.3f, 1.0}};
  box.image = "a.png";
  EXPECT_EQ(exact_ink_vertex_count(box), std::nullopt);
  // The picture goes first, so that the shape alone must lead to no count.
  box.image.reset();
  box.shape = RecognizedShape{CircleShape{Vec2{50, 50}, 40.0f}};
  EXPECT_EQ(exact_ink_vertex_count(box), std::nullopt);
}

// Zero means not counted in advance, not free of vertices: a circle adds its own once built, and
// build_page checks the budget again then.
TEST(InkVertexBound, BoxesAndShapesAreLeftToTheCountWhileBuilding) {
  StrokeData box;
  box.samples = {{0, 0, 0.3f, 1.0}, {100, 0, 0.3f, 1.0}, {100, 50, 0.3f, 1.0}, {0, 50, 0.3f, 1.0}};
  box.image = "a.png";
  EXPECT_EQ(ink_vertex_bound(box), 0u);
  StrokeData shape;
  shape.samples = box.samples;
  shape.shape = RecognizedShape{CircleShape{Vec2{50, 50}, 40.0f}};
  EXPECT_EQ(ink_vertex_bound(shape), 0u);
}

PageData page_of(std::vector<StrokeData> strokes) {
  PageData p;
  p.id = 7;
  p.strokes = std::move(strokes);
  return p;
}

TEST(BuildPage, HoldsToTheBudgetAndStops) {
  const FakeTextLayouter text;
  StrokeData ink;
  ink.id = 1;
  ink.samples = polyline(100, 3.0f, false);
  StrokeData circle;
  circle.id = 2;
  circle.samples = {{0, 0, 1, 0}, {80, 80, 1, 0.1}};
  circle.shape = RecognizedShape{CircleShape{Vec2{50, 50}, 40.0f}};
  const PageData page = page_of({ink, circle});
  const uint64_t bound = page_ink_vertex_bound(page);
  const uint64_t all = page_from_record(page, text).vertex_count;
  // The second refusal below relies on this: all - 1 is then at least bound, so the check before
  // building passes and the circle is what goes over.
  ASSERT_GT(all, bound);  // the circle counts only once built

  // Over the bound: refused before anything is built.
  Result<Page, PageBuildRefusal> refused = build_page(page, text, PageBuildLimits{bound - 1, nullptr});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), PageBuildRefusal::TooManyVertices);
  // Within the bound but not the circle: refused once the circle is built.
  refused = build_page(page, text, PageBuildLimits{all - 1, nullptr});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), PageBuildRefusal::TooManyVertices);

  // The limit is inclusive: a page of exactly this many vertices fits.
  Result<Page, PageBuildRefusal> fits = build_page(page, text, PageBuildLimits{all, nullptr});
  ASSERT_TRUE(fits.ok());
  EXPECT_EQ(fits->vertex_count, all);
  EXPECT_TRUE(fits->loaded);
  EXPECT_EQ(fits->strokes.size(), 2u);

  // The flag is up before the call and the budget is enough, so the refusal can come from the flag
  // alone.
  const std::atomic<bool> stop{true};
  Result<Page, PageBuildRefusal> stopped = build_page(page, text, PageBuildLimits{all, &stop});
  ASSERT_FALSE(stopped.ok());
  EXPECT_EQ(stopped.error(), PageBuildRefusal::Stopped);
}

// Deferred ink: the page comes out released with no ink vertices, its picture built, and the
// first rebuild gives exactly what the full build gives.
TEST(BuildPage, DeferredInkIsBuiltByTheFirstRebuild) {
  const FakeTextLayouter text;
  StrokeData ink;
  ink.id = 1;
  ink.samples = polyline(100, 3.0f, false);
  StrokeData picture;
  picture.id = 2;
  picture.samples = {{0, 0, 1, 0}, {100, 0, 1, 0}, {100, 50, 1, 0}, {0, 50, 1, 0}};
  picture.image = "a.png";
  const PageData record = page_of({ink, picture});
  const Page full = page_from_record(record, text);

  // The largest limit keeps the budget out of play, and the null pointer means there is no stop
  // flag.
  PageBuildLimits limits{std::numeric_limits<uint64_t>::max(), nullptr};
  limits.defer_ink_vertices = true;
  Result<Page, PageBuildRefusal> built = build_page(record, text, limits);
  ASSERT_TRUE(built.ok());
  Page& page = *built;
  EXPECT_TRUE(page.loaded);
  EXPECT_TRUE(page.geometry_released);
  EXPECT_EQ(page_geometry_bytes(page), 0u);
  EXPECT_TRUE(page.strokes[0].vertices.empty());
  // The mark tells a stroke whose vertices are still to be made from one that has none.
  EXPECT_TRUE(page.strokes[0].vertices_released);
  EXPECT_EQ(page.strokes[1].vertices.size(), full.strokes[1].vertices.size());
  EXPECT_EQ(page.strokes[0].bbox, full.strokes[0].bbox);

  rebuild_geometry_cache(page);
  EXPECT_EQ(page.vertex_count, full.vertex_count);
  EXPECT_EQ(page.ranges, full.ranges);
  EXPECT_TRUE(page.strokes[0].vertices == full.strokes[0].vertices);
  EXPECT_FALSE(page.strokes[0].vertices.empty());
}

// A dense page comes counted: the same cache as the full build, the counted strokes released,
// the others (and the picture) built; the first plain rebuild makes the vertices.
TEST(BuildPage, ADensePageComesCountedWithTheCacheOfTheFullBuild) {
  const FakeTextLayouter text;
  StrokeData smooth;
  smooth.id = 1;
  smooth.samples = polyline(100, 3.0f, false);
  StrokeData zigzag;  // a corner at every point: not counted
  zigzag.id = 2;
  zigzag.samples = polyline(60, 10.0f, true);
  StrokeData corners;
  corners.id = 3;
  corners.samples = turning(33, 4);
  StrokeData picture;
  picture.id = 4;
  picture.samples = {{0, 0, 1, 0}, {100, 0, 1, 0}, {100, 50, 1, 0}, {0, 50, 1, 0}};
  picture.image = "a.png";
  const PageData record = page_of({smooth, zigzag, corners, picture});
  const Page full = page_from_record(record, text);

  PageBuildLimits sparse;
  // Counting needs a page bound above count_ink_from, so equality still builds the vertices, and
  // the 0 further down lets this page be counted.
  sparse.count_ink_from = page_ink_vertex_bound(record);  // not passed: built as always
  Result<Page, PageBuildRefusal> built = build_page(record, text, sparse);
  ASSERT_TRUE(built.ok());
  for (const Stroke& s : built->strokes) EXPECT_FALSE(s.vertices_released) << s.id;

  PageBuildLimits dense;
  dense.count_ink_from = 0;
  built = build_page(record, text, dense);
  ASSERT_TRUE(built.ok());
  Page& page = *built;
  EXPECT_EQ(page.ranges, full.ranges);
  EXPECT_EQ(page.vertex_count, full.vertex_count);
  EXPECT_FALSE(page.geometry_dirty);
  // Unlike a deferred page, this one isn't marked released: ranges and vertex_count already hold,
  // and the marks on the single strokes say which vertices are missing.
  EXPECT_FALSE(page.geometry_released);
  // The smooth stroke and the one with spans of five points are counted; the zigzag is built, and
  // the picture has no vertices to release.
  const bool released[] = {true, false, true, false};
  for (size_t i = 0; i < page.strokes.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(page.strokes[i].vertices_released, released[i]);
    EXPECT_EQ(page.strokes[i].vertices.empty(), released[i] || i == 3);
    EXPECT_EQ(page.strokes[i].bbox, full.strokes[i].bbox);
  }
  // The page is neither dirty nor released here, so the rebuild must go by the marks on the
  // strokes. The ranges stay as they were counted.
  rebuild_geometry_cache(page);
  EXPECT_EQ(page.ranges, full.ranges);
  for (size_t i = 0; i < page.strokes.size(); ++i) EXPECT_TRUE(page.strokes[i].vertices == full.strokes[i].vertices) << i;
}

// The page of the issue: 5.3 million samples would build about 170 million vertices.
TEST(BuildPage, APageOfMillionsOfSamplesIsOverTheBudget) {
  StrokeData long_stroke;
  // The 1.1 million zigzag samples are judged by the bound alone; no vertices are built, so the
  // test costs little.
  long_stroke.samples = polyline(1'100'000, 0.5f, true);
  EXPECT_GT(page_ink_vertex_bound(page_of({long_stroke})), kMaxPageVertices);
  StrokeData dense;
  dense.samples = polyline(100, 3.0f, false);
  // In contrast 2000 smooth strokes, 200,000 samples in all, stay under a quarter of the budget.
  EXPECT_LT(page_ink_vertex_bound(page_of(std::vector<StrokeData>(2000, dense))), kMaxPageVertices / 4);
}

}  // namespace
}  // namespace tavrin
