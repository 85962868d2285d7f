/*
 * Checks erase_at on small documents built by hand: which strokes a mode can hit, what stays on
 * the page and what is recorded for undo. The whole-stroke modes take hit strokes away and add one
 * history entry per step. Partial mode replaces ink by the pieces outside the eraser circle, gives
 * them new ids and folds close steps of a drag into the newest entry. Time is passed in as an
 * argument, so the merge window is tested without waiting.
 */
#include "editing/eraser.h"

#include <gtest/gtest.h>

#include "model/page_strokes.h"
#include "support/model_fakes.h"
#include "model/undo.h"

namespace tavrin {
namespace {

using namespace std::chrono_literals;
using test::ids_of;
using test::ink;
using Clock = std::chrono::steady_clock;

const Clock::time_point t0 = Clock::time_point{} + 100s;  // a fake monotonic clock

// Writes the strokes straight into the page, so no history entry exists before the test acts. The
// counter is set by hand as well and starts above the small ids the tests choose, so new pieces
// show up as 10, 11 and so on.
Document doc_with(std::vector<Stroke> strokes, uint64_t next_id = 10) {
  Document doc = Document::create();
  doc.current_page().strokes = std::move(strokes);
  doc.next_stroke_id = next_id;
  return doc;
}

Stroke box_stroke(uint64_t id, bool text) {
  Stroke s = stroke_from_points(id, text ? "" : "pic.png", {Vec2{100, 100}, Vec2{200, 100}, Vec2{200, 150}, Vec2{100, 150}});
  if (text) {
    s.image.reset();
    s.text = TextBox{"x", 40, FontFamily::Sans, 100};
  }
  return s;
}

Stroke highlighter(uint64_t id, std::vector<Vec2> pts) {
  Stroke s = ink(id, std::move(pts));
  s.tool = StrokeTool::Highlighter;
  return s;
}

// The order must match the columns of hit in WhatEachModeCanHit, which are read by the same index.
const EraserMode kAllModes[] = {EraserMode::All, EraserMode::InkAndShapes, EraserMode::HighlighterOnly,
                                EraserMode::Partial};

TEST(Eraser, WhatEachModeCanHit) {
  struct Case {
    const char* name;
    Stroke stroke;
    Vec2 at;
    bool hit[4];  // modes 0 to 3
  };
  Stroke shape = ink(1, {{0, 300}, {200, 300}});
  shape.shape = LineShape{{0, 300}, {200, 300}};
  // The text box ends at y = 150: a press at 165 is 15 away, inside the radius of 20, and one at
  // 175 is 25 away, outside it. The ink lies at y = 300, 10 from its press.
  const Case cases[] = {
      {"picture, inside", box_stroke(1, false), {150, 125}, {false, false, false, false}},
      {"text box, inside", box_stroke(1, true), {150, 125}, {true, false, false, true}},
      {"text box, within the radius", box_stroke(1, true), {150, 165}, {true, false, false, true}},
      // The margin never widens the test of a text box.
      {"text box, within radius + margin only", box_stroke(1, true), {150, 175}, {false, false, false, false}},
      {"pen ink", ink(1, {{0, 300}, {200, 300}}), {100, 310}, {true, true, false, true}},
      {"highlighter ink", highlighter(1, {{0, 300}, {200, 300}}), {100, 310}, {true, true, true, true}},
      {"shape", shape, {100, 310}, {true, true, false, true}},
  };
  for (const Case& c : cases) {
    for (int m = 0; m < 4; ++m) {
      Document doc = doc_with({c.stroke});
      const bool changed = erase_at(doc, kAllModes[m], c.at.x, c.at.y, 20.0f, kEraserMargin, t0);
      EXPECT_EQ(changed, c.hit[m]) << c.name << " mode " << m;
      EXPECT_EQ(doc.current_page().history.undo.size(), c.hit[m] ? 1u : 0u) << c.name << " mode " << m;
      if (!c.hit[m]) {
        EXPECT_EQ(doc.current_page().strokes.size(), 1u) << c.name << " mode " << m;
      }
    }
  }
}

TEST(Eraser, TheMarginWidensOnlyTheWholeStrokeModes) {
  // Radius 20, margin 12, a stroke of width 5 lying 30 above the eraser.
  for (const EraserMode mode : kAllModes) {
    // Highlighter ink can be hit by all four modes, so the reach alone decides. Radius plus margin
    // is 32 and covers the 30; Partial leaves the margin out and reaches 20 + 5 / 2 = 22.5.
    Document doc = doc_with({highlighter(1, {{0, 100}, {200, 100}})});
    const bool erased = erase_at(doc, mode, 100, 130, 20.0f, 12.0f, t0);
    EXPECT_EQ(erased, mode != EraserMode::Partial) << static_cast<int>(mode);
  }
}

TEST(Eraser, WholeStrokeStepsRemoveInPageOrderAndNeverMerge) {
  Document doc = doc_with({ink(1, {{0, 100}, {10, 100}}), ink(2, {{500, 500}}), ink(3, {{5, 110}, {15, 110}}),
                           ink(4, {{0, 300}})});
  Page& page = doc.current_page();
  ASSERT_TRUE(erase_at(doc, EraserMode::All, 5, 105, 5, 0, t0));
  EXPECT_EQ(ids_of(page.strokes), (std::vector<uint64_t>{2, 4}));
  ASSERT_EQ(page.history.undo.size(), 1u);
  EXPECT_EQ(ids_of(page.history.undo[0].get_if<HistoryEntry::StrokesRemoved>()->strokes),
            (std::vector<uint64_t>{1, 3}));
  // Same time as the step before, yet a second entry: merging close steps belongs to partial
  // erasing.
  ASSERT_TRUE(erase_at(doc, EraserMode::All, 0, 300, 5, 0, t0));
  EXPECT_EQ(page.history.undo.size(), 2u);
  ASSERT_TRUE(undo(doc));
  ASSERT_TRUE(undo(doc));
  // Undo appends what it restores instead of returning it to its old place: first 4 comes back,
  // then 1 and 3.
  EXPECT_EQ(ids_of(page.strokes), (std::vector<uint64_t>{2, 4, 1, 3}));
}

TEST(Eraser, MissingEverythingChangesNothing) {
  Document doc = doc_with({ink(1, {{0, 0}, {10, 0}}), highlighter(2, {{0, 50}, {10, 50}})});
  doc.current_page().history.redo.push_back(HistoryEntry::StrokeAdded{ink(7, {{0, 0}})});
  EXPECT_FALSE(erase_at(doc, EraserMode::InkAndShapes, 500, 500, 20, 12, t0));
  EXPECT_FALSE(erase_at(doc, EraserMode::HighlighterOnly, 5, 0, 3, 0, t0));  // a pen stroke only
  EXPECT_FALSE(erase_at(doc, EraserMode::Partial, 500, 500, 20, 12, t0));
  EXPECT_TRUE(doc.current_page().history.undo.empty());
  EXPECT_EQ(doc.current_page().history.redo.size(), 1u);
  EXPECT_EQ(doc.next_stroke_id, 10u);
}

TEST(PartialEraser, ACutThroughTheMiddleLeavesTwoPiecesInPlace) {
  // The dots 1 and 3 are out of reach. They stand on both sides of the cut stroke to show that its
  // pieces take its place in the page order.
  Document doc = doc_with({ink(1, {{0, 0}}), ink(2, {{0, 100}, {200, 100}}), ink(3, {{0, 500}})});
  doc.current_page().strokes[1].tool = StrokeTool::Highlighter;
  ASSERT_TRUE(erase_at(doc, EraserMode::Partial, 100, 100, 20, kEraserMargin, t0));
  const Page& page = doc.current_page();
  ASSERT_EQ(ids_of(page.strokes), (std::vector<uint64_t>{1, 10, 11, 3}));
  EXPECT_EQ(doc.next_stroke_id, 12u);
  const Stroke& a = page.strokes[1];
  const Stroke& b = page.strokes[2];
  // r = 20 + width / 2 = 22.5: each piece ends on the circle.
  ASSERT_EQ(a.points.size(), 2u);
  EXPECT_EQ(a.points[0].x, 0.0f);
  EXPECT_FLOAT_EQ(a.points[1].x, 77.5f);
  ASSERT_EQ(b.points.size(), 2u);
  EXPECT_FLOAT_EQ(b.points[0].x, 122.5f);
  EXPECT_EQ(b.points[1].x, 200.0f);
  for (const Stroke* s : {&a, &b}) {
    EXPECT_EQ(s->tool, StrokeTool::Highlighter);
    EXPECT_EQ(s->width, 5.0f);
    EXPECT_TRUE(s->finalized);
    EXPECT_FALSE(s->vertices.empty());
  }
  EXPECT_FLOAT_EQ(a.points[1].p, 0.5f);
  const auto* e = page.history.undo.back().get_if<HistoryEntry::StrokesErased>();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(ids_of(e->removed), (std::vector<uint64_t>{2}));
  EXPECT_EQ(ids_of(e->added), (std::vector<uint64_t>{10, 11}));
  EXPECT_EQ(e->at, t0);
}

// With the stroke counter at its end (a stroke of 2^64-1 on the page), two strokes cut in one
// step give four pieces of four free ids, none an id of a stroke on the page or in its history.
TEST(PartialEraser, PiecesTakeFreeIdsWhenTheCounterIsAtItsEnd) {
  constexpr uint64_t kMax = UINT64_MAX;
  // Ids max, max - 1 and max - 3 are in use, so the search downwards yields max - 2, then max - 4,
  // max - 5 and max - 6. Both lines lie 5 from the press and are cut in the middle, two pieces
  // apiece.
  Document doc = doc_with({ink(kMax, {{0, 0}}), ink(kMax - 1, {{0, 100}, {200, 100}}), ink(kMax - 3, {{0, 110}, {200, 110}})},
                          kMax);
  ASSERT_TRUE(erase_at(doc, EraserMode::Partial, 100, 105, 20, kEraserMargin, t0));
  // The removed strokes stay in the history: their ids are not free either.
  EXPECT_EQ(ids_of(doc.current_page().strokes), (std::vector<uint64_t>{kMax, kMax - 2, kMax - 4, kMax - 5, kMax - 6}));
  // The counter stays at the maximum, since one more step would wrap it to 0.
  EXPECT_EQ(doc.next_stroke_id, kMax);
}

TEST(PartialEraser, EndsStubsDotsAndShapes) {
  struct Case {
    const char* name;
    Stroke stroke;
    Vec2 at;
    size_t pieces;
  };
  Stroke shape = ink(1, {{0, 100}, {200, 100}});
  shape.shape = LineShape{{0, 100}, {200, 100}};
  // The reach is 22.5. Of the stub from 0 to 24 it leaves 1.5, less than half the width (2.5), so
  // that rest is dropped. The dot is 10 from the press. The shape is touched only in its middle
  // and still leaves no pieces.
  const Case cases[] = {
      {"over the end", ink(1, {{0, 100}, {200, 100}}), {195, 100}, 1},
      {"a stub shorter than half the width", ink(1, {{0, 100}, {24, 100}}), {0, 100}, 0},
      {"a dot inside", ink(1, {{50, 50}}), {60, 50}, 0},
      {"a shape goes whole", shape, {100, 100}, 0},
  };
  for (const Case& c : cases) {
    Document doc = doc_with({c.stroke});
    ASSERT_TRUE(erase_at(doc, EraserMode::Partial, c.at.x, c.at.y, 20, kEraserMargin, t0)) << c.name;
    EXPECT_EQ(doc.current_page().strokes.size(), c.pieces) << c.name;
  }
  Document doc = doc_with({ink(1, {{0, 100}, {200, 100}})});
  ASSERT_TRUE(erase_at(doc, EraserMode::Partial, 195, 100, 20, kEraserMargin, t0));
  EXPECT_FLOAT_EQ(doc.current_page().strokes[0].points.back().x, 172.5f);
}

// Hits are fractions of the segment's length, in ascending order. From -20 to 20 a circle of
// radius 10 is met at -10 and 10, which is 10 / 40 and 30 / 40 of the way. From the centre only
// the way out counts, 10 / 20.
TEST(SegmentCircleHits, CrossingsStartingInsideAndInside) {
  const CircleHits through = segment_circle_hits(0, 0, 10, -20, 0, 20, 0);
  ASSERT_EQ(through.count, 2);
  EXPECT_FLOAT_EQ(through.t[0], 0.25f);
  EXPECT_FLOAT_EQ(through.t[1], 0.75f);
  const CircleHits from_centre = segment_circle_hits(0, 0, 10, 0, 0, 20, 0);
  ASSERT_EQ(from_centre.count, 1);
  EXPECT_FLOAT_EQ(from_centre.t[0], 0.5f);
  EXPECT_TRUE(segment_circle_hits(0, 0, 10, -2, 0, 2, 0).empty());
  EXPECT_TRUE(segment_circle_hits(0, 0, 10, 5, 5, 5, 5).empty());  // no length
  EXPECT_TRUE(segment_circle_hits(0, 0, 10, -20, 30, 20, 30).empty());
}

// Cut a stroke near its start, leaving a short first piece (10) and a long one (11); then erase
// the short piece whole.
struct TwoSteps {
  Document doc = doc_with({ink(1, {{0, 100}, {200, 100}})});
  // Cuts out 17.5 to 62.5 (40 ± 22.5), so piece 10 runs from 0 to 17.5 and piece 11 from 62.5 to
  // 200.
  bool first(Clock::time_point at) { return erase_at(doc, EraserMode::Partial, 40, 100, 20, kEraserMargin, at); }
  // Reaches to 8 + 22.5 = 30.5, past the end of piece 10 and short of piece 11.
  bool second(Clock::time_point at) { return erase_at(doc, EraserMode::Partial, 8, 100, 20, kEraserMargin, at); }
  Page& page() { return doc.current_page(); }
};

TEST(PartialEraser, StepsWithinHalfASecondMergeIntoOneEntry) {
  for (const auto gap : {300ms, 500ms}) {
    TwoSteps s;
    ASSERT_TRUE(s.first(t0));
    ASSERT_EQ(ids_of(s.page().strokes), (std::vector<uint64_t>{10, 11}));
    ASSERT_TRUE(s.second(t0 + gap));
    EXPECT_EQ(ids_of(s.page().strokes), (std::vector<uint64_t>{11}));
    ASSERT_EQ(s.page().history.undo.size(), 1u) << gap.count();
    const auto* e = s.page().history.undo[0].get_if<HistoryEntry::StrokesErased>();
    ASSERT_NE(e, nullptr);
    // The piece made and erased within the drag leaves no trace.
    EXPECT_EQ(ids_of(e->removed), (std::vector<uint64_t>{1}));
    EXPECT_EQ(ids_of(e->added), (std::vector<uint64_t>{11}));
    // The merged entry takes the time of the later step, so the half second runs from the latest
    // change, not from the start of the drag.
    EXPECT_EQ(e->at, t0 + gap);
    ASSERT_TRUE(undo(s.doc));
    EXPECT_EQ(ids_of(s.page().strokes), (std::vector<uint64_t>{1}));
    EXPECT_EQ(s.page().strokes[0].points.size(), 2u);
    ASSERT_TRUE(redo(s.doc));
    EXPECT_EQ(ids_of(s.page().strokes), (std::vector<uint64_t>{11}));
  }
}

TEST(PartialEraser, ALongerPauseStartsANewEntry) {
  // One nanosecond over the limit is enough. The 600 ms are converted by hand because the values
  // of this braced list must share one type.
  for (const std::chrono::nanoseconds gap : {std::chrono::nanoseconds(600ms), 500ms + 1ns}) {
    TwoSteps s;
    ASSERT_TRUE(s.first(t0));
    ASSERT_TRUE(s.second(t0 + gap));
    EXPECT_EQ(s.page().history.undo.size(), 2u);
  }
}

TEST(PartialEraser, AClockGoingBackCountsAsNoTime) {
  TwoSteps s;
  ASSERT_TRUE(s.first(t0));
  // The elapsed time of -5 s counts as zero, which is within the limit, so the steps merge.
  ASSERT_TRUE(s.second(t0 - 5s));
  EXPECT_EQ(s.page().history.undo.size(), 1u);
}

TEST(PartialEraser, AStepAfterAnUndoStartsANewEntry) {
  TwoSteps s;
  ASSERT_TRUE(s.first(t0));
  add_stroke(s.page(), ink(50, {{900, 900}}));
  ASSERT_TRUE(undo(s.doc));  // the erase entry is on top again, but the redo list is not empty
  // Only 100 ms have passed, so it is the filled redo list that prevents the merge. The new entry
  // then clears that list.
  ASSERT_TRUE(s.second(t0 + 100ms));
  EXPECT_EQ(s.page().history.undo.size(), 2u);
  EXPECT_TRUE(s.page().history.redo.empty());
}

TEST(PartialEraser, AStepThatChangesNothingKeepsTheEntryTime) {
  TwoSteps s;
  ASSERT_TRUE(s.first(t0));
  // Had this miss refreshed the entry's time, the next step would come only 400 ms later and
  // merge.
  EXPECT_FALSE(erase_at(s.doc, EraserMode::Partial, 1000, 1000, 20, kEraserMargin, t0 + 400ms));
  ASSERT_TRUE(s.second(t0 + 800ms));  // 0.8 s after the last change: a new entry
  EXPECT_EQ(s.page().history.undo.size(), 2u);
}

}  // namespace
}  // namespace tavrin
