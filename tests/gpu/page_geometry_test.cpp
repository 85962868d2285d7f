// Pages far from the view give their render vertices back and rebuild them when they are drawn
// again, so that paging through a big notebook keeps the heap bounded.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "model/record_build.h"

#include "gpu/canvas_fixture.h"
#include "render/turn_pages.h"
#include "support/big_notebook.h"
#include "support/headless_pager.h"
#include "support/temp_dir.h"

namespace tavrin::gpu::testing {
namespace {

// The first n stroke vertices of an ink buffer, after its pad.
std::vector<Vertex> read_vertices(const Buffer& b, size_t n) {
  std::vector<Vertex> out(n);
  EXPECT_TRUE(read_ink_vertices(b, 0, out));
  return out;
}

std::vector<Vertex> gathered(const Page& page) {
  std::vector<Vertex> out;
  gather_page_vertices(page, out);
  return out;
}

// The page's vertices as loading makes them from its strokes' records.
std::vector<Vertex> made(const Page& page) {
  std::vector<Vertex> out;
  for (const Stroke& s : page.strokes) {
    const std::vector<Vertex> v = stroke_render_vertices(s);
    out.insert(out.end(), v.begin(), v.end());
  }
  return out;
}

class PageGeometry : public CanvasTest {
 protected:
  // Pages as loading builds them (five unless told), each with two short ink strokes: page i
  // has ids 10 i + 1 and 10 i + 2.
  PageList built_pages(uint64_t count = 5) {
    PageList pages;
    for (uint64_t i = 0; i < count; ++i) {
      const float x = 10.0f * static_cast<float>(i);
      PageData r;
      r.id = i + 1;
      r.background = Background::Grid5mm;
      for (uint64_t k = 1; k <= 2; ++k) {
        StrokeData d;
        d.id = 10 * i + k;
        d.color = {0, 0, static_cast<float>(k - 1), 1};
        d.samples = {{x, 0, 0.5f, 0}, {x + 50, 40, 0.7f, 0.01}, {x + 20, 90, 0.6f, 0.02}};
        r.strokes.push_back(d);
      }
      pages.push_back(page_from_record(r, text));
    }
    return pages;
  }

  test::NoTextLayout text;

  // Page 2 (index 1) current with pages 1 and 3 drawn around it.
  void draw_around_second(PageList& pages) {
    canvas->sync_renderer_page(pages[1]);
    rebuild_geometry_cache(pages[0]);
    rebuild_geometry_cache(pages[2]);
    std::vector<std::pair<Vec2, const Page*>> req = {{Vec2{0, -2970}, &pages[0]}, {Vec2{0, 2970}, &pages[2]}};
    prepare_neighbour_pages(*canvas, req);
  }
};

TEST_P(PageGeometry, DrawnPagesKeepTheirGeometryAndTheOthersGiveItBack) {
  PageList pages = built_pages();
  pages[4].geometry_dirty = true;  // changed strokes not built yet
  draw_around_second(pages);
  keep_page_geometry_in_budget(*canvas, pages, 1, 0);
  for (size_t i : {0u, 1u, 2u, 4u}) EXPECT_FALSE(pages[i].geometry_released) << i;
  EXPECT_TRUE(pages[3].geometry_released);
  EXPECT_TRUE(pages[3].strokes[0].vertices.empty());
  EXPECT_TRUE(canvas_shows(*canvas, pages[1]));
  EXPECT_FALSE(pages[4].strokes[0].vertices.empty());
  EXPECT_EQ(canvas->recent_pages.ids, (std::vector<uint64_t>{2, 1, 3}));
}

// A frame weighs the pages it touches and a share of the others in turn: pages far from the
// view that hold vertices without being shown (built ahead, changed by making space) give them
// back within page_count / kPagesSweptPerFrame frames, not all in the first.
TEST_P(PageGeometry, PagesFarFromTheViewGiveTheirGeometryBackWithinTheSweepsRound) {
  PageList pages = built_pages(100);
  draw_around_second(pages);
  const size_t frames = (pages.size() + kPagesSweptPerFrame - 1) / kPagesSweptPerFrame;
  std::vector<size_t> released_after;
  for (size_t f = 0; f < frames; ++f) {
    keep_page_geometry_in_budget(*canvas, pages, 1, 0);
    released_after.push_back(static_cast<size_t>(
        std::count_if(pages.begin(), pages.end(), [](const Page& p) { return p.geometry_released; })));
  }
  // All but the three drawn and those a turn brings into the window under this view.
  std::vector<size_t> kept = {0, 1, 2};
  for (const size_t i : pages_shown_after_turn(canvas->view, page_size_runs_of(pages), 1)) {
    if (std::find(kept.begin(), kept.end(), i) == kept.end()) kept.push_back(i);
  }
  EXPECT_LT(released_after.front(), pages.size() - kept.size());
  EXPECT_EQ(released_after.back(), pages.size() - kept.size());
  for (size_t i : kept) EXPECT_FALSE(pages[i].geometry_released) << i;
}

TEST_P(PageGeometry, ARecentPageStaysWithinTheBudgetAndAnOlderOneGoes) {
  PageList pages = built_pages();
  const uint64_t three_pages =
      page_geometry_bytes(pages[4]) + page_geometry_bytes(pages[1]) + page_geometry_bytes(pages[0]);
  draw_around_second(pages);
  keep_page_geometry_in_budget(*canvas, pages, 1, 0);  // pages 4 and 5 go
  // Now page 5 (index 4) is current alone; 1, 2 and 3 were shown before, page 4 beside it has
  // nothing built.
  rebuild_geometry_cache(pages[4]);
  canvas->sync_renderer_page(pages[4]);
  prepare_neighbour_pages(*canvas, {});
  keep_page_geometry_in_budget(*canvas, pages, 4, three_pages);
  EXPECT_FALSE(pages[4].geometry_released);
  EXPECT_EQ(canvas->recent_pages.ids, (std::vector<uint64_t>{5, 2, 1, 3}));
  EXPECT_FALSE(pages[1].geometry_released);
  EXPECT_FALSE(pages[0].geometry_released);
  EXPECT_TRUE(pages[2].geometry_released);  // the oldest of those shown: no room left
}

// In the paged layout the pages before and after the current one are built and drawn ahead of a
// turn without being drawn: they keep their vertices whatever the budget, so that the turn to
// one does not build it again; the pages further off give theirs back.
TEST_P(PageGeometry, ThePagesBesideTheCurrentOneKeepTheirGeometry) {
  PageList pages = built_pages();
  canvas->sync_renderer_page(pages[2]);
  prepare_neighbour_pages(*canvas, {});
  keep_page_geometry_in_budget(*canvas, pages, 2, 0);
  for (size_t i : {1u, 2u, 3u}) EXPECT_FALSE(pages[i].geometry_released) << i;
  for (size_t i : {0u, 4u}) EXPECT_TRUE(pages[i].geometry_released) << i;
  EXPECT_EQ(canvas->recent_pages.ids, (std::vector<uint64_t>{3}));
}

TEST_P(PageGeometry, AReleasedPageIsDrawnFromRebuiltVerticesAgain) {
  PageList pages = built_pages(6);
  const std::vector<Vertex> before = gathered(pages[3]);
  const uint64_t revision = pages[3].revision;
  draw_around_second(pages);
  keep_page_geometry_in_budget(*canvas, pages, 1, 0);
  ASSERT_TRUE(pages[3].geometry_released);

  // Shown as a neighbour: the frame builds it first, and the record is made from the rebuild.
  rebuild_geometry_cache(pages[3]);
  EXPECT_EQ(pages[3].revision, revision + 1);
  std::vector<std::pair<Vec2, const Page*>> req = {{Vec2{0, 2970}, &pages[3]}};
  prepare_neighbour_pages(*canvas, req);
  ASSERT_EQ(canvas->neighbours.size(), 1u);
  const StrokeMeshSet& set = canvas->neighbours[0].stroke_meshes;
  ASSERT_EQ(set.used, 1u);
  EXPECT_EQ(read_vertices(set.meshes[0].buffer, before.size()), before);

  // As the current page: sync rebuilds it itself, and the canvas no longer claims to show it
  // (page 6: page 5 is one a turn brings into the window under this view, and keeps its own).
  ASSERT_TRUE(pages[5].geometry_released);
  EXPECT_FALSE(canvas_shows(*canvas, pages[5]));
  canvas->sync_renderer_page(pages[5]);
  EXPECT_TRUE(canvas_shows(*canvas, pages[5]));
  EXPECT_EQ(pages[5].vertex_count, made(pages[5]).size());
  EXPECT_EQ(read_vertices(canvas->stroke_meshes.meshes[0].buffer, pages[5].vertex_count), made(pages[5]));
}

// Page ids count from 1 in every notebook: a copied notebook whose third page has one stroke
// moved gives that page the very key the first notebook's page had (same id, revision, counts).
TEST_P(PageGeometry, AnotherNotebooksPageOfTheSameKeyIsDrawnFromItsOwnStrokes) {
  PageList first = built_pages();
  draw_around_second(first);
  PageList second = built_pages();
  translate_stroke(second[2].strokes[0], 300.0f, 0.0f);
  second[2].geometry_dirty = true;
  rebuild_geometry_cache(second[2]);
  second[2].revision = first[2].revision;
  ASSERT_EQ(second[2].vertex_count, first[2].vertex_count);
  ASSERT_NE(gathered(second[2]), gathered(first[2]));

  show_other_notebook(*canvas);
  EXPECT_FALSE(canvas_shows(*canvas, second[1]));
  draw_around_second(second);
  ASSERT_EQ(canvas->neighbours.size(), 2u);
  const StrokeMeshSet& set = canvas->neighbours[1].stroke_meshes;
  ASSERT_EQ(set.used, 1u);
  EXPECT_EQ(read_vertices(set.meshes[0].buffer, second[2].vertex_count), gathered(second[2]));
  EXPECT_TRUE(canvas_shows(*canvas, second[1]));
}

// Heap after visiting 100 pages against 10, paged and continuous. Before pages gave their
// geometry back, every visited page kept about 3 MB here for good.
TEST_P(PageGeometry, PagingThroughANotebookKeepsTheHeapBounded) {
  resize(200, 140);  // room for neighbours in the continuous layout
  test::TempDir tmp;
  const std::filesystem::path dir = tmp / "heft";
  ASSERT_TRUE(test::write_big_notebook(dir, {.pages = 101, .strokes_per_page = 100, .samples_per_stroke = 20}));
  for (const bool continuous : {false, true}) {
    test::NoTextLayout text;
    auto opened = open_notebook(dir, text);
    ASSERT_TRUE(opened) << continuous;
    test::HeadlessPager pager(*canvas, std::move(opened).value(), dir);
    pager.continuous = continuous;
    pager.budget = 16ull << 20;
    uint64_t after_ten = 0;
    for (size_t i = 1; i <= 100; ++i) {
      pager.turn_to(i);
      if (i == 10) after_ten = test::heap_in_use();
    }
    ASSERT_EQ(pager.doc.current, 100u);
    EXPECT_TRUE(pager.doc.pages[99].loaded);
    const uint64_t after_hundred = test::heap_in_use();
    std::printf("[memory] %s: heap %llu MiB after 10 pages, %llu MiB after 100\n", continuous ? "continuous" : "paged",
                static_cast<unsigned long long>(after_ten >> 20), static_cast<unsigned long long>(after_hundred >> 20));
    EXPECT_LE(after_hundred, after_ten + (64ull << 20))
        << (continuous ? "continuous" : "paged") << ": " << (after_hundred >> 20) << " MiB after 100 pages, "
        << (after_ten >> 20) << " MiB after 10";
    if (continuous) {
      EXPECT_FALSE(canvas->neighbours.empty());
    }
  }
}

// A page of 200 strokes of 100 samples (a file of about 1 MiB, ~15 MiB of render vertices in
// the stroke buffers): showing it costs the heap a bounded multiple of that. Drawn into the ink
// cache in one go, llvmpipe kept the bins of all its triangles, ~86 MiB in all.
TEST_P(PageGeometry, AShownBigPageCostsABoundedHeap) {
  test::TempDir tmp;
  const std::filesystem::path dir = tmp / "heft";
  ASSERT_TRUE(test::write_big_notebook(dir, {.pages = 2, .strokes_per_page = 200, .samples_per_stroke = 100}));
  auto opened = open_notebook(dir, text);
  ASSERT_TRUE(opened);
  test::HeadlessPager pager(*canvas, std::move(opened).value(), dir);
  pager.frame();
  const uint64_t before = test::heap_in_use();
  pager.load_page(pager.doc, pager.doc.current);
  pager.frame();
  while (ink_cache_filling(*canvas)) pager.frame();
  const uint64_t after = test::heap_in_use();
  const uint64_t vertex_bytes = pager.doc.current_page().vertex_count * sizeof(Vertex);
  ASSERT_GT(vertex_bytes, 10ull << 20);
  std::printf("[memory] shown page: %llu MiB of heap, %llu MiB of vertices\n",
              static_cast<unsigned long long>((after - before) >> 20),
              static_cast<unsigned long long>(vertex_bytes >> 20));
  EXPECT_LE(after - before, 2 * vertex_bytes + (8ull << 20)) << ((after - before) >> 20) << " MiB";
}

INSTANTIATE_TEST_SUITE_P(SampleCounts, PageGeometry, ::testing::Values(1u), sample_name);

}  // namespace
}  // namespace tavrin::gpu::testing
