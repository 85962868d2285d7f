// The shown page's ink strokes give their CPU vertices back once uploaded and the stroke
// buffers keep them: later uploads of the page read unchanged strokes back from the buffers,
// changed ones are made again from their records, and a page that stops being the shown one
// gets its vertices back. The strokes here are drawn as hand-made rectangle strips, which their
// records would not give: a strip that survives an upload came from the buffers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "base/allocator.h"
#include "gpu/canvas_fixture.h"
#include "gpu/frame_render.h"
#include "model/page_geometry_hold.h"
#include "model/record_build.h"
#include "support/model_fakes.h"

namespace tavrin::gpu::testing {
namespace {

using HeldStrokesTest = CanvasTest;

Stroke cell(uint64_t id, float x) { return rect_stroke(id, x, 0, x + 10, 10, {0, 0, 0, 1}); }

// The vertices the canvas's buffers hold for the current page, in the page's order.
std::vector<Vertex> uploaded(const Canvas& canvas) {
  std::vector<Vertex> out;
  EXPECT_TRUE(read_back_strokes(canvas.stroke_meshes, out));
  return out;
}

std::vector<Vertex> strips(std::initializer_list<float> xs) {
  std::vector<Vertex> out;
  for (const float x : xs) {
    const std::vector<Vertex> v = rect_strip(x, 0, x + 10, 10, {0, 0, 0, 1});
    out.insert(out.end(), v.begin(), v.end());
  }
  return out;
}

bool all_released(const Page& page) {
  return std::all_of(page.strokes.begin(), page.strokes.end(),
                     [](const Stroke& s) { return s.vertices_released && s.vertices.empty(); });
}

// Page 1 (strokes at 0 and 20) shown, then page 2 (a stroke at 40): page 1's buffers are parked.
PageList two_pages_shown_in_turn(Canvas& canvas) {
  PageList pages;
  pages.push_back(make_page(1, {200, 50}, Background::Blank, {cell(1, 0), cell(2, 20)}));
  pages.push_back(make_page(2, {200, 50}, Background::Blank, {cell(3, 40)}));
  canvas.sync_renderer_page(pages[0]);
  canvas.sync_renderer_page(pages[1]);
  return pages;
}

TEST_P(HeldStrokesTest, UploadedInkLeavesTheCpuAndAnEditReadsTheRestBack) {
  Page page = make_page(1, {200, 50}, Background::Blank, {cell(1, 0), cell(2, 20), cell(3, 40)});
  canvas->sync_renderer_page(page);
  EXPECT_TRUE(all_released(page));
  EXPECT_EQ(uploaded(*canvas), strips({0, 20, 40}));
  EXPECT_TRUE(canvas_shows(*canvas, page));

  // The middle stroke erased: the others keep their strips, now without a gap.
  page.strokes.erase(page.strokes.begin() + 1);
  page.geometry_dirty = true;
  canvas->sync_renderer_page(page);
  EXPECT_EQ(page.ranges, (std::vector<std::array<uint32_t, 2>>{{0, 4}, {4, 8}}));
  EXPECT_EQ(uploaded(*canvas), strips({0, 40}));
  EXPECT_TRUE(all_released(page));

  // A moved stroke is made again from its record; the unchanged one still comes from the buffer.
  translate_stroke(page.strokes[1], 5, 0);
  page.geometry_dirty = true;
  const std::vector<Vertex> moved = stroke_render_vertices(page.strokes[1]);
  canvas->sync_renderer_page(page);
  std::vector<Vertex> want = strips({0});
  want.insert(want.end(), moved.begin(), moved.end());
  EXPECT_EQ(uploaded(*canvas), want);

  // Another paper colour uploads the clean page again, all of it from the buffers.
  set_paper_colour(*canvas, 1, false);
  EXPECT_FALSE(canvas_shows(*canvas, page));
  canvas->sync_renderer_page(page);
  EXPECT_EQ(uploaded(*canvas), want);
}

// A page loaded whole gives the heap its strokes' vertices in many blocks at once; they do not
// stay resident beside the buffers that hold the same vertices now: the frame that completes
// the page's ink hands them back before it is shown, and the frame's owner trims once more
// after it (which frees what drawing took).
TEST_P(HeldStrokesTest, ADensePageGivesItsFreedVerticesBackToTheSystem) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer's allocator holds the blocks, glibc's heap figures do not see them";
#else
  tune_allocator();  // as the program runs: these blocks come from the heap, not from mappings
  constexpr uint64_t kMiB = 1ull << 20;
  const uint64_t slack_before = heap_slack(read_heap_figures());
  std::vector<Stroke> strokes;
  for (uint64_t k = 0; k < 300; ++k) {
    Stroke s = cell(k + 1, static_cast<float>(k % 18) * 10.0f);
    const std::vector<Vertex> one = s.vertices;
    for (int i = 0; i < 2047; ++i) s.vertices.insert(s.vertices.end(), one.begin(), one.end());
    strokes.push_back(std::move(s));  // 8192 vertices, 192 KiB each
  }
  Page page = make_page(1, {200, 50}, Background::Blank, std::move(strokes));
  canvas->sync_renderer_page(page);
  ASSERT_TRUE(all_released(page));  // 56 MiB given back
  ASSERT_TRUE(canvas->heap_trim_owed);
  ASSERT_TRUE(canvas->trim_when_ink_drawn);
  int frames = 0;
  do {
    ASSERT_EQ(render_frame(*canvas, nullptr), FrameResult::Done);
    draw_owed_ink(*canvas);
  } while (ink_cache_filling(*canvas) && ++frames < 100);
  EXPECT_FALSE(canvas->trim_when_ink_drawn);
  EXPECT_LT(heap_slack(read_heap_figures()), slack_before + 16 * kMiB);
  // A page of a few strokes frees too little to ask for a trim.
  canvas->heap_trim_owed = false;
  Page small = make_page(2, {200, 50}, Background::Blank, {cell(1, 0), cell(2, 20)});
  canvas->sync_renderer_page(small);
  EXPECT_FALSE(canvas->heap_trim_owed);
  EXPECT_FALSE(canvas->trim_when_ink_drawn);
#endif
}

TEST_P(HeldStrokesTest, BoxesAndShapesKeepTheirVertices) {
  Stroke shaped = cell(2, 20);
  shaped.shape = RecognizedShape(CircleShape{{25, 5}, 5});
  Page page = make_page(1, {200, 50}, Background::Blank, {cell(1, 0), shaped});
  canvas->sync_renderer_page(page);
  EXPECT_TRUE(page.strokes[0].vertices_released);
  EXPECT_FALSE(page.strokes[1].vertices_released);
  EXPECT_EQ(page.strokes[1].vertices, rect_strip(20, 0, 30, 10, {0, 0, 0, 1}));
}

TEST_P(HeldStrokesTest, UndoBringsBackAStrokeTheBuffersStillHoldOrItsRecord) {
  Page page = make_page(1, {200, 50}, Background::Blank, {cell(1, 0), cell(2, 20)});
  canvas->sync_renderer_page(page);
  // Removed with a history entry (its copy gives its vertices back at the next upload), then
  // put back: the stroke it was is no longer held, so its record makes it.
  Stroke removed = page.strokes[1];
  page.strokes.pop_back();
  page.history.push(HistoryEntry{HistoryEntry::StrokesRemoved{{removed}}});
  page.geometry_dirty = true;
  canvas->sync_renderer_page(page);
  ASSERT_TRUE(std::holds_alternative<HistoryEntry::StrokesRemoved>(page.history.undo.back().v));
  const Stroke back = std::get<HistoryEntry::StrokesRemoved>(page.history.undo.back().v).strokes[0];
  EXPECT_TRUE(back.vertices_released);
  page.strokes.push_back(back);
  page.geometry_dirty = true;
  canvas->sync_renderer_page(page);
  std::vector<Vertex> want = strips({0});
  const std::vector<Vertex> made = stroke_render_vertices(back);
  want.insert(want.end(), made.begin(), made.end());
  EXPECT_EQ(uploaded(*canvas), want);
}

TEST_P(HeldStrokesTest, APageNoLongerShownGetsItsVerticesBack) {
  PageList pages = two_pages_shown_in_turn(*canvas);
  EXPECT_TRUE(all_released(pages[0]));

  // Drawn around the new page before the frame settles: read from the buffers it left.
  std::vector<std::pair<Vec2, const Page*>> req = {{Vec2{0, -60}, &pages[0]}};
  prepare_neighbour_pages(*canvas, req);
  ASSERT_EQ(canvas->neighbours.size(), 1u);
  std::vector<Vertex> drawn;
  ASSERT_TRUE(read_back_strokes(canvas->neighbours[0].stroke_meshes, drawn));
  EXPECT_EQ(drawn, strips({0, 20}));

  // Drawn from the buffers it left, its strokes stay held there while it is a neighbour.
  settle_held_pages(*canvas, pages);
  EXPECT_TRUE(canvas->parked.empty());
  EXPECT_TRUE(all_released(pages[0]));
  EXPECT_EQ(canvas->neighbours[0].held.strokes.size(), 2u);

  // No longer drawn: the buffers give the strokes their vertices back.
  prepare_neighbour_pages(*canvas, {});
  EXPECT_TRUE(canvas->neighbours.empty());
  settle_held_pages(*canvas, pages);
  EXPECT_TRUE(canvas->parked.empty());
  EXPECT_FALSE(pages[0].strokes[0].vertices_released);
  EXPECT_EQ(pages[0].strokes[0].vertices, rect_strip(0, 0, 10, 10, {0, 0, 0, 1}));
  EXPECT_EQ(pages[0].strokes[1].vertices, rect_strip(20, 0, 30, 10, {0, 0, 0, 1}));
  EXPECT_FALSE(pages[0].geometry_dirty);
  EXPECT_TRUE(all_released(pages[1]));

  // Shown again before any frame: its buffers come back with it.
  canvas->sync_renderer_page(pages[0]);
  canvas->sync_renderer_page(pages[1]);
  canvas->sync_renderer_page(pages[0]);
  EXPECT_EQ(uploaded(*canvas), strips({0, 20}));
}

// A page left behind that alone holds more than the budget is not read back from its buffers
// only to give it all up again: it gives its geometry back, and shown again it is built from its
// records.
TEST_P(HeldStrokesTest, APageLeftBehindBeyondTheBudgetIsNotReadBack) {
  PageList pages = two_pages_shown_in_turn(*canvas);
  const uint64_t first_bytes = page_geometry_bytes(pages[0]);
  ASSERT_GT(first_bytes, 0u);

  settle_held_pages(*canvas, pages, first_bytes - 1);
  EXPECT_TRUE(canvas->parked.empty());
  EXPECT_TRUE(pages[0].geometry_released);
  EXPECT_TRUE(pages[0].strokes[0].vertices.empty());
  EXPECT_TRUE(all_released(pages[1]));  // the current page is not touched

  canvas->sync_renderer_page(pages[0]);
  std::vector<Vertex> made;
  for (const Stroke& s : pages[0].strokes) {
    const std::vector<Vertex> v = stroke_render_vertices(s);
    made.insert(made.end(), v.begin(), v.end());
  }
  EXPECT_EQ(uploaded(*canvas), made);
}

// Another notebook may have a page and strokes of the same ids: the buffers of the page left
// behind give its strokes nothing, their records make them.
TEST_P(HeldStrokesTest, APageOfTheSameIdInAnotherNotebookTakesNothingFromTheBuffers) {
  std::vector<Page> first;
  first.push_back(make_page(2, {200, 50}, Background::Blank, {cell(1, 0)}));
  first.push_back(make_page(3, {200, 50}, Background::Blank, {}));
  canvas->sync_renderer_page(first[0]);
  canvas->sync_renderer_page(first[1]);  // page 2's buffers are parked
  PageList other;
  other.push_back(make_page(2, {200, 50}, Background::Blank,
                            {rect_stroke(1, 0, 0, 10, 10, {1, 0, 0, 1})}));
  release_stroke_vertices(other[0].strokes[0]);
  settle_held_pages(*canvas, other);
  EXPECT_FALSE(other[0].strokes[0].vertices_released);
  EXPECT_EQ(other[0].strokes[0].vertices, stroke_render_vertices(other[0].strokes[0]));
}

// The copies are read in the frame after the press, so that the first move's frame does not
// wait for them.
TEST_P(HeldStrokesTest, ADragTakesItsStrokesVerticesBackAtThePressAndItsEndMovesThem) {
  Page page = make_page(1, {200, 50}, Background::Blank, {cell(1, 0), cell(2, 20), cell(3, 40)});
  canvas->sync_renderer_page(page);
  Selection sel;
  sel.ids = {3, 1};
  sel.drag.v = SelectionDrag::Move{clone_strokes_by_ids(page.strokes, sel.ids), Vec2{0, 0}};
  follow_selection_drag(*canvas, page, sel);
  // The copies get the strips where the press found them; the page strokes stay held until
  // the end gives them the copies' strips, moved.
  const std::vector<Stroke>& snapshot = sel.drag.get_if<SelectionDrag::Move>()->snapshot;
  EXPECT_EQ(snapshot[0].vertices, rect_strip(0, 0, 10, 10, {0, 0, 0, 1}));
  EXPECT_EQ(snapshot[1].vertices, rect_strip(40, 0, 50, 10, {0, 0, 0, 1}));
  EXPECT_FALSE(snapshot[0].vertices_released || snapshot[1].vertices_released);
  EXPECT_TRUE(canvas->dragged.active() && !canvas->dragged.moved);  // lifted where it stands
  EXPECT_TRUE(all_released(page));

  sel.pending = Vec2{5, 0};
  apply_selection_transform(page, sel);
  follow_selection_drag(*canvas, page, sel);
  EXPECT_TRUE(canvas->dragged.moved);
  EXPECT_EQ(snapshot[1].vertices, rect_strip(40, 0, 50, 10, {0, 0, 0, 1}));
  EXPECT_TRUE(all_released(page));

  // The end moves the strips themselves, which the buffers then hold.
  ASSERT_TRUE(settle_selection_drag(page, sel));
  sel.drag.v = SelectionDrag::Idle{};
  follow_selection_drag(*canvas, page, sel);
  std::vector<Vertex> want = rect_strip(5, 0, 15, 10, {0, 0, 0, 1});
  const std::vector<Vertex> middle = strips({20});
  want.insert(want.end(), middle.begin(), middle.end());
  const std::vector<Vertex> last = rect_strip(45, 0, 55, 10, {0, 0, 0, 1});
  want.insert(want.end(), last.begin(), last.end());
  EXPECT_EQ(uploaded(*canvas), want);
  EXPECT_TRUE(all_released(page));
}

// A copy of the shown page (what an export or a duplicated page takes) has no buffers behind
// it: its rebuild makes every stroke's vertices from its record, and the shown page stays held.
TEST_P(HeldStrokesTest, ACopyOfTheShownPageMakesItsVerticesFromTheRecords) {
  Page page = make_page(1, {200, 50}, Background::Blank, {cell(1, 0), cell(2, 20)});
  canvas->sync_renderer_page(page);
  ASSERT_TRUE(all_released(page));
  Page copy = page.clone();
  rebuild_geometry_cache(copy);
  uint64_t total = 0;
  for (size_t i = 0; i < copy.strokes.size(); ++i) {
    EXPECT_FALSE(copy.strokes[i].vertices_released);
    EXPECT_EQ(copy.strokes[i].vertices, stroke_render_vertices(page.strokes[i]));
    EXPECT_FALSE(copy.strokes[i].vertices.empty());
    total += copy.strokes[i].vertices.size();
  }
  EXPECT_EQ(copy.vertex_count, total);
  EXPECT_TRUE(all_released(page));
  EXPECT_TRUE(canvas_shows(*canvas, page));
}

// A dense page loaded counted holds no ink vertices at all: the upload makes each stroke's from
// its record, and the buffers then hold what the page built whole uploads, and show it.
TEST_P(HeldStrokesTest, ACountedPageUploadsWhatItsRecordsMake) {
  const test::FakeTextLayouter text;
  PageData record;
  record.id = 1;
  record.size = PageSize{200, 50};
  record.background = Background::Blank;
  for (uint64_t k = 0; k < 6; ++k) {
    StrokeData d;
    d.id = k + 1;
    d.width = 2.0f;
    d.color = {0.1f * static_cast<float>(k), 0.2f, 0.5f, 1.0f};
    for (int i = 0; i < 20 + static_cast<int>(k); ++i) {
      const float x = 5.0f + 8.0f * static_cast<float>(i);
      d.samples.push_back(SampleData{x, 8.0f + 6.0f * static_cast<float>(k) + 2.0f * std::sin(0.1f * x), 0.5f, 0.01 * i});
    }
    record.strokes.push_back(std::move(d));
  }
  Page whole = page_from_record(record, text);
  canvas->sync_renderer_page(whole);
  const std::vector<Vertex> want = uploaded(*canvas);
  ASSERT_FALSE(want.empty());

  record.id = 2;  // nothing of the first page's buffers can stand in
  PageBuildLimits dense;
  dense.count_ink_from = 0;
  Result<Page, PageBuildRefusal> built = build_page(record, text, dense);
  ASSERT_TRUE(built.ok());
  Page counted = std::move(*built);
  ASSERT_TRUE(all_released(counted));
  canvas->sync_renderer_page(counted);
  EXPECT_EQ(uploaded(*canvas), want);
  EXPECT_TRUE(all_released(counted));
  EXPECT_EQ(counted.ranges, whole.ranges);
  EXPECT_TRUE(canvas_shows(*canvas, counted));
}

INSTANTIATE_TEST_SUITE_P(SampleCounts, HeldStrokesTest, ::testing::Values(1u), sample_name);

}  // namespace
}  // namespace tavrin::gpu::testing
