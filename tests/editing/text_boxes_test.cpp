/*
 * Checks how a click opens an existing text box or starts a new one, how an open box is measured
 * into a stroke, and how recognised handwriting is placed as text. The click tests go through
 * Fixture, whose open box and tool settings persist from one click to the next: place_text_at
 * first has the running edit finished, then fills them anew. The placement tests build their own
 * document and look at the new stroke, the id counters, the undo history and the calls that
 * reached the renderer and autosave. Expected coordinates rest on the fake layouters' fixed
 * metrics, so changing those metrics changes the numbers here.
 */
#include "editing/text_boxes.h"

#include <cmath>

#include <gtest/gtest.h>

#include "support/model_fakes.h"

namespace tavrin {
namespace {

using test::FakeAutosave;
using test::FakeRenderer;
using test::FakeTextLayouter;
using test::ids_of;

// A layouter whose metrics grow with the size: ascent 0.8, line height 1.2 and 0.5 per byte
// of a one-line text, all times the size.
struct ScaledLayouter : TextLayouter {
  // The whole content counts as one line, a line break being just another byte. At size 100 the
  // text "x=1" is 150 wide with an ascent of 80 and a line height of 120. An empty text has no
  // lines but still a line height.
  TextLayoutMetrics layout_text_box(const TextBox& box, bool) const override {
    TextLayoutMetrics m;
    m.ascent = 0.8f * box.size;
    m.line_height = 1.2f * box.size;
    if (!box.content.empty()) {
      m.lines.push_back(TextLineMetrics{0.5f * box.size * static_cast<float>(box.content.size()), 0.0f, m.line_height});
    }
    return m;
  }
};

struct FakeEditor : ActiveTextEdit {
  int calls = 0;
  // Drops the open box without writing it to the document. Whatever is open after a click was
  // therefore opened by that click, and the count shows that the edit was finished first.
  void finish_active_edit(Document&, NotebookManifest&, std::optional<OpenTextBox>& open) override {
    ++calls;
    open.reset();
  }
};

// The corners run from the origin along the text's x axis, then to the opposite corner, and end at
// the one along the y axis. Clearing the image and setting the text makes the stroke a text box.
Stroke text_stroke(uint64_t id, std::array<Vec2, 4> corners, TextBox box, Rgba color = {0.2f, 0.3f, 0.4f, 1}) {
  Stroke s = stroke_from_points(id, "", corners);
  s.image.reset();
  s.text = std::move(box);
  s.color = color;
  return s;
}

struct Fixture {
  Document doc = Document::create();
  NotebookManifest manifest;
  std::optional<OpenTextBox> open;
  TextToolSettings tool{12.0f, FontFamily::Sans, {0, 0, 0, 1}};
  FakeEditor editor;
  FakeTextLayouter layouter;
  FakeRenderer renderer;
  FakeAutosave autosave;

  Page& page() { return doc.current_page(); }
  void click(float x, float y) { place_text_at(doc, manifest, open, tool, editor, layouter, renderer, x, y); }
};

TEST(PlaceTextAt, AClickInsideARotatedBoxOpensItWithItsAxes) {
  Fixture f;
  // Laid out 100 wide (its wrap width) and 50 high; drawn twice as large and turned by 30°.
  const float c = std::cos(0.5235988f), s = std::sin(0.5235988f);
  // The corners are the origin plus the axes times the laid-out size. Dividing the edges by that
  // size gives the axes back: 200 / 100 and 100 / 50 both yield the length 2.
  const Vec2 p0{500, 500};
  const Vec2 ax{2 * c, 2 * s};
  const Vec2 ay{-2 * s, 2 * c};
  const Vec2 p1{p0.x + ax.x * 100, p0.y + ax.y * 100};
  const Vec2 p3{p0.x + ay.x * 50, p0.y + ay.y * 50};
  const Vec2 p2{p1.x + ay.x * 50, p1.y + ay.y * 50};
  // At 3.5277777 page units to the point, 42.333332 is 12 pt, the size expected in the tool after
  // the click.
  f.page().strokes.push_back(text_stroke(7, {p0, p1, p2, p3}, TextBox{"hello", 42.333332f, FontFamily::Mono, 100}));
  // Differs from the box's Mono, so the check below shows that the tool takes over the font of the
  // box it opens.
  f.tool.font = FontFamily::Sans;

  // The click lies (60, 100) from the origin. Turned back by 30° and halved, that is about (51,
  // 28) in the box's own 100 by 50, so it is inside.
  f.click(560, 600);
  EXPECT_EQ(f.editor.calls, 1);
  ASSERT_TRUE(f.open);
  EXPECT_EQ(f.open->page_id, f.page().id);
  EXPECT_EQ(f.open->origin, p0);
  EXPECT_NEAR(f.open->axis_x.x, ax.x, 1e-5f);
  EXPECT_NEAR(f.open->axis_x.y, ax.y, 1e-5f);
  EXPECT_NEAR(f.open->axis_y.x, ay.x, 1e-5f);
  EXPECT_NEAR(f.open->axis_y.y, ay.y, 1e-5f);
  EXPECT_EQ(f.open->text.content, "hello");
  ASSERT_TRUE(f.open->editing);
  EXPECT_EQ(f.open->editing->id, 7u);
  EXPECT_EQ(f.open->color, (Rgba{0.2f, 0.3f, 0.4f, 1}));
  EXPECT_EQ(f.open->editor_flags, (std::array<uint8_t, 2>{1, 0}));
  EXPECT_EQ(f.tool.size_pt, 12.0f);
  EXPECT_EQ(f.tool.font, FontFamily::Mono);
  EXPECT_EQ(f.tool.color, (Rgba{0.2f, 0.3f, 0.4f, 1}));
  EXPECT_EQ(f.renderer.hidden, std::optional<uint64_t>(7));
  EXPECT_EQ(f.renderer.synced, (std::vector<uint64_t>{f.page().id}));
  EXPECT_EQ(ids_of(f.page().strokes), (std::vector<uint64_t>{7}));  // the box stays on the page
}

TEST(PlaceTextAt, TheTopmostOfTwoOverlappingBoxesOpens) {
  Fixture f;
  const TextBox box{"a", 40, FontFamily::Sans, 100};
  f.page().strokes.push_back(text_stroke(1, {Vec2{0, 0}, Vec2{100, 0}, Vec2{100, 50}, Vec2{0, 50}}, box));
  // Strokes later in the list lie on top. The two boxes share x from 50 to 100, where both clicks
  // fall.
  f.page().strokes.push_back(text_stroke(2, {Vec2{50, 0}, Vec2{150, 0}, Vec2{150, 50}, Vec2{50, 50}}, box));
  f.click(75, 25);
  ASSERT_TRUE(f.open && f.open->editing);
  EXPECT_EQ(f.open->editing->id, 2u);
  // This is the lower right corner of box 1 and a point on the lower edge of box 2. A border
  // belongs to its box, so both are hit and the upper one wins again.
  f.click(100, 50);  // on the border
  ASSERT_TRUE(f.open && f.open->editing);
  EXPECT_EQ(f.open->editing->id, 2u);
}

TEST(PlaceTextAt, NewBoxesKeepToThePage) {
  struct Case {
    const char* name;
    PageSize size;
    float x, y;
    float left, top, wrap;
  };
  // The fake lays out an empty text one line (50) high.
  const Case cases[] = {
      {"near the right edge", kA4PageSize, 2050, 300, 1700, 275, 300},
      {"near the left edge", kA4PageSize, 20, 300, 20, 275, 1980},
      {"at the very top", kA4PageSize, 500, 10, 500, 0, 1500},
      {"the endless page", kEndlessPageSize, 50000, 50000, 50000, 49975, 2000},
  };
  // The left edge goes no further right than 2100 - 400 = 1700, and the wrap width stops 100
  // before the page's edge: 2100 - 20 - 100 = 1980. The line is centred on the click, so 300 gives
  // 275, while 10 would give -15 and becomes 0. The endless page limits neither the left edge nor
  // the width by its size and wraps at 2000.
  for (const Case& c : cases) {
    Fixture f;
    f.page().size = c.size;
    f.tool.size_pt = 10.0f;
    f.tool.color = {1, 0, 0, 1};
    f.tool.font = FontFamily::Mono;
    f.click(c.x, c.y);
    ASSERT_TRUE(f.open) << c.name;
    // No stroke in editing marks the box as new.
    EXPECT_FALSE(f.open->editing) << c.name;
    EXPECT_FLOAT_EQ(f.open->origin.x, c.left) << c.name;
    EXPECT_FLOAT_EQ(f.open->origin.y, c.top) << c.name;
    EXPECT_FLOAT_EQ(f.open->text.wrap_width, c.wrap) << c.name;
    EXPECT_FLOAT_EQ(f.open->text.size, 35.277777f) << c.name;
    EXPECT_EQ(f.open->text.font, FontFamily::Mono) << c.name;
    EXPECT_TRUE(f.open->text.content.empty()) << c.name;
    EXPECT_EQ(f.open->color, (Rgba{1, 0, 0, 1})) << c.name;
    EXPECT_EQ(f.open->axis_x, (Vec2{1, 0})) << c.name;
    EXPECT_EQ(f.open->axis_y, (Vec2{0, 1})) << c.name;
  }
}

TEST(PlaceTextAt, AReadOnlyPageTakesNoTextAndAPointlessBoxOpensNothing) {
  Fixture ro;
  ro.page().read_only = true;
  ro.click(100, 100);
  EXPECT_EQ(ro.editor.calls, 1);  // the open edit is still finished
  EXPECT_FALSE(ro.open);
  // The refusal comes before the page is synced, unlike the case below, where the click is synced
  // but opens nothing.
  EXPECT_TRUE(ro.renderer.synced.empty());

  Fixture f;
  Stroke broken = text_stroke(3, {Vec2{0, 0}, Vec2{100, 0}, Vec2{100, 50}, Vec2{0, 50}}, TextBox{"x", 40, FontFamily::Sans, 100});
  // With a single point there are no edges to derive axes from. The click hits exactly that point,
  // yet neither an existing box nor a new one opens.
  broken.points.resize(1);  // one point at (0, 0)
  f.page().strokes.push_back(broken);
  f.click(0, 0);
  EXPECT_FALSE(f.open);
  EXPECT_FALSE(f.renderer.hidden);
  EXPECT_EQ(f.renderer.synced.size(), 1u);
}

TEST(MeasureTextBox, CornersFollowTheAxesAndBlankTextGivesNothing) {
  FakeTextLayouter layouter;
  OpenTextBox open;
  open.text = TextBox{"abc\nlonger line", 20, FontFamily::Sans, 50};
  open.origin = {10, 20};
  open.axis_x = {0, 2};
  open.axis_y = {-1, 0};
  open.color = {0, 1, 0, 1};
  // The x axis points down at double length and the y axis to the left. The second corner is
  // therefore at 20 + 2 × 110 = 240, and the fourth at 10 - 100 = -90.
  const auto s = measure_text_box(open, 42, layouter);
  ASSERT_TRUE(s);
  // 110 wide (the longer line), 100 high (two lines).
  EXPECT_EQ(s->id, 42u);
  EXPECT_EQ(s->points[1].x, 10.0f);
  EXPECT_EQ(s->points[1].y, 240.0f);
  EXPECT_EQ(s->points[3].x, -90.0f);
  EXPECT_EQ(s->points[2].y, 240.0f);
  EXPECT_FALSE(s->image);
  EXPECT_EQ(s->text, open.text);
  EXPECT_EQ(s->color, open.color);
  // U+3000 is the ideographic space: blankness is judged by Unicode white space, not just by
  // ASCII.
  open.text.content = " \t\n\u3000";
  EXPECT_FALSE(measure_text_box(open, 43, layouter));
}

TEST(PlaceRecognisedText, TheBaselineSitsOnTheHandwriting) {
  Document doc = Document::create();
  doc.next_stroke_id = 30;
  NotebookManifest manifest;
  ScaledLayouter layouter;
  FakeRenderer renderer;
  FakeAutosave autosave;
  // A handwriting height of 70 gives text of size 100. The y of 1000 is the middle of the writing,
  // so its lower edge is half the height further down, at 1035.
  const TextPlacement req{"x=1", doc.current_page().id, 400, 1000, 70, {0, 0, 1, 1}};
  place_recognised_text(req, doc, manifest, layouter, renderer, autosave);
  const Page& page = doc.current_page();
  ASSERT_EQ(page.strokes.size(), 1u);
  const Stroke& s = page.strokes[0];
  EXPECT_EQ(s.id, 30u);
  ASSERT_TRUE(s.text);
  EXPECT_FLOAT_EQ(s.text->size, 100.0f);
  EXPECT_EQ(s.text->font, FontFamily::Sans);
  // Origin 35 below y less the ascent (80): the first baseline lies 35 below y.
  EXPECT_FLOAT_EQ(s.points[0].y + 0.8f * 100.0f, 1035.0f);
  EXPECT_FLOAT_EQ(s.points[0].x, 400.0f);
  // Exactly as wide as the line (3 × 50) plus the size.
  EXPECT_FLOAT_EQ(s.points[1].x - s.points[0].x, 250.0f);
  EXPECT_EQ(s.color, (Rgba{0, 0, 1, 1}));
  EXPECT_EQ(doc.next_stroke_id, 31u);
  EXPECT_EQ(manifest.next_stroke_id, 31u);
  ASSERT_EQ(page.history.undo.size(), 1u);
  EXPECT_TRUE(page.history.undo[0].is<HistoryEntry::StrokeAdded>());
  EXPECT_EQ(autosave.calls, (std::vector<std::string>{"sync", "queue 1"}));
  // The autosave noted 31, so the manifest must hold the advanced id before it is handed over.
  // Otherwise the saved counter would offer id 30 a second time.
  EXPECT_EQ(autosave.manifest_next_stroke_ids, (std::vector<uint64_t>{31}));
  EXPECT_EQ(renderer.synced, (std::vector<uint64_t>{1}));
}

// A result asked for near the right edge of an A4 page (2100 wide) starts no further right than
// 400 units before the edge; further left it stays where it was asked for.
TEST(PlaceRecognisedText, NearTheRightEdgeTheTextMovesLeft) {
  // 1701 is just past the limit of 2100 - 400 and moves by one. -20 stays as asked, because only
  // the right side is limited.
  const std::pair<float, float> cases[] = {{2050, 1700}, {1701, 1700}, {1000, 1000}, {-20, -20}};
  for (const auto& [asked, placed] : cases) {
    Document doc = Document::create();
    NotebookManifest manifest;
    ScaledLayouter layouter;
    FakeRenderer renderer;
    FakeAutosave autosave;
    place_recognised_text(TextPlacement{"42", doc.current_page().id, asked, 1000, 70, {0, 0, 0, 1}}, doc, manifest,
                          layouter, renderer, autosave);
    ASSERT_EQ(doc.current_page().strokes.size(), 1u) << asked;
    EXPECT_FLOAT_EQ(doc.current_page().strokes[0].points[0].x, placed) << asked;
  }
}

// The handwriting "12+30=" ends near the right edge of an A4 page: moved left, the result would
// lie on it, so it goes below it, wholly on the page. Where it covers no ink it stays as before.
TEST(PlaceRecognisedText, NearTheRightEdgeTheResultCoversNoInk) {
  // A Bbox is left, top, right, bottom. The comparisons are strict, so boxes that merely touch do
  // not overlap.
  const auto overlaps = [](const Bbox& a, const Bbox& b) {
    return a[0] < b[2] && b[0] < a[2] && a[1] < b[3] && b[1] < a[3];
  };
  // Small writing, and writing so large that the result is wider than the room the old place
  // left before the edge.
  for (const float height : {70.0f, 260.0f}) {
    SCOPED_TRACE(height);
    Document doc = Document::create();
    Page& page = doc.current_page();
    // The second stroke reaches to x = 1880. A result 200 wide, moved left to 1700, would cover
    // it, which is the collision this test needs.
    page.strokes = {test::ink(1, {{1300, 970}, {1500, 1030}}), test::ink(2, {{1550, 970}, {1880, 1030}})};
    doc.next_stroke_id = 3;
    NotebookManifest manifest;
    ScaledLayouter layouter;
    FakeRenderer renderer;
    FakeAutosave autosave;
    place_recognised_text(TextPlacement{"42", page.id, 1910, 1000, height, {0, 0, 0, 1}}, doc, manifest, layouter,
                          renderer, autosave);
    ASSERT_EQ(page.strokes.size(), 3u);
    // The result is appended after the two ink strokes, so it has index 2.
    const Bbox placed = page.strokes[2].bbox;
    EXPECT_FALSE(overlaps(placed, page.strokes[0].bbox)) << placed[0] << "," << placed[1];
    EXPECT_FALSE(overlaps(placed, page.strokes[1].bbox)) << placed[0] << "," << placed[1];
    EXPECT_GE(placed[0], 0.0f);
    EXPECT_LE(placed[2], 2100.0f);
    EXPECT_GT(placed[1], 1030.0f) << "below the handwriting";
  }
}

TEST(PlaceRecognisedText, RefusalsAndBlankText) {
  struct Case {
    const char* name;
    std::string text;
    bool other_page;
    bool read_only;
    // A refused page leaves the counter at 30. Blank text gets past those refusals and takes an id
    // before it turns out to make no box, so the counter moves to 31 although nothing is added or
    // saved.
    uint64_t next_id_after;
  };
  const Case cases[] = {
      {"another page", "x", true, false, 30},
      {"read-only", "x", false, true, 30},
      {"only white space: the id is used up", "  \n", false, false, 31},
  };
  for (const Case& c : cases) {
    Document doc = Document::create();
    doc.next_stroke_id = 30;
    doc.current_page().read_only = c.read_only;
    NotebookManifest manifest;
    ScaledLayouter layouter;
    FakeRenderer renderer;
    FakeAutosave autosave;
    // A fresh document's page has id 1, so 99 names a page that is not the current one.
    const uint64_t page_id = c.other_page ? 99 : doc.current_page().id;
    place_recognised_text(TextPlacement{c.text, page_id, 0, 0, 70, {0, 0, 0, 1}}, doc, manifest, layouter, renderer,
                          autosave);
    EXPECT_TRUE(doc.current_page().strokes.empty()) << c.name;
    EXPECT_TRUE(doc.current_page().history.undo.empty()) << c.name;
    EXPECT_TRUE(autosave.calls.empty()) << c.name;
    EXPECT_EQ(doc.next_stroke_id, c.next_id_after) << c.name;
  }
}

}  // namespace
}  // namespace tavrin
