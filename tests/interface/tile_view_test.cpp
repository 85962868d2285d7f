// The tile view worked out without the toolkit: the listed pages, the common tile height, the
// thumbnail's page rectangle, the thinning of ink, dots, text bars, the PDF page's state, the
// colours on dark paper, and the person badges.
#include "interface/tile_view.h"

#include <gtest/gtest.h>

#include "support/model_fakes.h"

namespace tavrin {
namespace {

constexpr float kA4TileHeight = 18.0f + 66.0f * 297.0f / 210.0f;

Page page_of_size(uint64_t id, float w, float h) {
  Page p;
  p.id = id;
  p.size = {w, h};
  p.loaded = true;
  return p;
}

Document doc_of(std::vector<Page> pages) { return Document::from_pages(std::move(pages), 0, 1, 1); }

// A stroke of `n` points along a line.
Stroke line_stroke(uint64_t id, size_t n, float y = 500.0f) {
  std::vector<Vec2> pts;
  for (size_t i = 0; i < n; ++i) pts.push_back({100.0f + static_cast<float>(i), y});
  return test::ink(id, pts);
}

Stroke box_stroke(uint64_t id, Vec2 origin, float w, float h) {
  Stroke s = test::ink(id, {origin, {origin.x + w, origin.y}, {origin.x + w, origin.y + h}, {origin.x, origin.y + h}});
  s.width = 0.0f;
  return s;
}

ThumbnailShapes shapes_of(const Page& page, float tile_h = kA4TileHeight, const ThumbnailLook& look = {},
                          const PdfThumbnailMap& pdf = {}) {
  ThumbnailShapes out;
  thumbnail_shapes(page, TilePoint{10.0f, 20.0f}, tile_h, look, test::FakeTextLayouter{}, pdf, out);
  return out;
}

TEST(TileView, EntriesAreAllPagesOrTheBookmarkedOnes) {
  std::vector<Page> pages;
  for (uint64_t id = 1; id <= 5; ++id) pages.push_back(page_of_size(id, 2100, 2970));
  pages[1].bookmarked = true;
  pages[4].bookmarked = true;
  const Document doc = doc_of(std::move(pages));
  EXPECT_EQ(tile_entries(doc, false), (std::vector<size_t>{0, 1, 2, 3, 4}));
  EXPECT_EQ(tile_entries(doc, true), (std::vector<size_t>{1, 4}));
  EXPECT_TRUE(tile_entries(doc_of({page_of_size(1, 2100, 2970)}), true).empty());
}

TEST(TileView, TileHeightFollowsTheTallestPageWithinLimits) {
  struct Case {
    std::vector<std::array<float, 2>> sizes;
    float height;
  };
  const Case cases[] = {
      {{{2100, 2970}}, kA4TileHeight},
      {{{2100, 2970}, {1000, 3000}}, 18.0f + 66.0f * 2.0f},  // ratio 3 held to 2
      {{{3000, 100}}, 18.0f + 66.0f * 0.3f},                  // a strip held to 0.3
      {{{0, 500}}, 18.0f + 66.0f * 2.0f},                     // width counts as at least 1
  };
  for (const Case& c : cases) {
    std::vector<Page> pages;
    for (const auto& s : c.sizes) pages.push_back(page_of_size(pages.size() + 1, s[0], s[1]));
    EXPECT_NEAR(tile_height(doc_of(std::move(pages))), c.height, 1e-3) << c.sizes.size();
  }
}

TEST(TileView, PageIsFittedCentredAcrossAndAtTheTop) {
  // In tiles of ratio 2 an A4 page fills the width; a 1000 x 3000 page the height.
  const float tile_h = 18.0f + 66.0f * 2.0f;
  const ThumbnailShapes a4 = shapes_of(page_of_size(1, 2100, 2970), tile_h);
  EXPECT_FLOAT_EQ(a4.page_min.x, 10.0f);
  EXPECT_FLOAT_EQ(a4.page_min.y, 20.0f);
  EXPECT_NEAR(a4.page_max.x, 76.0f, 1e-4);
  EXPECT_NEAR(a4.page_max.y, 20.0f + 2970.0f * 66.0f / 2100.0f, 1e-3);
  const ThumbnailShapes tall = shapes_of(page_of_size(2, 1000, 3000), tile_h);
  EXPECT_NEAR(tall.page_min.x, 10.0f + (66.0f - 44.0f) / 2.0f, 1e-4);
  EXPECT_NEAR(tall.page_max.y, 20.0f + 132.0f, 1e-3);
}

TEST(TileView, InkIsThinnedWithOneStepForThePage) {
  // 1500 points together keep all of them; 1501 keep every second point and each last one.
  Page page = page_of_size(1, 2100, 2970);
  page.strokes.push_back(line_stroke(1, 1000));
  page.strokes.push_back(line_stroke(2, 500, 900));
  ThumbnailShapes all = shapes_of(page);
  ASSERT_EQ(all.ink.size(), 2u);
  EXPECT_EQ(all.ink[0].count, 1000u);
  EXPECT_EQ(all.ink[1].count, 500u);

  page.strokes.push_back(line_stroke(3, 1, 1200));
  ThumbnailShapes thinned = shapes_of(page);
  ASSERT_EQ(thinned.ink.size(), 3u);
  EXPECT_EQ(thinned.ink[0].count, 501u);  // 0, 2, ..., 998 and 999
  EXPECT_EQ(thinned.ink[1].count, 251u);  // 0, 2, ..., 498 and 499
  EXPECT_EQ(thinned.ink[2].count, 1u);
  const ThumbnailInk& first = thinned.ink[0];
  const float s = 66.0f / 2100.0f;
  EXPECT_NEAR(thinned.points[first.first + 1].x, 10.0f + 102.0f * s, 1e-4);
  EXPECT_NEAR(thinned.points[first.first + first.count - 1].x, 10.0f + 1099.0f * s, 1e-4);

  // Pictures and text boxes count towards the step, and are not drawn as ink.
  Page mixed = page_of_size(2, 2100, 2970);
  mixed.strokes.push_back(line_stroke(1, 1497));
  Stroke picture = box_stroke(2, {100, 100}, 300, 200);
  picture.image = "a.png";
  mixed.strokes.push_back(picture);
  ThumbnailShapes with_picture = shapes_of(mixed);
  ASSERT_EQ(with_picture.ink.size(), 1u);
  EXPECT_EQ(with_picture.ink[0].count, 749u);  // 1501 points in all
  EXPECT_EQ(with_picture.pictures.size(), 1u);
}

TEST(TileView, WidthsAreHeldAndAHighlighterIsFainter) {
  Page page = page_of_size(1, 2100, 2970);
  Stroke dot = line_stroke(1, 1);
  dot.width = 1.0f;  // far below the thinnest line
  Stroke wide = line_stroke(2, 3);
  wide.width = 1000.0f;
  Stroke marker = line_stroke(3, 3);
  marker.tool = StrokeTool::Highlighter;
  marker.color = {1.0f, 1.0f, 0.0f, 1.0f};
  page.strokes = {dot, wide, marker};
  const ThumbnailShapes t = shapes_of(page);
  ASSERT_EQ(t.ink.size(), 3u);
  EXPECT_EQ(t.ink[0].count, 1u);
  EXPECT_FLOAT_EQ(t.ink[0].width, 0.6f);
  EXPECT_FLOAT_EQ(t.ink[1].width, 4.0f);
  EXPECT_EQ(t.ink[2].colour, (Rgba8{115, 115, 0, 115}));  // 255 × 0.45, rounded
}

TEST(TileView, TextBoxLinesBecomeBars) {
  Page page = page_of_size(1, 2100, 2970);
  Stroke text = box_stroke(1, {100, 100}, 40, 50);
  text.text = TextBox{"abc", 40.0f, FontFamily::Sans, 0.0f};
  Stroke empty = box_stroke(2, {500, 500}, 40, 50);
  empty.text = TextBox{"\n", 40.0f, FontFamily::Sans, 0.0f};
  page.strokes = {text, empty};
  const ThumbnailShapes t = shapes_of(page);
  ASSERT_EQ(t.bars.size(), 1u);  // the empty lines give none
  EXPECT_TRUE(t.ink.empty());
  const float s = 66.0f / 2100.0f;
  // Reference width max(30, 0, 40) = 40 over the box's 40 units; the bar a quarter size above
  // the baseline (40 − 10), as long as the line (30).
  EXPECT_NEAR(t.bars[0].from.x, 10.0f + 100.0f * s, 1e-4);
  EXPECT_NEAR(t.bars[0].from.y, 20.0f + 130.0f * s, 1e-4);
  EXPECT_NEAR(t.bars[0].to.x, 10.0f + 130.0f * s, 1e-4);
  EXPECT_FLOAT_EQ(t.bars[0].thickness, 0.6f);
  EXPECT_EQ(t.bars[0].colour, (Rgba8{0, 0, 0, 179}));  // opaque black faded by 0.7
}

TEST(TileView, PdfPageShowsWhatThePreviewMapHolds) {
  Page page = page_of_size(1, 2100, 2970);
  const std::string asset = std::string(64, 'a') + ".pdf";
  page.pdf_background = PdfBackground{asset, 3, 612.0f, 792.0f};
  const std::string key = asset + "#3";
  struct Case {
    PdfThumbnailMap map;
    PdfThumbnailState state;
  };
  const Case cases[] = {
      {{}, PdfThumbnailState::Missing},
      {{{key, std::nullopt}}, PdfThumbnailState::Failed},
      {{{key, UiTextureId{42}}}, PdfThumbnailState::Ready},
      {{{asset + "#4", UiTextureId{42}}}, PdfThumbnailState::Missing},
  };
  for (const Case& c : cases) {
    const ThumbnailShapes t = shapes_of(page, kA4TileHeight, {}, c.map);
    ASSERT_TRUE(t.pdf);
    EXPECT_EQ(t.pdf->state, c.state);
  }
  const ThumbnailShapes ready = shapes_of(page, kA4TileHeight, {}, cases[2].map);
  EXPECT_EQ(ready.pdf->texture, 42u);
  // A letter page on A4: the whole width, its own height, at the top.
  const float s = 66.0f / 2100.0f;
  const float s2 = 2100.0f / 612.0f;
  EXPECT_NEAR(ready.pdf->corners[0].x, 10.0f, 1e-4);
  EXPECT_NEAR(ready.pdf->corners[2].x, 76.0f, 1e-3);
  EXPECT_NEAR(ready.pdf->corners[2].y, 20.0f + 792.0f * s2 * s, 1e-3);
  EXPECT_FALSE(shapes_of(page_of_size(2, 2100, 2970)).pdf);
}

TEST(TileView, InkIsLiftedOnDarkPaperOnly) {
  struct Case {
    Rgba colour;
    ThumbnailLook look;
    Rgba shown;
  };
  const Case cases[] = {
      {{0, 0, 0, 1}, {4, true}, {1, 1, 1, 1}},           // black on black becomes white
      {{0, 0, 0, 0.5f}, {3, true}, {1, 1, 1, 0.5f}},     // alpha unchanged
      {{1, 0, 0, 1}, {4, true}, {1, 0, 0, 1}},           // max + min = 1: left alone
      {{0.2f, 0.2f, 0.2f, 1}, {3, true}, {0.8f, 0.8f, 0.8f, 1}},
      {{0, 0, 0, 1}, {4, false}, {0, 0, 0, 1}},          // lift off
      {{0, 0, 0, 1}, {1, true}, {0, 0, 0, 1}},           // cream is light paper
  };
  for (const Case& c : cases) {
    const Rgba got = ink_for_paper(c.colour, c.look);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], c.shown[i], 1e-6) << i;
  }
}

TEST(TileView, PaperColoursAsShown) {
  const Rgba8 expected[] = {rgb8(255, 255, 255), rgb8(251, 245, 230), rgb8(252, 232, 239), rgb8(43, 43, 46),
                            rgb8(0, 0, 0)};
  for (uint8_t i = 0; i < 5; ++i) EXPECT_EQ(thumbnail_paper(i), expected[i]) << int(i);
}

TEST(TileView, BadgeInitialsAndColours) {
  struct Case {
    std::string name;
    std::string initial;
  };
  const Case cases[] = {
      {"anna", "A"}, {"élise", "É"}, {"ßigrid", "SS"}, {"Zoë", "Z"}, {"", ""}, {"ǆemal", "Ǆ"}, {"7up", "7"},
  };
  for (const Case& c : cases) EXPECT_EQ(badge_initial(c.name), c.initial) << c.name;
  // The first byte of the names' SHA-256, mod 6, picks the colour.
  EXPECT_EQ(badge_colour("Anna"), rgb8(22, 160, 133));   // 5
  EXPECT_EQ(badge_colour("Dieter"), rgb8(46, 134, 222));  // 1
  EXPECT_EQ(badge_colour("Clara"), rgb8(155, 89, 182));   // 3
}

TEST(TileView, ContentsRowsNumberIndentAndMark) {
  struct Case {
    size_t index;
    uint8_t level;
    bool bookmarked;
    std::optional<std::string> title;
    std::string text;
  };
  const Case cases[] = {
      {11, 1, true, "Integrale", " 12     ★ Integrale"},
      {0, 0, false, std::nullopt, "  1   –"},
      {0, 9, false, "Tief", "  1           Tief"},  // indented like level 4
      {1233, 0, true, std::nullopt, "1234   ★ –"},
  };
  for (const Case& c : cases) {
    Page p = page_of_size(1, 2100, 2970);
    p.outline_level = c.level;
    p.bookmarked = c.bookmarked;
    p.title = c.title;
    EXPECT_EQ(contents_row_text(p, c.index), c.text) << c.index;
  }
}

}  // namespace
}  // namespace tavrin
