// A page turn hands the stroke buffers over instead of writing them again: the page turned to
// takes the buffers it was drawn from beside the current page (as a neighbour, or drawn ahead),
// and the page turned from keeps its buffers as a neighbour. What the window shows after such a
// turn must be what a canvas that uploads the same pages afresh shows, pixel for pixel, in both
// layouts and for the turn back; a page handed back and then left gets its own vertices back,
// and a stroke added to a handed-over page shows as on a page uploaded whole.
#include <gtest/gtest.h>

#include <algorithm>

#include "base/clock.h"
#include "gpu/canvas_fixture.h"
#include "model/page_strokes.h"

namespace tavrin::gpu::testing {
namespace {

constexpr PageSize kPage{100, 60};
constexpr float kGap = 10.0f;  // between the pages of the stack, in page units

// Three pages of distinct ink: a turn that drew the wrong buffers at a page shows it.
PageList three_pages() {
  PageList pages;
  pages.push_back(make_page(1, kPage, Background::Lined,
                            {rect_stroke(1, 10, 10, 40, 30, {1, 0, 0, 1}), rect_stroke(2, 50, 20, 90, 50, {0, 0, 1, 1})}));
  pages.push_back(make_page(2, kPage, Background::Lined, {rect_stroke(3, 20, 5, 80, 25, {0, 0.6f, 0, 1})}));
  pages.push_back(make_page(3, kPage, Background::Lined,
                            {rect_stroke(4, 5, 30, 30, 55, {0.5f, 0, 0.5f, 1}), rect_stroke(5, 60, 5, 95, 20, {0, 0, 0, 1})}));
  return pages;
}

GLuint first_buffer(const StrokeMeshSet& set) { return set.meshes.empty() ? 0 : set.meshes[0].buffer.name.get(); }

const NeighbourPage* neighbour_of(const Canvas& canvas, uint64_t page_id) {
  for (const NeighbourPage& n : canvas.neighbours) {
    if (n.key.page_id == page_id) return &n;
  }
  return nullptr;
}

bool all_released(const Page& page) {
  return std::all_of(page.strokes.begin(), page.strokes.end(), [](const Stroke& s) { return s.vertices_released; });
}

class PageHandoverTest : public CanvasTest {
 protected:
  void SetUp() override {
    CanvasTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    resize(120, 240);
  }

  // The page at `current` shown as a frame does: synced, with (continuous) the pages before and
  // after it drawn around it at their places in the stack, and the geometry budget applied.
  void show(PageList& pages, size_t current, bool continuous) {
    canvas->sync_renderer_page(pages[current]);
    look_at(1.0f, {10, 80});
    std::vector<std::pair<Vec2, const Page*>> neighbours;
    if (continuous) {
      for (const size_t i : {current - 1, current + 1}) {
        if (i >= pages.size()) continue;
        rebuild_page_geometry(*canvas, pages[i]);
        const float dy = (static_cast<float>(i) - static_cast<float>(current)) * (kPage[1] + kGap);
        neighbours.emplace_back(Vec2{0, dy}, &pages[i]);
      }
    }
    prepare_neighbour_pages(*canvas, neighbours);
    keep_page_geometry_in_budget(*canvas, pages, current);
  }

  // The paged layout's idle work: the pages after and before the current one drawn ahead.
  void draw_ahead(PageList& pages, size_t current) {
    std::vector<const Page*> next;
    for (const size_t i : {current + 1, current - 1}) {
      if (i >= pages.size()) continue;
      rebuild_page_geometry(*canvas, pages[i]);
      next.push_back(&pages[i]);
    }
    Instant clock = system_monotonic_clock().now();
    while (draw_pages_ahead(*canvas, next, clock)) clock += kStillBeforeAhead;
  }

  // The continuous layout's idle work: the pages a turn brings into the window get their buffers.
  void upload_ahead(PageList& pages, std::initializer_list<size_t> which) {
    std::vector<const Page*> next;
    for (const size_t i : which) {
      rebuild_page_geometry(*canvas, pages[i]);
      next.push_back(&pages[i]);
    }
    Instant clock = system_monotonic_clock().now();
    while (upload_pages_ahead(*canvas, next, clock)) clock += kStillBeforeAhead;
  }

  // What a canvas that never held these pages shows with `current` current: everything the
  // canvas holds is let go, and every buffer is written from the pages' own vertices.
  Image fresh(PageList pages, size_t current, bool continuous) {
    show_other_notebook(*canvas);
    show(pages, current, continuous);
    Image img = sharp_frame();
    show_other_notebook(*canvas);
    return img;
  }
};

TEST_P(PageHandoverTest, ContinuousTurnsDrawWhatAFreshUploadDraws) {
  const Image want0 = fresh(three_pages(), 0, true);
  const Image want1 = fresh(three_pages(), 1, true);
  const Image want2 = fresh(three_pages(), 2, true);
  ASSERT_NE(want0.rgba, want1.rgba);

  PageList pages = three_pages();
  show(pages, 0, true);
  EXPECT_EQ(sharp_frame().rgba, want0.rgba);
  const GLuint current_buffer = first_buffer(canvas->stroke_meshes);
  const NeighbourPage* next = neighbour_of(*canvas, 2);
  ASSERT_NE(next, nullptr);
  const GLuint next_buffer = first_buffer(next->stroke_meshes);

  // PageDown: the neighbour's buffers become the current page's, the page left keeps its own
  // as a neighbour with its strokes held there.
  show(pages, 1, true);
  EXPECT_EQ(first_buffer(canvas->stroke_meshes), next_buffer);
  const NeighbourPage* left = neighbour_of(*canvas, 1);
  ASSERT_NE(left, nullptr);
  EXPECT_EQ(first_buffer(left->stroke_meshes), current_buffer);
  EXPECT_EQ(left->held.strokes.size(), 2u);
  EXPECT_TRUE(all_released(pages[0]));
  EXPECT_TRUE(canvas->parked.empty());
  EXPECT_EQ(sharp_frame().rgba, want1.rgba);

  // PageUp: the page handed back to the neighbours is current again from the same buffers.
  show(pages, 0, true);
  EXPECT_EQ(first_buffer(canvas->stroke_meshes), current_buffer);
  EXPECT_EQ(sharp_frame().rgba, want0.rgba);

  // Two pages on: the first page is no longer drawn, and its strokes get their vertices back
  // from the buffers they were held in.
  show(pages, 1, true);
  show(pages, 2, true);
  EXPECT_EQ(sharp_frame().rgba, want2.rgba);
  EXPECT_EQ(neighbour_of(*canvas, 1), nullptr);
  const PageList original = three_pages();
  for (size_t k = 0; k < pages[0].strokes.size(); ++k) {
    EXPECT_FALSE(pages[0].strokes[k].vertices_released);
    EXPECT_EQ(pages[0].strokes[k].vertices, original[0].strokes[k].vertices);
  }
  show(pages, 1, true);
  EXPECT_EQ(sharp_frame().rgba, want1.rgba);
}

TEST_P(PageHandoverTest, PagedTurnsTakeThePagesDrawnAheadAndDrawWhatAFreshUploadDraws) {
  const Image want0 = fresh(three_pages(), 0, false);
  const Image want1 = fresh(three_pages(), 1, false);
  const Image want2 = fresh(three_pages(), 2, false);

  PageList pages = three_pages();
  show(pages, 0, false);
  EXPECT_EQ(sharp_frame().rgba, want0.rgba);
  for (size_t to : {1u, 2u, 1u, 0u}) {
    const size_t from = canvas->shown_page->page_id - 1;
    draw_ahead(pages, from);
    const auto ahead = std::find_if(canvas->page_pictures.begin(), canvas->page_pictures.end(),
                                    [&](const PagePicture& p) { return p.page.page_id == pages[to].id; });
    ASSERT_NE(ahead, canvas->page_pictures.end()) << "page " << to;
    ASSERT_TRUE(ahead->record.has_value());
    const GLuint drawn_from = first_buffer(ahead->record->stroke_meshes);
    show(pages, to, false);
    EXPECT_EQ(first_buffer(canvas->stroke_meshes), drawn_from) << "page " << to;
    const Image& want = to == 0 ? want0 : to == 1 ? want1 : want2;
    // The first frame shows the picture drawn ahead; the next draws the buffers handed over.
    EXPECT_EQ(frame().rgba, want.rgba) << "page " << to;
    canvas->gpu.ink_cache->holds.reset();
    EXPECT_EQ(sharp_frame().rgba, want.rgba) << "page " << to;
  }
}

// In the continuous layout a page a turn brings into the window gets its buffers while the view
// stands still: the turn takes them and draws what a fresh upload draws; a page changed since
// its buffers were written is written again.
TEST_P(PageHandoverTest, ContinuousTurnsTakeThePagesUploadedAhead) {
  const Image want2 = fresh(three_pages(), 2, true);
  PageList changed = three_pages();
  add_stroke(changed[0], rect_stroke(9, 30, 35, 70, 55, {0.8f, 0.4f, 0, 1}));
  const Image want_changed = fresh(changed, 0, true);

  PageList pages = three_pages();
  show(pages, 0, true);
  (void)sharp_frame();
  upload_ahead(pages, {2});
  ASSERT_EQ(canvas->uploaded_ahead.size(), 1u);
  const GLuint uploaded = first_buffer(canvas->uploaded_ahead[0].stroke_meshes);
  show(pages, 2, true);
  EXPECT_EQ(first_buffer(canvas->stroke_meshes), uploaded);
  EXPECT_TRUE(canvas->uploaded_ahead.empty());
  EXPECT_EQ(sharp_frame().rgba, want2.rgba);

  upload_ahead(pages, {0});
  ASSERT_EQ(canvas->uploaded_ahead.size(), 1u);
  add_stroke(pages[0], rect_stroke(9, 30, 35, 70, 55, {0.8f, 0.4f, 0, 1}));
  show(pages, 0, true);
  EXPECT_EQ(sharp_frame().rgba, want_changed.rgba);
  canvas->gpu.ink_cache->holds.reset();
  EXPECT_EQ(sharp_frame().rgba, want_changed.rgba);
}

// The buffers a neighbour page was drawn from are of its exact size: the first stroke added
// after the turn goes into a buffer of its own, and the page shows as one uploaded whole.
TEST_P(PageHandoverTest, AStrokeAddedToAHandedPageShows) {
  PageList with_stroke = three_pages();
  add_stroke(with_stroke[1], rect_stroke(9, 30, 35, 70, 55, {0.8f, 0.4f, 0, 1}));
  const Image want = fresh(with_stroke, 1, true);

  PageList pages = three_pages();
  show(pages, 0, true);
  (void)sharp_frame();
  show(pages, 1, true);
  (void)sharp_frame();
  const GLuint handed = first_buffer(canvas->stroke_meshes);
  add_stroke(pages[1], rect_stroke(9, 30, 35, 70, 55, {0.8f, 0.4f, 0, 1}));
  canvas->sync_renderer_page(pages[1]);
  EXPECT_EQ(first_buffer(canvas->stroke_meshes), handed);
  EXPECT_EQ(canvas->stroke_meshes.used, 2u);
  EXPECT_EQ(sharp_frame().rgba, want.rgba);
  canvas->gpu.ink_cache->holds.reset();
  EXPECT_EQ(sharp_frame().rgba, want.rgba);

  std::vector<Vertex> held;
  ASSERT_TRUE(read_back_strokes(canvas->stroke_meshes, held));
  std::vector<Vertex> all;
  for (const Stroke& s : with_stroke[1].strokes) {
    for (const Vertex& v : s.vertices) all.push_back(as_held_in_ink_buffer(v));
  }
  EXPECT_EQ(held, all);
}

INSTANTIATE_TEST_SUITE_P(SampleCounts, PageHandoverTest, ::testing::Values(1u), sample_name);

}  // namespace
}  // namespace tavrin::gpu::testing
