/*
 * Follows a page's vertices through building, release and rebuilding. rebuild_geometry_cache fills
 * in missing vertices, sets ranges and vertex_count, clears the dirty and released flags and
 * raises revision by one; on a clean page it does nothing. release_page_geometry drops the
 * vertices of a loaded, clean page, also those of strokes held in its history, and marks the
 * strokes that lost some, so that a later rebuild makes them again. A page freshly loaded from the
 * same record serves as the measure.
 */
#include "model/page.h"

#include <gtest/gtest.h>

#include "model/record_build.h"
#include "model/page_strokes.h"
#include "model/undo.h"
#include "support/model_fakes.h"

namespace tavrin {
namespace {

using test::FakeTextLayouter;
using test::ink;

std::vector<Vertex> gathered(const Page& page) {
  std::vector<Vertex> out;
  gather_page_vertices(page, out);
  return out;
}

TEST(GeometryCache, RebuildsOnlyWhenDirty) {
  Page page;
  // The middle stroke has no points and adds no vertices; the expected total is 2 + 0 + 1 = 3.
  page.strokes = {ink(1, {{0, 0}, {1, 0}}), Stroke::create(2, {}, {}, {0, 0, 0, 1}), ink(3, {{5, 5}})};
  rebuild_geometry_cache(page);  // clean: nothing happens
  EXPECT_EQ(page.vertex_count, 0u);
  EXPECT_TRUE(page.ranges.empty());
  EXPECT_EQ(page.revision, 0u);

  page.geometry_dirty = true;
  rebuild_geometry_cache(page);
  EXPECT_FALSE(page.geometry_dirty);
  EXPECT_EQ(page.revision, 1u);
  EXPECT_EQ(page.vertex_count, 3u);
  const std::vector<Vertex> all = gathered(page);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[2].pos, (std::array<float, 2>{5, 5}));
  // Ranges are half-open and run parallel to the strokes, so the empty stroke keeps its entry {2,
  // 2}.
  EXPECT_EQ(page.ranges, (std::vector<std::array<uint32_t, 2>>{{0, 2}, {2, 2}, {2, 3}}));

  page.strokes.pop_back();
  page.geometry_dirty = true;
  rebuild_geometry_cache(page);
  EXPECT_EQ(page.vertex_count, 2u);
  EXPECT_EQ(page.ranges.size(), 2u);
  EXPECT_EQ(page.revision, 2u);
}

// Every run of the page's vertex list, cut anywhere (inside strokes, across an empty one, at the
// ends), comes out of the strokes as gathering the whole list gives it.
TEST(GeometryCache, AnyRunOfTheVertexListIsCopiedFromTheStrokes) {
  Page page;
  // The strokes take 3, 0, 2 and 4 vertices, giving the ranges 0..3, 3..3, 3..5 and 5..9.
  page.strokes = {ink(1, {{0, 0}, {1, 0}, {2, 0}}), Stroke::create(2, {}, {}, {0, 0, 0, 1}),
                  ink(3, {{5, 5}, {6, 5}}), ink(4, {{9, 9}, {8, 9}, {7, 9}, {6, 9}})};
  page.geometry_dirty = true;
  rebuild_geometry_cache(page);
  const std::vector<Vertex> all = gathered(page);
  ASSERT_EQ(all.size(), 9u);
  for (uint32_t first = 0; first <= all.size(); ++first) {
    for (uint32_t end = first; end <= all.size(); ++end) {
      // Filled with -1 so that a slot the copy fails to write shows up.
      std::vector<Vertex> run(end - first, Vertex{{-1, -1}, {}});
      copy_page_vertices(page, first, end, run.data());
      EXPECT_EQ(run, std::vector<Vertex>(all.begin() + first, all.begin() + end)) << first << ".." << end;
    }
  }
  // A stroke short of its range leaves zeros, never another stroke's vertices.
  page.strokes[2].vertices.pop_back();
  std::vector<Vertex> run(all.size());
  copy_page_vertices(page, 0, 9, run.data());
  // The stroke at index 2 owns slots 3 and 4. With its last vertex gone slot 4 is zero, and slot 5
  // still belongs to the next stroke, because the ranges decide the places.
  EXPECT_EQ(run[4], Vertex{});
  EXPECT_EQ(run[5], all[5]);
}

SampleData sample(float x, float y) { return SampleData{x, y, 0.6f, 0.01 * x}; }

// A stored page with one stroke of each kind that loads differently.
PageData varied_record() {
  using Look = void (*)(StrokeData&);
  // Each look changes the common record of four samples in its own way, so that ink, shapes, text
  // and pictures all pass through release and rebuild.
  const Look looks[] = {
      [](StrokeData& d) { d.width = 4; },
      [](StrokeData& d) { d.width = 0, d.line_style = LineStyle::Dashed; },
      [](StrokeData& d) { d.color = {1, 1, 0, 0.4f}, d.width = 12, d.finalized = false; },
      [](StrokeData& d) { d.shape = LineShape{{0, 0}, {200, 100}}, d.width = 0; },
      [](StrokeData& d) {
        d.shape = RectangleShape{{Vec2{0, 0}, Vec2{90, 0}, Vec2{90, 60}, Vec2{0, 60}}};
        d.fill_color = Rgba{1, 0, 0, 1};
      },
      [](StrokeData& d) { d.text = TextBox{"Notiz", 20, FontFamily::Sans, 0}, d.typeset = true; },
      [](StrokeData& d) { d.image = std::string(64, 'a') + ".png"; },
      [](StrokeData& d) { d.samples.resize(2), d.text = TextBox{"kurz", 20, FontFamily::Sans, 0}; },
  };
  PageData r;
  r.id = 4;
  for (const Look look : looks) {
    StrokeData d;
    // Ids run from 1 in list order, so a test can find a stroke's counterpart at index id - 1.
    d.id = r.strokes.size() + 1;
    d.color = {0.1f, 0.1f, 0.2f, 1};
    d.samples = {sample(10, 10), sample(40, 30), sample(80, 20), sample(120, 60)};
    look(d);
    r.strokes.push_back(std::move(d));
  }
  return r;
}

TEST(ReleasedGeometry, RebuildsExactlyWhatLoadingGives) {
  const FakeTextLayouter text;
  const Page fresh = page_from_record(varied_record(), text);
  Page page = page_from_record(varied_record(), text);
  ASSERT_GT(page.vertex_count, 0u);

  ASSERT_TRUE(release_page_geometry(page));
  EXPECT_TRUE(page.geometry_released);
  EXPECT_FALSE(page.geometry_dirty);  // saving reads this flag; release leaves it alone
  EXPECT_EQ(page.vertex_count, 0u);
  EXPECT_EQ(page_geometry_bytes(page), 0u);
  EXPECT_TRUE(page.ranges.empty());
  // Releasing leaves the revision alone; the rebuild below raises it.
  EXPECT_EQ(page.revision, fresh.revision);
  for (const Stroke& s : page.strokes) {
    EXPECT_TRUE(s.vertices.empty()) << s.id;
    // The mark is set just on strokes that had vertices to lose; a typeset text box has none and
    // stays unmarked.
    EXPECT_EQ(s.vertices_released, !fresh.strokes[s.id - 1].vertices.empty()) << s.id;
  }

  rebuild_geometry_cache(page);
  EXPECT_EQ(page.strokes, fresh.strokes);
  EXPECT_EQ(page.ranges, fresh.ranges);
  EXPECT_EQ(page.vertex_count, fresh.vertex_count);
  EXPECT_EQ(page_geometry_bytes(page), fresh.vertex_count * sizeof(Vertex));
  EXPECT_FALSE(page.geometry_released);
  EXPECT_EQ(page.revision, fresh.revision + 1);  // the canvas's copies are stale
}

TEST(ReleasedGeometry, StrokesChangedDirectlyComeBackAsReopeningShowsThem) {
  const FakeTextLayouter text;
  Page page = page_from_record(varied_record(), text);
  for (Stroke& s : page.strokes) {
    translate_stroke(s, 30, -5);
    for (Vertex& v : s.vertices) v.color = {1, 0, 0, 1};  // a recolour that the stroke's record misses
  }
  ASSERT_TRUE(release_page_geometry(page));
  rebuild_geometry_cache(page);
  for (const Stroke& s : page.strokes) {
    // The measure is each stroke saved to a record and built again, so a colour written to the
    // vertices alone does not survive.
    EXPECT_EQ(s.vertices, build_stroke(stroke_to_record(s), text).vertices) << s.id;
    EXPECT_EQ(s.vertices, stroke_render_vertices(s)) << s.id;
  }
}

TEST(ReleasedGeometry, OnlyABuiltCleanLoadedPageIsReleased) {
  const FakeTextLayouter text;
  struct Case {
    const char* name;
    void (*prepare)(Page&);
  };
  const Case cases[] = {
      {"not loaded", [](Page& p) { p.loaded = false; }},
      {"strokes changed since the build", [](Page& p) { p.geometry_dirty = true; }},
      {"released already", [](Page& p) { (void)release_page_geometry(p); }},
  };
  for (const Case& c : cases) {
    Page page = page_from_record(varied_record(), text);
    c.prepare(page);
    // Copied after prepare, so the comparison shows just what the refused release did.
    const Page before = page;
    EXPECT_FALSE(release_page_geometry(page)) << c.name;
    EXPECT_EQ(page.strokes, before.strokes) << c.name;
    EXPECT_EQ(page.vertex_count, before.vertex_count) << c.name;
    EXPECT_EQ(page.geometry_dirty, before.geometry_dirty) << c.name;
  }
}

TEST(ReleasedGeometry, HistoryStrokesComeBackWithTheirVertices) {
  const FakeTextLayouter text;
  const Page fresh = page_from_record(varied_record(), text);
  Document doc;
  doc.pages = {page_from_record(varied_record(), text)};
  Page& page = doc.pages[0];
  // Strokes 1 and 4 are copied with their vertices, before the removal shifts the indices.
  std::vector<Stroke> removed = {page.strokes[0], page.strokes[3]};
  remove_matching_strokes(page.strokes, removed);
  page.history.push(HistoryEntry::StrokesRemoved{removed});
  // Release refuses a dirty page, so the removal is marked and the cache rebuilt first.
  page.geometry_dirty = true;
  rebuild_geometry_cache(page);

  ASSERT_TRUE(release_page_geometry(page));
  const auto* entry = page.history.undo.back().get_if<HistoryEntry::StrokesRemoved>();
  ASSERT_NE(entry, nullptr);
  // The strokes held by the undo entry are released along with the page's own.
  for (const Stroke& s : entry->strokes) EXPECT_TRUE(s.vertices.empty() && s.vertices_released);

  ASSERT_TRUE(undo(doc).has_value());  // the removed strokes come back on top
  rebuild_geometry_cache(page);
  ASSERT_GE(page.strokes.size(), 2u);
  // The two come back at the end of the list in their old order, stroke 1 before stroke 4.
  EXPECT_EQ(page.strokes[page.strokes.size() - 2], fresh.strokes[0]);
  EXPECT_EQ(page.strokes.back(), fresh.strokes[3]);
  EXPECT_EQ(page.vertex_count, gathered(page).size());
}

}  // namespace
}  // namespace tavrin
