/*
 * Checks finish_stroke, which turns the live stroke into a stored one, and smooth_ink_points,
 * which blends ink samples. Fixture.draw fills the live stroke, Fixture.finish passes it on with
 * the document, settings and fakes, and the tests then read the page, the outcome and the calls
 * the fakes noted. What can follow from a finished stroke is covered too: a new page near the
 * bottom, the armed equals gesture, and two crossing lines becoming an axis cross.
 */
#include "editing/finish_stroke.h"

#include <gtest/gtest.h>

#include "model/page_strokes.h"
#include "support/model_fakes.h"
#include "model/undo.h"

namespace tavrin {
namespace {

using test::ids_of;
using Clock = std::chrono::steady_clock;

// The fakes are declared before services, because members are built in the order of declaration
// and services is made from them. The time in now does not advance, so strokes finished in one
// test share it.
struct Fixture {
  Document doc = Document::create();
  NotebookManifest manifest;
  StrokeSettings settings;
  MathAssistState math;
  test::FakeRenderer renderer;
  test::FakeAutosave autosave;
  ModelServices services{renderer, autosave};
  EditOutcome outcome;  // of the last finish
  LiveStroke live;
  Clock::time_point now = Clock::time_point{} + std::chrono::seconds(100);

  Fixture() { manifest.title = "Heft"; }

  // Appends to the live stroke without clearing it, so a second draw depends on the finish before
  // it having emptied the lists. Raw and filtered samples are equal here, 10 ms apart.
  void draw(std::vector<Vec2> pts, float pressure = 0.5f) {
    double t = 0.0;
    for (const Vec2& p : pts) {
      live.raw_samples.push_back(StrokePoint{p.x, p.y, t, pressure});
      live.filtered_samples.push_back(StrokePoint{p.x, p.y, t, pressure});
      live.live_points.push_back(PressurePoint{p.x, p.y, pressure});
      t += 0.01;
    }
    // Placeholder vertices give expect_live_cleared something to see vanish; the count is kept
    // apart from the list and must be reset with it.
    live.live_vertices.resize(10);
    live.live_vertex_count = 10;
  }
  void finish(std::optional<RecognizedShape> shape = std::nullopt) {
    outcome = finish_stroke(live, doc, manifest, settings, math, services, std::move(shape), now);
  }
  // The page must have a stroke. The reference can go bad when the stroke list changes, so take a
  // new one after a further finish or an undo.
  const Stroke& last() { return doc.current_page().strokes.back(); }
};

void expect_live_cleared(const LiveStroke& live) {
  EXPECT_TRUE(live.raw_samples.empty());
  EXPECT_TRUE(live.filtered_samples.empty());
  EXPECT_TRUE(live.live_points.empty());
  EXPECT_TRUE(live.live_vertices.empty());
  EXPECT_EQ(live.live_vertex_count, 0u);
  EXPECT_FALSE(live.filter_state.last_output.has_value());
}

TEST(FinishStroke, InkStrokeIsAddedWithOneUndoEntry) {
  Fixture f;
  f.live.live_colour = {0.2f, 0.1f, 0.9f, 1};
  f.live.live_width_mm = 0.7f;
  f.live.spline_style = outline_params(7.0f);
  f.draw({{100, 100}, {150, 120}, {200, 100}});
  f.finish();
  ASSERT_EQ(f.doc.current_page().strokes.size(), 1u);
  const Stroke& s = f.last();
  EXPECT_EQ(s.id, 1u);
  EXPECT_EQ(s.tool, StrokeTool::Pen);
  // 0.7 mm at ten page units to the millimetre.
  EXPECT_FLOAT_EQ(s.width, 7.0f);
  EXPECT_TRUE(s.finalized);
  // The colour is still there after the finish: clearing takes the samples and vertices but leaves
  // the colour of the live stroke.
  EXPECT_EQ(s.color, f.live.live_colour);
  EXPECT_FALSE(s.vertices.empty());
  EXPECT_EQ(f.doc.next_stroke_id, 2u);
  EXPECT_EQ(f.manifest.next_stroke_id, 2u);
  EXPECT_EQ(f.doc.current_page().history.undo.size(), 1u);
  EXPECT_EQ(f.renderer.synced, (std::vector<uint64_t>{1}));
  EXPECT_EQ(f.autosave.calls, (std::vector<std::string>{"sync", "queue 1"}));
  // The manifest already holds the new counter when autosave sees it; a counter saved too early
  // could give id 1 out again.
  EXPECT_EQ(f.autosave.manifest_next_stroke_ids, (std::vector<uint64_t>{2}));
  EXPECT_EQ(f.outcome, (EditOutcome{.title_changed = true, .redraw = true}));
  expect_live_cleared(f.live);
  ASSERT_TRUE(undo(f.doc));
  EXPECT_TRUE(f.doc.current_page().strokes.empty());
}

TEST(FinishStroke, EmptyLiveStrokeUsesAnId) {
  Fixture f;
  // Nothing is stored, redrawn or saved, yet the counter moves on.
  f.finish();
  EXPECT_TRUE(f.doc.current_page().strokes.empty());
  EXPECT_EQ(f.outcome, EditOutcome{});
  EXPECT_TRUE(f.autosave.calls.empty());
  f.draw({{10, 10}});
  f.finish();
  EXPECT_EQ(f.last().id, 2u);  // one higher than the id the empty stroke used
}

TEST(FinishStroke, OneSampleIsADiscTwoAreACapsule) {
  Fixture f;
  f.draw({{50, 50}});
  f.finish();
  EXPECT_EQ(f.last().points.size(), 1u);
  EXPECT_EQ(f.last().vertices.size(), 42u);
  f.draw({{50, 50}, {90, 50}});
  f.finish();
  EXPECT_EQ(f.last().points.size(), 2u);
  EXPECT_GT(f.last().vertices.size(), 42u);
}

TEST(FinishStroke, FilteredPointsStandInForMissingRawPoints) {
  Fixture f;
  f.live.filtered_samples = {StrokePoint{5, 6, 0, 0.5f}};
  f.finish();
  EXPECT_EQ(f.last().points, (std::vector<StrokePoint>{{5, 6, 0, 0.5f}}));
}

TEST(SmoothInkPoints, BlendsButKeepsSharpTurns) {
  // A gentle curve: the middle point is blended.
  std::vector<StrokePoint> gentle = {{0, 0, 0, 0.0f}, {10, 4, 0.1, 1.0f}, {20, 0, 0.2, 0.0f}};
  // The line turns by about 44 degrees, so the middle point is blended, half from itself and half
  // from its neighbours: y = 4 / 2 + 0 = 2 and pressure = 1 / 2 + 0 = 0.5. Times and end points
  // stay.
  smooth_ink_points(gentle);
  EXPECT_FLOAT_EQ(gentle[1].x, 10.0f);
  EXPECT_FLOAT_EQ(gentle[1].y, 2.0f);
  EXPECT_FLOAT_EQ(gentle[1].p, 0.5f);
  EXPECT_EQ(gentle[1].t, 0.1);
  EXPECT_EQ(gentle[0], (StrokePoint{0, 0, 0, 0.0f}));

  // A zigzag turning by more than 65 degrees keeps its turning point; pressure is still blended.
  std::vector<StrokePoint> zigzag = {{0, 0, 0, 1.0f}, {10, 10, 0, 0.0f}, {20, 0, 0, 1.0f}};
  // 45 degrees up, then 45 down, makes a turn of 90.
  smooth_ink_points(zigzag);
  EXPECT_EQ(zigzag[1].x, 10.0f);
  EXPECT_EQ(zigzag[1].y, 10.0f);
  EXPECT_FLOAT_EQ(zigzag[1].p, 0.5f);

  std::vector<StrokePoint> two = {{0, 0, 0, 1.0f}, {10, 10, 0, 0.0f}};
  smooth_ink_points(two);
  EXPECT_EQ(two[1].p, 0.0f);
}

TEST(FinishStroke, ShapeStrokeWidthsAndFills) {
  const RecognizedShape rect = RectangleShape{{Vec2{0, 0}, Vec2{100, 0}, Vec2{100, 80}, Vec2{0, 80}}};
  struct Case {
    const char* name;
    Tool tool;
    uint8_t fill;
    float width;
    FillStyle style;
    std::optional<float> alpha;
    StrokeTool stored;
  };
  // A pen of 0.6 mm gives width 6 and a highlighter of 4 mm gives 40; eraser and make space follow
  // neither setting and get 30. Only the highlighter case is not stored as a Shape, and it ignores
  // the fill mode. A missing alpha means that no fill colour may be set.
  const Case cases[] = {
      {"shape tool, no fill", Tool::Shape, 0, 6, FillStyle::None, std::nullopt, StrokeTool::Shape},
      {"solid fill", Tool::Shape, 1, 6, FillStyle::Solid, 0.18f, StrokeTool::Shape},
      {"hatched", Tool::Shape, 2, 6, FillStyle::Hatched, 0.55f, StrokeTool::Shape},
      {"cross-hatched", Tool::Shape, 3, 6, FillStyle::CrossHatched, 0.55f, StrokeTool::Shape},
      {"highlighter: no fill, its width", Tool::Highlighter, 1, 40, FillStyle::None, std::nullopt, StrokeTool::Highlighter},
      {"eraser", Tool::Eraser, 0, 30, FillStyle::None, std::nullopt, StrokeTool::Shape},
      {"make space", Tool::MakeSpace, 0, 30, FillStyle::None, std::nullopt, StrokeTool::Shape},
      {"pen", Tool::Pen, 0, 6, FillStyle::None, std::nullopt, StrokeTool::Shape},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.settings.tool = c.tool;
    f.settings.shape_fill_mode = c.fill;
    f.settings.pen_width_mm = 0.6f;
    f.settings.highlighter_width_mm = 4.0f;
    f.live.live_colour = {0.1f, 0.2f, 0.3f, 1};
    f.draw({{0, 0}, {100, 0}, {100, 80}, {0, 80}});
    f.finish(rect);
    const Stroke& s = f.last();
    EXPECT_FLOAT_EQ(s.width, c.width) << c.name;
    EXPECT_EQ(s.fill_style, c.style) << c.name;
    EXPECT_EQ(s.tool, c.stored) << c.name;
    EXPECT_EQ(s.shape, rect) << c.name;
    if (c.alpha) {
      ASSERT_TRUE(s.fill_color.has_value()) << c.name;
      EXPECT_EQ(*s.fill_color, (Rgba{0.1f, 0.2f, 0.3f, *c.alpha})) << c.name;
    } else {
      EXPECT_FALSE(s.fill_color.has_value()) << c.name;
    }
    EXPECT_FALSE(s.points.empty()) << c.name;
    expect_live_cleared(f.live);
  }
}

TEST(FinishStroke, DashedInk) {
  Fixture f;
  f.live.live_line_style = LineStyle::Dashed;
  f.draw({{0, 0}, {300, 0}});
  f.finish();
  const Stroke& dashed = f.last();
  EXPECT_EQ(dashed.line_style, LineStyle::Dashed);
  // The expected vertices are built anew from the stored points. The reference dashed is not used
  // after the next finish, which may move the strokes in memory.
  EXPECT_EQ(dashed.vertices, strip_to_vertices(styled_outline(dashed.points, {}, f.live.spline_style, dashed.width,
                                                              LineStyle::Dashed), f.live.live_colour));
  f.draw({{10, 10}});
  f.finish();
  EXPECT_EQ(f.last().vertices.size(), 42u);  // one point: a disc
}

TEST(FinishStroke, ContinuousLayoutAddsAPageNearTheBottomOfTheLast) {
  struct Case {
    const char* name;
    bool continuous;
    bool on_last;
    float bottom;
    bool adds;
  };
  // A page is 2970 high, so the mark lies at 0.8 * 2970 = 2376, and just reaching it counts.
  const Case cases[] = {
      {"reaches 0.8", true, true, 2376, true},
      {"just above", true, true, 2375, false},
      {"not the last page", true, false, 2900, false},
      {"paged layout", false, true, 2900, false},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.settings.continuous_layout = c.continuous;
    f.doc.current_page().background = Background::Lined;
    if (!c.on_last) {
      f.doc.append_page(Background::Blank);
      f.doc.current = 0;
    }
    const size_t before = f.doc.pages.size();
    f.draw({{100, 100}, {100, c.bottom}});
    f.finish();
    EXPECT_EQ(f.doc.pages.size(), before + (c.adds ? 1 : 0)) << c.name;
    EXPECT_EQ(f.doc.current, 0u) << c.name;
    if (c.adds) {
      EXPECT_EQ(f.doc.pages.back().background, Background::Lined) << c.name;
      // The stroke's page is saved first, and the new page follows in a round of its own.
      EXPECT_EQ(f.autosave.calls, (std::vector<std::string>{"sync", "queue 1", "sync", "queue 2"})) << c.name;
    }
  }
}

TEST(FinishStroke, ArmsTheEqualsGesture) {
  Fixture f;
  f.math.enabled = true;
  // Two nearly level bars of equal length, 30 apart, count as an equals sign. Both ids are kept in
  // the order drawn, and the gesture falls due 500 ms after the finish.
  f.draw({{100, 50}, {200, 52}});
  f.finish();
  f.draw({{100, 80}, {200, 82}});
  f.finish();
  ASSERT_TRUE(f.math.due.has_value());
  EXPECT_EQ(*f.math.due, f.now + std::chrono::milliseconds(500));
  EXPECT_EQ(f.math.first_bar_id, 1u);
  EXPECT_EQ(f.math.second_bar_id, 2u);
}

TEST(FinishStroke, CrossingLineBecomesAnAxisCrossInOneUndoStep) {
  Fixture f;
  f.draw({{0, 500}, {100, 500}});
  f.finish(LineShape{{0, 500}, {100, 500}});
  // A copy, since the merge replaces the stroke in the list and undo must bring back exactly this
  // one.
  const Stroke first = f.last();
  f.autosave.calls.clear();
  // Zeroed so that a write of the counter would show; the merge uses no id and leaves the
  // manifest's counter alone.
  f.manifest.next_stroke_id = 0;

  f.draw({{50, 450}, {50, 550}});
  // The lines meet at (50, 500), which becomes the origin. Both run on beyond it in either
  // direction, hence the negative ends.
  f.finish(LineShape{{50, 450}, {50, 550}});
  ASSERT_EQ(f.doc.current_page().strokes.size(), 1u);
  const Stroke& cross = f.last();
  EXPECT_EQ(cross.id, first.id);
  EXPECT_EQ(cross.tool, StrokeTool::Shape);
  const auto* cs = cross.shape->get_if<CoordinateSystemShape>();
  ASSERT_NE(cs, nullptr);
  EXPECT_EQ(cs->origin, (Vec2{50, 500}));
  EXPECT_TRUE(cs->negative_ends.has_value());
  EXPECT_EQ(f.doc.next_stroke_id, 2u);  // no id used
  EXPECT_EQ(f.manifest.next_stroke_id, 0u);
  EXPECT_EQ(f.outcome, EditOutcome{.redraw = true});  // the page count and title stay
  EXPECT_EQ(f.autosave.calls, (std::vector<std::string>{"sync", "queue 1"}));
  expect_live_cleared(f.live);

  ASSERT_TRUE(undo(f.doc));
  ASSERT_EQ(f.doc.current_page().strokes.size(), 1u);
  EXPECT_EQ(f.last(), first);
}

TEST(FinishStroke, HighlighterNeverMergesAxisCrosses) {
  Fixture f;
  f.draw({{0, 500}, {100, 500}});
  f.finish(LineShape{{0, 500}, {100, 500}});
  f.settings.tool = Tool::Highlighter;
  f.draw({{50, 450}, {50, 550}});
  // The same two lines as in the merge test; the tool alone keeps them apart.
  f.finish(LineShape{{50, 450}, {50, 550}});
  EXPECT_EQ(ids_of(f.doc.current_page().strokes), (std::vector<uint64_t>{1, 2}));
  EXPECT_EQ(f.last().tool, StrokeTool::Highlighter);
}

}  // namespace
}  // namespace tavrin
