#include "editing/selection.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

#include <gtest/gtest.h>

#include "support/model_fakes.h"
#include "model/page_strokes.h"
#include "model/undo.h"

namespace tavrin {
namespace {

using test::FakeAutosave;
using test::FakeRenderer;
using test::ids_of;
using test::ink;

// Page units equal pixels unless a test zooms.
Viewport view_of(float zoom = 1.0f) {
  Viewport v;
  v.page_size = {2100.0f, 2970.0f};
  v.zoom = zoom;
  return v;
}

Stroke picture(uint64_t id, float x0, float y0, float x1, float y1) {
  return stroke_from_points(id, "pic.png", {Vec2{x0, y0}, Vec2{x1, y0}, Vec2{x1, y1}, Vec2{x0, y1}});
}

Stroke text_box(uint64_t id, float x0, float y0, float x1, float y1) {
  Stroke s = stroke_from_points(id, "", {Vec2{x0, y0}, Vec2{x1, y0}, Vec2{x1, y1}, Vec2{x0, y1}});
  s.image.reset();
  s.text = TextBox{"hi", 40.0f, FontFamily::Sans, 300.0f};
  return s;
}

struct Fixture {
  Document doc;
  NotebookManifest manifest;
  Selection sel;
  FakeRenderer renderer;
  FakeAutosave autosave;
  Viewport view = view_of();

  explicit Fixture(std::vector<Stroke> strokes) {
    doc = Document::create();
    doc.current_page().strokes = std::move(strokes);
    doc.current_page().loaded = true;
  }
  Page& page() { return doc.current_page(); }
  bool press(float x, float y, bool shift = false, float s = 1.0f) {
    return hit_selection_handle(shift, view, page().strokes, sel, x, y, s);
  }
  void move(float x, float y) {
    sel.pending = Vec2{x, y};
    apply_selection_transform(page(), sel);
  }
  bool release(bool shift = false) { return finish_selection(shift, doc, manifest, sel, renderer, autosave); }
};

TEST(SelectionPick, InkBeatsAPictureAtAnyDistance) {
  // The ink stroke lies on the picture; the click is inside the picture (distance 0) and 20
  // units from the ink.
  Fixture f({ink(1, {{100, 120}, {300, 120}}), picture(2, 50, 50, 400, 400)});
  std::swap(f.page().strokes[0], f.page().strokes[1]);  // the picture below, first in the list
  ASSERT_TRUE(f.press(200, 100));
  EXPECT_EQ(f.sel.ids, (std::vector<uint64_t>{1}));
  EXPECT_TRUE(f.sel.drag.is<SelectionDrag::Move>());
}

TEST(SelectionPick, TheEdgeOfTheReachIsIncluded) {
  struct Case {
    float y;
    bool picked;
  };
  for (const Case c : {Case{125.0f, true}, Case{125.01f, false}}) {
    Fixture f({ink(1, {{100, 100}, {300, 100}})});
    ASSERT_TRUE(f.press(200, c.y));
    EXPECT_EQ(!f.sel.ids.empty(), c.picked) << c.y;
    EXPECT_EQ(f.sel.drag.is<SelectionDrag::Marquee>(), !c.picked) << c.y;
  }
}

TEST(SelectionPick, ANearerStrokeWinsAndATieKeepsTheEarlier) {
  Fixture f({ink(1, {{0, 100}, {400, 100}}), ink(2, {{0, 110}, {400, 110}}), ink(3, {{0, 120}, {400, 120}})});
  ASSERT_TRUE(f.press(200, 108));
  EXPECT_EQ(f.sel.ids, (std::vector<uint64_t>{2}));
  Fixture tie({ink(1, {{0, 100}, {400, 100}}), ink(2, {{0, 120}, {400, 120}})});
  ASSERT_TRUE(tie.press(200, 110));
  EXPECT_EQ(tie.sel.ids, (std::vector<uint64_t>{1}));
}

TEST(SelectionPick, ShiftTogglesAndStillStartsAMoveOfTheRest) {
  Fixture f({ink(1, {{0, 100}, {100, 100}}), ink(2, {{0, 500}, {100, 500}}), ink(3, {{0, 900}, {100, 900}})});
  f.sel.ids = {1, 2};
  ASSERT_TRUE(f.press(50, 900, true));
  EXPECT_EQ(f.sel.ids, (std::vector<uint64_t>{1, 2, 3}));
  f.release(true);
  // 20 units right of stroke 1: outside the box's move margin, within the pick reach.
  ASSERT_TRUE(f.press(120, 100, true));
  EXPECT_EQ(f.sel.ids, (std::vector<uint64_t>{2, 3}));
  const auto* move = f.sel.drag.get_if<SelectionDrag::Move>();
  ASSERT_NE(move, nullptr);
  EXPECT_EQ(ids_of(move->snapshot), (std::vector<uint64_t>{2, 3}));
}

TEST(SelectionPick, AClickOnASelectedStrokeKeepsTheSelection) {
  Fixture f({ink(1, {{0, 100}, {100, 100}}), ink(2, {{0, 500}, {100, 500}})});
  f.sel.ids = {2, 1};
  ASSERT_TRUE(f.press(124, 100));  // picks stroke 1 beside the box
  EXPECT_TRUE(f.sel.drag.is<SelectionDrag::Move>());
  EXPECT_EQ(f.sel.ids, (std::vector<uint64_t>{2, 1}));
}

TEST(SelectionMarquee, ThreeUnitsIsAClickFourSelects) {
  struct Case {
    float w, h;
    std::vector<uint64_t> ids;
  };
  for (const Case& c : {Case{3, 3, {}}, Case{4, 1, {1}}}) {
    // An L whose box holds the press while its line is far from it.
    Fixture f({ink(1, {{0, 0}, {1000, 0}, {1000, 1000}})});
    f.sel.ids = {99};
    ASSERT_TRUE(f.press(100, 900));
    EXPECT_TRUE(f.sel.ids.empty());  // a press on empty paper without Shift empties the selection
    f.move(100 + c.w, 900 + c.h);
    EXPECT_TRUE(f.release());
    EXPECT_EQ(f.sel.ids, c.ids) << c.w;
  }
}

TEST(SelectionMarquee, BoxesMustLieInsideInkMayCross) {
  Fixture f({text_box(1, 90, 100, 200, 150), ink(2, {{90, 300}, {200, 300}}), text_box(3, 110, 400, 190, 450),
             picture(4, 110, 600, 190, 650)});
  ASSERT_TRUE(f.press(100, 50));
  f.move(800, 800);
  ASSERT_TRUE(f.release());
  EXPECT_EQ(f.sel.ids, (std::vector<uint64_t>{2, 3, 4}));
}

TEST(SelectionMarquee, ShiftAppendsOnlyNewIds) {
  Fixture f({ink(1, {{100, 100}, {120, 100}}), ink(2, {{100, 300}, {120, 300}})});
  f.sel.ids = {2, 7};
  ASSERT_TRUE(f.press(50, 50, true));
  EXPECT_EQ(f.sel.ids, (std::vector<uint64_t>{2, 7}));
  f.move(500, 500);
  f.release(true);
  EXPECT_EQ(f.sel.ids, (std::vector<uint64_t>{2, 7, 1}));
}

TEST(SelectionHitTest, HandlesScaleWithTheInterfaceMoveMarginDoesNot) {
  // Bounds (100, 200)-(300, 400) at zoom 2: on screen (200, 400)-(600, 800); interface scale 1.5.
  const std::vector<Stroke> strokes{ink(1, {{100, 200}, {300, 400}})};
  const std::vector<uint64_t> ids{1};
  const Viewport v = view_of(2.0f);
  const float s = 1.5f;
  const float r = 18.0f * s;
  const Vec2 rot{400.0f, 400.0f - 24.0f * s};
  struct Case {
    const char* name;
    float x, y;
    int kind;  // 0 none, 1 rotate, 2 scale, 3 inside
    int handle;
  };
  const Case cases[] = {
      {"rotate at exactly R", rot.x + r, rot.y, 1, 0},
      {"just beyond R", rot.x + r + 0.01f, rot.y - 1.0f, 0, 0},
      {"top-left", 200 - r * 0.7f, 400 - r * 0.7f, 2, 0},
      {"top-right", 600, 400, 2, 1},
      {"bottom-right", 600 + r, 800, 2, 2},
      {"bottom-left", 200, 800 + r, 2, 3},
      {"move margin left", 200 - 6, 600, 3, 0},
      {"beyond the margin", 200 - 6.01f, 600, 0, 0},
      {"inside", 400, 600, 3, 0},
  };
  for (const Case& c : cases) {
    const SelectionHit h = hit_test_selection(ids, strokes, v, c.x, c.y, s);
    EXPECT_EQ(static_cast<int>(h.v.index()), c.kind) << c.name;
    if (const auto* sc = h.get_if<SelectionHit::Scale>()) {
      EXPECT_EQ(sc->handle, c.handle) << c.name;
    }
  }
  const SelectionHit rh = hit_test_selection(ids, strokes, v, rot.x, rot.y, s);
  ASSERT_TRUE(rh.is<SelectionHit::Rotate>());
  EXPECT_EQ(rh.get_if<SelectionHit::Rotate>()->pivot, (Vec2{200, 300}));
  const SelectionHit br = hit_test_selection(ids, strokes, v, 600, 800, s);
  const auto* sc = br.get_if<SelectionHit::Scale>();
  ASSERT_NE(sc, nullptr);
  EXPECT_EQ(sc->corner, (Vec2{300, 400}));
  EXPECT_EQ(sc->anchor, (Vec2{100, 200}));
  EXPECT_EQ(sc->size, (Vec2{200, 200}));
  EXPECT_TRUE(hit_test_selection({}, strokes, v, 400, 600, s).is<SelectionHit::None>());
}

TEST(SelectionHitTest, TheRotateHandleSitsAboveATinySelection) {
  const std::vector<Stroke> strokes{ink(1, {{100, 100}})};
  const SelectionHit h = hit_test_selection(std::vector<uint64_t>{1}, strokes, view_of(), 100, 76, 1.0f);
  EXPECT_TRUE(h.is<SelectionHit::Rotate>());
}

TEST(SelectionGesture, MoveFollowsLiveAndRecordsOneEntry) {
  Fixture f({ink(1, {{100, 100}, {200, 100}}), ink(2, {{100, 900}, {200, 900}})});
  ASSERT_TRUE(f.press(150, 100));
  f.move(160, 110);
  f.move(250, 300);
  EXPECT_EQ(f.page().strokes[0].points[0], (StrokePoint{200, 300, 0.0, 0.5f}));
  EXPECT_EQ(f.page().strokes[0].bbox, (Bbox{200, 300, 300, 300}));
  EXPECT_TRUE(f.page().history.undo.empty());  // nothing recorded while dragging
  EXPECT_TRUE(f.release());
  ASSERT_EQ(f.page().history.undo.size(), 1u);
  EXPECT_TRUE(f.page().history.undo[0].is<HistoryEntry::StrokesReplaced>());
  EXPECT_EQ(f.autosave.calls, (std::vector<std::string>{"sync", "queue 1"}));
  ASSERT_TRUE(undo(f.doc));
  EXPECT_EQ(f.page().strokes[0].points[0], (StrokePoint{100, 100, 0.0, 0.5f}));
}

TEST(SelectionGesture, AReleaseWithoutChangeRecordsNothing) {
  Fixture f({ink(1, {{100, 100}, {200, 100}})});
  f.sel.ids = {1};
  ASSERT_TRUE(f.press(150, 100));
  f.move(150, 100);
  EXPECT_TRUE(f.release());
  EXPECT_TRUE(f.page().history.undo.empty());
  EXPECT_TRUE(f.autosave.calls.empty());
  EXPECT_FALSE(f.release());  // the gesture is over
}

TEST(SelectionGesture, PressesOffThePage) {
  Fixture f({ink(1, {{0, 0}, {100, 100}})});
  f.sel.ids = {1};
  // The top-left scale handle is taken off the page; a press on empty space off the page is not.
  EXPECT_TRUE(f.press(-5, -5));
  EXPECT_TRUE(f.sel.drag.is<SelectionDrag::Scale>());
  EXPECT_FALSE(f.press(-300, 50));
  EXPECT_TRUE(f.sel.drag.is<SelectionDrag::Scale>());  // a refused press changes nothing
}

TEST(SelectionGesture, ScaleStopsAtTheLimitAndTinySidesKeepFactorOne) {
  Fixture f({ink(1, {{100, 100}, {300, 100}, {300, 300}})});
  f.sel.ids = {1};
  ASSERT_TRUE(f.press(300, 300));  // bottom-right handle, anchor (100, 100)
  f.move(50, 50);                  // past the anchor
  EXPECT_FLOAT_EQ(f.page().strokes[0].points[1].x, 100.0f + 200.0f * 0.05f);
  f.release();

  Fixture thin({ink(1, {{100, 100}, {100.5f, 300}})});
  thin.sel.ids = {1};
  ASSERT_TRUE(thin.press(100.5f, 300));
  thin.move(500, 600);
  // Width 0.5: sx stays 1; sy = 500 / 200.
  EXPECT_FLOAT_EQ(thin.page().strokes[0].points[1].x, 100.5f);
  EXPECT_FLOAT_EQ(thin.page().strokes[0].points[1].y, 600.0f);
}

TEST(SelectionGesture, PicturesLockTheAspectUntilToggledShiftAlwaysLocks) {
  auto scaled_height = [](Fixture& f, bool shift) {
    EXPECT_TRUE(f.press(300, 300, shift));
    f.move(500, 300);  // twice as wide, same height
    const float h = f.page().strokes[0].bbox[3] - f.page().strokes[0].bbox[1];
    f.release(shift);
    undo(f.doc);
    return h;
  };
  Fixture pic({picture(1, 100, 100, 300, 300)});
  pic.sel.ids = {1};
  EXPECT_TRUE(pic.sel.intersects(pic.page().strokes));
  EXPECT_FLOAT_EQ(scaled_height(pic, false), 300.0f);  // uniform: (e·d)/(d·d) = 1.5
  pic.sel.update_cache(pic.page().strokes);
  EXPECT_FALSE(pic.sel.intersects(pic.page().strokes));
  EXPECT_FLOAT_EQ(scaled_height(pic, false), 200.0f);
  // Another selection brings the default back; the same ids again bring the choice back.
  pic.sel.ids = {1, 5};
  EXPECT_TRUE(pic.sel.intersects(pic.page().strokes));
  pic.sel.ids = {1};
  EXPECT_FALSE(pic.sel.intersects(pic.page().strokes));

  Fixture inkf({ink(1, {{100, 100}, {300, 300}})});
  inkf.sel.ids = {1};
  EXPECT_FALSE(inkf.sel.intersects(inkf.page().strokes));
  EXPECT_FLOAT_EQ(scaled_height(inkf, false), 200.0f);
  EXPECT_FLOAT_EQ(scaled_height(inkf, true), 300.0f);
}

TEST(SelectionGesture, ManyFramesEndLikeOne) {
  Fixture a({ink(1, {{100, 100}, {300, 250}})});
  Fixture b({ink(1, {{100, 100}, {300, 250}})});
  for (Fixture* f : {&a, &b}) {
    f->page().strokes[0].width = 7.0f;
    f->sel.ids = {1};
    ASSERT_TRUE(f->press(300, 250));
  }
  for (int i = 1; i <= 50; ++i) a.move(300.0f + 3.7f * i, 250.0f - 1.3f * i);
  b.move(300.0f + 3.7f * 50, 250.0f - 1.3f * 50);
  a.release();
  b.release();
  EXPECT_EQ(a.page().strokes, b.page().strokes);
}

// While a drag runs the points follow and the render vertices stay at the press (the canvas
// draws them moved by selection_drag_transform); the release brings them along exactly where
// one transform of the snapshot takes them.
TEST(SelectionGesture, VerticesFollowOnceAtTheReleaseAsOneTransformOfTheSnapshot) {
  const Stroke original = ink(1, {{100, 100}, {300, 250}, {180, 400}});
  struct Case {
    const char* name;
    Vec2 press;
    std::vector<Vec2> moves;
    std::function<void(Stroke&)> transform;  // what the whole gesture does to the press state
  };
  const Case cases[] = {
      {"move", {200, 250}, {{210, 240}, {260, 330}}, [](Stroke& s) { translate_stroke(s, 60, 80); }},
      {"scale", {300, 400}, {{350, 450}, {420, 520}},
       [](Stroke& s) { scale_strokes(s, Vec2{100, 100}, 320.0f / 200.0f, 420.0f / 300.0f); }},
      {"rotate", {200, 76}, {{300, 100}, {424, 250}},
       [](Stroke& s) { rotate_strokes(s, Vec2{200, 250}, std::atan2(0.0f, 224.0f) - std::atan2(-174.0f, 0.0f)); }},
  };
  for (const Case& c : cases) {
    Fixture f({original});
    f.sel.ids = {1};
    ASSERT_TRUE(f.press(c.press.x, c.press.y)) << c.name;
    for (Vec2 m : c.moves) f.move(m.x, m.y);
    Stroke expected = original;
    c.transform(expected);
    const Stroke& live = f.page().strokes[0];
    EXPECT_EQ(live.vertices, original.vertices) << c.name;  // untouched while dragging
    EXPECT_EQ(live.points, expected.points) << c.name;
    EXPECT_EQ(live.bbox, expected.bbox) << c.name;
    // The canvas's transform takes the press vertices to the points' places.
    const std::optional<std::array<float, 6>> t = selection_drag_transform(f.sel);
    ASSERT_TRUE(t) << c.name;
    for (size_t i = 0; i < original.vertices.size(); ++i) {
      const auto [x, y] = original.vertices[i].pos;
      EXPECT_NEAR((*t)[0] * x + (*t)[1] * y + (*t)[2], expected.vertices[i].pos[0], 1e-3f) << c.name;
      EXPECT_NEAR((*t)[3] * x + (*t)[4] * y + (*t)[5], expected.vertices[i].pos[1], 1e-3f) << c.name;
    }
    EXPECT_TRUE(f.release()) << c.name;
    EXPECT_EQ(f.page().strokes[0], expected) << c.name;
    EXPECT_TRUE(f.page().geometry_dirty) << c.name;
    EXPECT_FALSE(selection_drag_transform(f.sel)) << c.name;
  }
}

// A long drag of many strokes: many pointer moves, several to a frame, end where the last one
// put the pointer, exactly one translation of the press state, with only the selected strokes
// moved and one undo entry that brings the press state back. The page changing under the drag
// (a stroke removed before the selected ones) must not move the wrong strokes.
TEST(SelectionGesture, ALongDragEndsAtTheLastMoveWithTheSelectedStrokesAndOneEntry) {
  struct Case {
    const char* name;
    bool page_changes;  // the first stroke goes away halfway through the drag
  };
  for (const Case c : {Case{"steady page", false}, Case{"a stroke removed mid-drag", true}}) {
    std::vector<Stroke> strokes;
    for (uint64_t id = 1; id <= 60; ++id) {
      const float y = 40.0f * static_cast<float>(id);
      strokes.push_back(ink(id, {{100, y}, {180, y + 10}, {260, y - 5}}));
    }
    Fixture f(strokes);
    for (uint64_t id = 10; id <= 60; id += 2) f.sel.ids.push_back(id);
    const Vec2 press{180, 410};  // on stroke 10, inside the selection's box
    ASSERT_TRUE(f.press(press.x, press.y)) << c.name;
    Vec2 last = press;
    for (int i = 1; i <= 300; ++i) {
      last = Vec2{press.x + 0.7f * static_cast<float>(i), press.y + 0.3f * static_cast<float>(i % 17)};
      f.sel.pending = last;  // a move
      if (i % 3 == 0) apply_selection_transform(f.page(), f.sel);  // a frame now and then
      if (c.page_changes && i == 150) f.page().strokes.erase(f.page().strokes.begin());
    }
    EXPECT_TRUE(f.release()) << c.name;
    const size_t dropped = c.page_changes ? 1 : 0;
    ASSERT_EQ(f.page().strokes.size(), strokes.size() - dropped) << c.name;
    for (size_t i = dropped; i < strokes.size(); ++i) {
      Stroke expected = strokes[i];
      const bool selected = std::find(f.sel.ids.begin(), f.sel.ids.end(), expected.id) != f.sel.ids.end();
      if (selected) translate_stroke(expected, last.x - press.x, last.y - press.y);
      EXPECT_EQ(f.page().strokes[i - dropped], expected) << c.name << ", stroke " << expected.id;
    }
    ASSERT_EQ(f.page().history.undo.size(), 1u) << c.name;
    ASSERT_TRUE(undo(f.doc)) << c.name;
    for (size_t i = dropped; i < strokes.size(); ++i) {
      const std::optional<size_t> at = find_stroke(f.page().strokes, strokes[i].id);
      ASSERT_TRUE(at) << c.name;
      EXPECT_EQ(f.page().strokes[*at].points, strokes[i].points) << c.name << ", stroke " << strokes[i].id;
    }
  }
}

// Strokes whose vertices the renderer holds keep none on the processor; a drag's snapshot that
// was given them back hands them to the page strokes at the release, moved, and the strokes are
// no longer marked as held. A cancel puts back the press state, held as it was.
TEST(SelectionGesture, HeldVerticesGivenToTheSnapshotReachThePageAtTheRelease) {
  const Stroke whole = ink(1, {{100, 100}, {300, 250}});
  Stroke held = whole;
  held.vertices.clear();
  held.vertices_released = true;
  for (const bool cancel : {false, true}) {
    Fixture f({held});
    f.sel.ids = {1};
    ASSERT_TRUE(f.press(200, 175));
    f.move(230, 215);
    auto& snapshot = f.sel.drag.get_if<SelectionDrag::Move>()->snapshot;
    ASSERT_EQ(snapshot.size(), 1u);
    snapshot[0].vertices = whole.vertices;  // what the renderer read back for the drag
    snapshot[0].vertices_released = false;
    if (cancel) {
      EXPECT_TRUE(cancel_selection_drag(f.page(), f.sel));
      EXPECT_EQ(f.page().strokes[0].points, whole.points);
      EXPECT_EQ(f.page().strokes[0].vertices, whole.vertices);
      EXPECT_FALSE(f.page().strokes[0].vertices_released);
      continue;
    }
    EXPECT_TRUE(f.page().strokes[0].vertices_released);  // still held while dragging
    EXPECT_TRUE(f.release());
    Stroke expected = whole;
    translate_stroke(expected, 30, 40);
    EXPECT_EQ(f.page().strokes[0].points, expected.points);
    EXPECT_EQ(f.page().strokes[0].vertices, expected.vertices);
    EXPECT_FALSE(f.page().strokes[0].vertices_released);
    ASSERT_EQ(f.page().history.undo.size(), 1u);
  }
}

TEST(SelectionGesture, AGestureEndedWithoutItsReleaseKeepsItsStrokesWhole) {
  const Stroke original = ink(1, {{100, 100}, {300, 100}});
  Stroke moved = original;
  translate_stroke(moved, 50, 20);
  // The strokes are taken away mid-drag, the selection is settled by its owner, or a new press
  // replaces the gesture: in each case the vertices arrive where the points went.
  for (int way = 0; way < 3; ++way) {
    Fixture f({original, ink(2, {{100, 900}, {300, 900}})});
    f.sel.ids = {1};
    ASSERT_TRUE(f.press(200, 100));
    f.move(250, 120);
    f.page().geometry_dirty = false;
    if (way == 0) {
      const std::vector<Stroke> taken = f.sel.take(f.page());
      ASSERT_EQ(taken.size(), 1u);
      EXPECT_EQ(taken[0], moved);
    } else if (way == 1) {
      EXPECT_TRUE(settle_selection_drag(f.page(), f.sel));
      EXPECT_TRUE(f.page().geometry_dirty);
      EXPECT_EQ(f.page().strokes[0], moved);
      EXPECT_FALSE(settle_selection_drag(f.page(), f.sel));  // once
    } else {
      ASSERT_TRUE(f.press(200, 900));
      EXPECT_EQ(f.page().strokes[0], moved);
    }
  }
}

TEST(SelectionGesture, RotateTurnsAboutTheCentre) {
  Fixture f({ink(1, {{100, 200}, {300, 200}})});
  f.sel.ids = {1};
  ASSERT_TRUE(f.press(200, 176));  // the rotate handle, 24 above the box's top edge
  const auto* r = f.sel.drag.get_if<SelectionDrag::Rotate>();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->pivot, (Vec2{200, 200}));
  f.move(224, 200);  // from straight up to the right: a quarter turn clockwise on screen
  EXPECT_NEAR(f.page().strokes[0].points[0].x, 200.0f, 1e-3f);
  EXPECT_NEAR(f.page().strokes[0].points[0].y, 100.0f, 1e-3f);
  f.release();
  EXPECT_EQ(f.page().history.undo.size(), 1u);
}

TEST(ScaleStrokes, WidthsAndShapes) {
  Stroke a = ink(1, {{0, 0}, {10, 10}});
  a.width = 4.0f;
  Stroke b = a;
  scale_strokes(a, Vec2{0, 0}, 2.0f, 0.5f);
  EXPECT_FLOAT_EQ(a.width, 4.0f);
  scale_strokes(b, Vec2{0, 0}, 2.0f, 2.0f);
  EXPECT_FLOAT_EQ(b.width, 8.0f);
  EXPECT_EQ(b.bbox, (Bbox{0, 0, 20, 20}));

  Stroke pic = picture(2, 0, 0, 10, 10);
  scale_strokes(pic, Vec2{0, 0}, 3.0f, 3.0f);
  EXPECT_EQ(pic.width, 0.0f);

  Stroke circle = ink(3, {{0, 0}});
  circle.shape = CircleShape{{10, 10}, 4.0f};
  scale_strokes(circle, Vec2{0, 0}, 2.0f, 1.0f);
  EXPECT_FLOAT_EQ(circle.shape->as<CircleShape>().radius, 6.0f);
  EXPECT_EQ(circle.shape->as<CircleShape>().center, (Vec2{20, 10}));

  Stroke ellipse = ink(4, {{0, 0}});
  ellipse.shape = EllipseShape{{0, 0}, 10.0f, 10.0f, std::numbers::pi_v<float> / 4.0f};
  scale_strokes(ellipse, Vec2{0, 0}, 2.0f, 1.0f);
  const auto& e = ellipse.shape->as<EllipseShape>();
  EXPECT_NEAR(e.radius_x, 15.811388f, 1e-4f);
  EXPECT_NEAR(e.radius_y, 15.811388f, 1e-4f);
  EXPECT_NEAR(e.rotation, 0.4636476f, 1e-6f);

  Stroke oct = ink(5, {{0, 0}});
  oct.shape = OctahedronShape{{10, 10}, 4.0f, 6.0f, 2.0f};
  scale_strokes(oct, Vec2{0, 0}, -2.0f, 3.0f);
  const auto& o = oct.shape->as<OctahedronShape>();
  EXPECT_EQ(o.center, (Vec2{-20, 30}));
  EXPECT_FLOAT_EQ(o.radius_x, 8.0f);
  EXPECT_FLOAT_EQ(o.radius_y, 18.0f);
  EXPECT_FLOAT_EQ(o.depth, 5.0f);
}

TEST(SelectionEdits, QuarterTurnKeepsOctahedraUprightAndTurnsEllipses) {
  Stroke oct = ink(1, {{0, 0}, {100, 50}});
  oct.shape = OctahedronShape{{50, 25}, 40.0f, 20.0f, 10.0f};
  Stroke ell = ink(2, {{0, 0}, {100, 50}});
  ell.shape = EllipseShape{{50, 25}, 40.0f, 20.0f, 0.25f};
  Fixture f({oct, ell});
  ASSERT_TRUE(transform_selection(std::vector<uint64_t>{1, 2}, f.page()));
  const auto& o = f.page().strokes[0].shape->as<OctahedronShape>();
  EXPECT_EQ(o.radius_x, 40.0f);
  EXPECT_EQ(o.radius_y, 20.0f);
  EXPECT_FLOAT_EQ(f.page().strokes[1].shape->as<EllipseShape>().rotation, 0.25f + 1.5707964f);
  // (100, 50) about the centre (50, 25): (dx, dy) = (50, 25) becomes (-25, 50).
  EXPECT_NEAR(f.page().strokes[0].points[1].x, 25.0f, 1e-4f);
  EXPECT_NEAR(f.page().strokes[0].points[1].y, 75.0f, 1e-4f);
  EXPECT_EQ(f.page().history.undo.size(), 1u);
  EXPECT_FALSE(transform_selection(std::vector<uint64_t>{9}, f.page()));
  EXPECT_EQ(f.page().history.undo.size(), 1u);
}

TEST(SelectionEdits, RecolourLeavesPicturesAlone) {
  Fixture f({picture(1, 0, 0, 10, 10), ink(2, {{0, 0}, {5, 5}})});
  const Rgba red{1, 0, 0, 1};
  EXPECT_FALSE(recolor_selection(std::vector<uint64_t>{1}, f.page(), red));
  EXPECT_TRUE(f.page().history.undo.empty());
  EXPECT_FALSE(recolor_selection({}, f.page(), red));
  ASSERT_TRUE(recolor_selection(std::vector<uint64_t>{1, 2}, f.page(), red));
  EXPECT_EQ(f.page().strokes[1].color, red);
  EXPECT_EQ(f.page().strokes[1].vertices[0].color, red);
  EXPECT_EQ(f.page().strokes[0].color, (Rgba{1, 1, 1, 1}));
  const auto* e = f.page().history.undo[0].get_if<HistoryEntry::StrokesReplaced>();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(ids_of(e->before), (std::vector<uint64_t>{2}));
}

TEST(SelectionEdits, TakeRemovesWithOneEntryAndNothingSelectedDoesNothing) {
  Fixture f({ink(1, {{0, 0}}), ink(2, {{5, 5}}), ink(3, {{9, 9}})});
  EXPECT_TRUE(f.sel.take(f.page()).empty());
  EXPECT_TRUE(f.page().history.undo.empty());
  f.sel.ids = {3, 1, 42};
  f.sel.drag.v = SelectionDrag::Marquee{};
  const std::vector<Stroke> taken = f.sel.take(f.page());
  EXPECT_EQ(ids_of(taken), (std::vector<uint64_t>{1, 3}));
  EXPECT_EQ(ids_of(f.page().strokes), (std::vector<uint64_t>{2}));
  EXPECT_TRUE(f.sel.ids.empty());
  EXPECT_TRUE(f.sel.drag.is<SelectionDrag::Idle>());
  EXPECT_EQ(f.page().history.undo.size(), 1u);
}

TEST(SelectionEdits, ReinsertReplacesTheLaterOfTwoEqualIds) {
  std::vector<Stroke> strokes{ink(1, {{0, 0}}), ink(1, {{1, 1}}), ink(2, {{2, 2}})};
  reinsert_strokes(strokes, std::vector<Stroke>{ink(1, {{7, 7}}), ink(9, {{8, 8}})});
  EXPECT_EQ(strokes[0].points[0].x, 0.0f);
  EXPECT_EQ(strokes[1].points[0].x, 7.0f);
  EXPECT_EQ(ids_of(strokes), (std::vector<uint64_t>{1, 1, 2}));
}

TEST(SelectionBounds, NaNNeverWinsAndUnknownIdsGiveNone) {
  Stroke a = ink(1, {{0, 0}, {10, 10}});
  a.bbox = {std::nanf(""), 0, 10, 10};
  const std::vector<Stroke> strokes{a, ink(2, {{-5, 3}, {4, 20}})};
  const auto b = selection_bounds(std::vector<uint64_t>{1, 2}, strokes);
  ASSERT_TRUE(b);
  EXPECT_EQ(*b, (Bbox{-5, 0, 10, 20}));
  EXPECT_FALSE(selection_bounds(std::vector<uint64_t>{7}, strokes));
}

// A gesture dropped midway (the window lost the focus) leaves the strokes as they were at the
// press, vertices and box included, with no undo entry; a marquee just ends.
TEST(SelectionGesture, ACancelledGesturePutsTheStrokesBack) {
  const struct {
    const char* name;
    Vec2 press;
    bool puts_back;
  } cases[] = {{"move", {200, 200}, true}, {"rotate", {200, 176}, true}, {"marquee", {600, 600}, false}};
  for (const auto& c : cases) {
    Fixture f({ink(1, {{100, 200}, {300, 200}})});
    const Stroke before = f.page().strokes[0];
    f.sel.ids = {1};
    ASSERT_TRUE(f.press(c.press.x, c.press.y)) << c.name;
    f.move(c.press.x + 40, c.press.y + 30);
    EXPECT_EQ(cancel_selection_drag(f.page(), f.sel), c.puts_back) << c.name;
    EXPECT_TRUE(f.sel.drag.is<SelectionDrag::Idle>()) << c.name;
    EXPECT_FALSE(f.sel.pending || f.sel.applied) << c.name;
    EXPECT_EQ(f.page().strokes[0], before) << c.name;
    EXPECT_TRUE(f.page().history.undo.empty()) << c.name;
    EXPECT_FALSE(f.release()) << c.name << ": nothing left to finish";
  }
}

}  // namespace
}  // namespace tavrin
