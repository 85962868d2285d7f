// The Rnote reader on files the program itself wrote, on hand-made documents for the rules of
// versions, pages, ordering and placement, on the converters of strokes, shapes, texts and
// pictures, and on damaged files that must fail in one line without leaving a folder.
#include "import/rnote.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <variant>

#include "import/import_file.h"
#include "media/image_codec.h"
#include "support/gzip_bytes.h"
#include "support/temp_dir.h"
#include "text/text_layout.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;
using test::gzip_of;
using test::TempDir;

const fs::path kPeers = fs::path(TAVRIN_SHARED_FIXTURES) / "peers" / "rnote";

// Parses a literal of a test. A typo in it is reported with its text, and the null-like default
// value returned keeps the test running. Readers that take a pointer need the result in a named
// variable that outlives the call.
JsonValue json(const std::string& text) {
  Result<JsonValue, JsonError> v = parse_json_value(text);
  EXPECT_TRUE(v.ok()) << text;
  return v.ok() ? std::move(*v) : JsonValue();
}

// A whole Rnote file around its document settings and its slots.
std::string rnote_file(const std::string& document, const std::string& slots, const std::string& chrono = "[]",
                       const std::string& version = "0.9.4") {
  // The arguments are pasted in as raw JSON, which lets a test pass a wrong type such as an object
  // for the slots. Only the version gets its quotes here.
  return R"({"version": ")" + version + R"(", "data": {"engine_snapshot": {"document": )" + document +
         R"(, "stroke_components": )" + slots + R"(, "chrono_components": )" + chrono + "}}}";
}

constexpr const char* kEndless = R"({"format": {"dpi": 96.0}, "layout": "infinite"})";
// The colour is opaque on purpose: a translucent stroke colour would turn the ink into a
// highlighter.
constexpr const char* kStyle = R"({"smooth": {"stroke_width": 2, "stroke_color": {"r": 1, "g": 0, "b": 0, "a": 1}}})";

// A slot with a stroke that has a start and no segments, which is read as a polyline of one point.
// With pressure 1 the dot is as wide as the style says, 2 pixels, so its edge lies 1 pixel from
// its centre; the placement tests count on that.
std::string brush_at(double x, double y) {
  return R"({"value": {"brushstroke": {"style": )" + std::string(kStyle) + R"(, "path": {"start": {"pos": [)" +
         std::to_string(x) + ", " + std::to_string(y) + R"(], "pressure": 1}, "segments": []}}}})";
}

// For documents that are meant to parse. A failure is reported here, and the empty document
// returned then fails the caller's own checks instead of ending the program.
RnoteDocument parsed(const std::string& file) {
  Result<RnoteDocument, std::string> doc = parse_rnote_document(file);
  EXPECT_TRUE(doc.ok()) << (doc.ok() ? "" : doc.error());
  return doc.ok() ? std::move(*doc) : RnoteDocument{};
}

// Holds both the wanted and the found numbers. The tables fill it by position: {1, 410, 1, 3, 0}
// is one page, 410 ink strokes, one text, three pictures and nothing skipped.
struct Counts {
  size_t pages = 0, ink = 0, texts = 0, pictures = 0;
  uint64_t skipped = 0;
};

TEST(RnoteImport, EveryPeerFileImportsWhatItHolds) {
  struct PeerFile {
    const char* name;
    Counts want;
    Background background;
  };
  // The test file's bitmap and its two SVG pictures all become pictures.
  const PeerFile files[] = {
      {"v0-9-0-test.rnote", {1, 410, 1, 3, 0}, Background::DotGrid},
      // The 501 strokes over a picture of the dark paper the document is drawn on.
      {"lecture_note_1.rnote", {1, 501, 0, 1, 0}, Background::Grid5mm},
  };
  const BuiltinTextLayouter layouter;
  for (const PeerFile& f : files) {
    SCOPED_TRACE(f.name);
    // A new root for each file, so both can be imported under the same title without meeting each
    // other's folder.
    TempDir root;
    auto nb = import_file(root.path(), "Heft", kPeers / f.name, layouter);
    ASSERT_TRUE(nb.ok()) << nb.error();
    Counts c;
    c.pages = nb->document.pages.size();
    c.skipped = nb->skipped;
    for (const Page& p : nb->document.pages) {
      EXPECT_EQ(p.background, f.background);
      // The endless page is 100000 units wide, and the document's origin is the top left of an A4
      // sheet at its centre: (100000 - 2100) / 2 = 48950 across and (100000 - 2970) / 2 = 48515
      // down. The position checks here and in later tests use these two numbers.
      EXPECT_EQ(p.size[0], 100000.0f);
      for (const Stroke& s : p.strokes) {
        // Texts and pictures are strokes too, told apart by their optional parts; what has neither
        // counts as ink.
        if (s.text) {
          ++c.texts;
          EXPECT_EQ(s.text->content, "Rnote!");
        } else if (s.image) {
          ++c.pictures;
          // The stroke holds only the file name, which is relative to the notebook's assets
          // folder.
          EXPECT_TRUE(fs::exists(nb->dir / "assets" / *s.image));
        } else {
          ++c.ink;
        }
        // The ink lies around the A4 sheet at the page's centre (these documents reach a few
        // sheets beyond it).
        for (const auto& pt : s.points) {
          ASSERT_TRUE(std::isfinite(pt.x) && std::isfinite(pt.y));
          EXPECT_LT(std::fabs(pt.x - 48950.0f), 20000.0f);
          EXPECT_LT(std::fabs(pt.y - 48515.0f), 20000.0f);
        }
      }
    }
    EXPECT_EQ(c.pages, f.want.pages);
    EXPECT_EQ(c.ink, f.want.ink);
    EXPECT_EQ(c.texts, f.want.texts);
    EXPECT_EQ(c.pictures, f.want.pictures);
    EXPECT_EQ(c.skipped, f.want.skipped);
    EXPECT_EQ(nb->manifest.layout, Layout::Endless);
    // Skipped elements are expected to be summed up in a single note, however many there are.
    EXPECT_EQ(nb->notes.size(), f.want.skipped > 0 ? 1u : 0u);
    // Ids start at 1 and have no gaps here, so the next free one is the total plus one: 410 + 1 +
    // 3 + 0 + 1 = 415 for the first file.
    EXPECT_EQ(nb->document.next_stroke_id, f.want.ink + f.want.texts + f.want.pictures + f.want.skipped + 1);
    EXPECT_TRUE(fs::exists(nb->dir / "manifest.json"));
  }
}

TEST(RnoteImport, DamagedOrForeignFilesFailWithOneLineAndLeaveNoFolder) {
  const std::string good = rnote_file(kEndless, "[]");
  struct Case {
    std::string bytes;
    std::string message_start;
  };
  // The message quotes the version as it stands in the file, so each case appends its own text and
  // the closing bracket.
  const std::string too_old = "Rnote-Datei zu alt (";
  // The version cases hold one that is well formed but too low (0.5.9) and several that are not of
  // the form major.minor.patch, which get the same answer. The gzip cases are a broken header, a
  // stream cut after 30 bytes and a stray byte behind a whole stream. The two comma files sit on
  // either side of the size limit: with one comma fewer the text gets as far as the parser, which
  // refuses it as JSON.
  const Case cases[] = {
      {"", "Keine Rnote-Datei"},
      {"{\"version\": \"0.9.4\"", "Keine Rnote-Datei"},
      {"[1, 2]", "Keine Rnote-Datei"},
      {"{}", "Keine Rnote-Datei"},
      {R"({"data": {"engine_snapshot": {"document": {}, "stroke_components": []}}})", "Keine Rnote-Datei"},
      {R"({"version": 9, "data": {}})", "Keine Rnote-Datei"},
      {R"({"version": "0.9.4", "data": {}})", "Keine Rnote-Datei"},
      {R"({"version": "0.9.4", "data": {"engine_snapshot": {"stroke_components": []}}})", "Keine Rnote-Datei"},
      {rnote_file(kEndless, "{}"), "Keine Rnote-Datei"},
      {rnote_file(kEndless, "[]", "[]", "0.5.9"), too_old + "0.5.9)"},
      {rnote_file(kEndless, "[]", "[]", "v0.9.0"), too_old + "v0.9.0)"},
      {rnote_file(kEndless, "[]", "[]", "0.9"), too_old + "0.9)"},
      {rnote_file(kEndless, "[]", "[]", "00.9.0"), too_old + "00.9.0)"},
      {rnote_file(kEndless, "[]", "[]", "0.9.0-"), too_old + "0.9.0-)"},
      {"\x1f\x8b\x08garbage", "Datei nicht lesbar: "},
      {gzip_of(good).substr(0, 30), "Datei nicht lesbar: "},
      {gzip_of(good) + "x", "Datei nicht lesbar: "},
      // Too many values for the tree, however small the file: refused before parsing.
      {gzip_of(std::string(32'000'000, ',')), "Die Datei ist zu groß"},
      {gzip_of(std::string(31'999'999, ',')), "Keine Rnote-Datei"},
  };
  const BuiltinTextLayouter layouter;
  for (const Case& c : cases) {
    // Cut to 80 bytes, which keeps the trace of a failure short for the larger inputs.
    SCOPED_TRACE(c.bytes.substr(0, 80));
    TempDir dir;
    const fs::path file = dir / "bad.rnote";
    test::write_file(file, c.bytes);
    // Not created beforehand, so its absence after the failed import proves that the importer made
    // nothing.
    const fs::path root = dir / "root";
    auto nb = import_file(root, "bad", file, layouter);
    ASSERT_FALSE(nb.ok());
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test. What follows the prefix, such as the cause of a read error, is left open.
    EXPECT_EQ(nb.error().rfind(c.message_start, 0), 0u) << nb.error();
    EXPECT_EQ(nb.error().find('\n'), std::string::npos);
    EXPECT_FALSE(fs::exists(root)) << "nothing is created before the file parsed";
  }
  TempDir dir;
  // A path that doesn't exist must fail in the same way, as a result and with no root folder made;
  // its message is not checked.
  EXPECT_FALSE(import_file(dir / "root", "gone", dir / "gone.rnote", layouter).ok());
  EXPECT_FALSE(fs::exists(dir / "root"));
}

TEST(RnoteImport, VersionsFromTheOldestReadOnePass) {
  // The parts must be compared as numbers: as text, 0.5.10 would sort before 0.5.9, and 0.10.0
  // before 0.5.10. A pre-release of the oldest version is accepted, and build data may have a
  // leading zero.
  for (const char* v : {"0.5.10", "0.5.10-rc.1", "0.5.10+build.07", "0.6.0", "1.0.0", "0.10.0"}) {
    EXPECT_TRUE(parse_rnote_document(rnote_file(kEndless, "[]", "[]", v)).ok()) << v;
  }
}

TEST(RnoteImport, GzipAndPlainFilesGiveTheSameNotebook) {
  const std::string text = rnote_file(kEndless, "[" + brush_at(96, 0) + "]");
  const BuiltinTextLayouter layouter;
  TempDir dir;
  test::write_file(dir / "plain.rnote", text);
  // Both files have the same extension, so the reader has to tell the packed one by its content.
  test::write_file(dir / "packed.rnote", gzip_of(text));
  auto plain = import_file(dir / "root", "plain", dir / "plain.rnote", layouter);
  auto packed = import_file(dir / "root", "packed", dir / "packed.rnote", layouter);
  ASSERT_TRUE(plain.ok()) << plain.error();
  ASSERT_TRUE(packed.ok()) << packed.error();
  ASSERT_EQ(plain->document.pages.size(), 1u);
  ASSERT_EQ(packed->document.pages.size(), 1u);
  const auto& a = plain->document.pages[0].strokes;
  const auto& b = packed->document.pages[0].strokes;
  ASSERT_EQ(a.size(), 1u);
  ASSERT_EQ(b.size(), 1u);
  // Rnote's (96, 0) at 96 dpi: one inch right of the sheet's top left on the endless page.
  EXPECT_NEAR(a[0].points[0].x, 49204.0f, 0.01f);
  EXPECT_NEAR(a[0].points[0].y, 48515.0f, 0.01f);
  // Compared exactly, not within a tolerance: once unpacked, the two texts are the same and must
  // go through the same arithmetic.
  EXPECT_EQ(a[0].points[0].x, b[0].points[0].x);
  // Two imports into one root must not share a folder.
  EXPECT_NE(plain->dir, packed->dir);
}

TEST(RnoteImport, PagedDocumentsAreCutIntoPagesOfTheProgramsSizes) {
  // One document and the page grid expected for it. The sizes and the scale are in page units,
  // where an A4 page is 2100 by 2970, while the document's own numbers are pixels.
  struct Case {
    const char* name;
    std::string document;
    uint32_t cols, rows;
    float width, height, scale, offset_x;
  };
  // A4 in pixels at 96 dpi, about 793.7 by 1122.5. This is also what a document with an empty
  // format is expected to use.
  const double fw = 210 * 96 / 25.4, fh = 297 * 96 / 25.4;
  // The format is pasted in as JSON, so a case can leave out any part of it and test the default.
  const auto doc = [](double w, double h, const std::string& format) {
    return "{\"width\": " + std::to_string(w) + ", \"height\": " + std::to_string(h) + ", \"format\": " + format + "}";
  };
  const float a4 = 254.0f / 96.0f;
  // An overhang of 0.005 of a page adds no row, one of 0.02 does. The strip is laid on the
  // landscape width, which gives a height of 2970 * 100 / 2000 = 148.5, rounded to 149. Letter is
  // scaled to the A4 width, 2100 / 816 units a pixel. The last big cases show a limit of 2000
  // pages for the whole grid: 3000 by 3000 leaves 2000 columns and a single row, so the columns
  // are served first.
  const Case cases[] = {
      {"no format, three heights", doc(fw, 3 * fh, "{}"), 1, 3, 2100, 2970, a4, 0},
      {"just over two heights", doc(fw, 2.005 * fh, "{}"), 1, 2, 2100, 2970, a4, 0},
      {"a fiftieth over two", doc(fw, 2.02 * fh, "{}"), 1, 3, 2100, 2970, a4, 0},
      {"two wide", doc(2 * fw, fh, "{}"), 2, 1, 2100, 2970, a4, 0},
      {"landscape", doc(1122.52, 793.70, R"({"width": 1122.52, "height": 793.70, "dpi": 96})"), 1, 1, 2970, 2100,
       2970.0f / 1122.52f, 0},
      {"a strip", doc(2000, 100, R"({"width": 2000, "height": 100, "dpi": 96})"), 1, 1, 2970, 149, 2970.0f / 2000, 0},
      {"Letter", doc(816, 1056, R"({"width": 816, "height": 1056, "dpi": 96})"), 1, 1, 2100, 2970,
       0.75f * 2100.0f / 612.0f, 0},
      {"very tall", doc(fw, 3000 * fh, "{}"), 1, 2000, 2100, 2970, a4, 0},
      {"very wide and tall", doc(3000 * fw, 3000 * fh, "{}"), 2000, 1, 2100, 2970, a4, 0},
      {"negative extent", doc(-5, -5, "{}"), 1, 1, 2100, 2970, a4, 0},
      {"dpi 0 means 96", doc(fw, fh, R"({"dpi": 0})"), 1, 1, 2100, 2970, a4, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The slots are empty, so the grid follows from the document's settings alone and not from
    // where the elements lie.
    const RnotePageGrid grid = rnote_page_grid(parsed(rnote_file(c.document, "[]")));
    EXPECT_EQ(grid.cols, c.cols);
    EXPECT_EQ(grid.rows, c.rows);
    EXPECT_EQ(grid.width, c.width);
    EXPECT_EQ(grid.height, c.height);
    EXPECT_NEAR(grid.scale, c.scale, 1e-4);
    EXPECT_NEAR(grid.offset_x, c.offset_x, 1e-3);
    EXPECT_EQ(grid.offset_y, 0.0f);
  }
}

TEST(RnoteImport, ElementsFollowCreationOrderAndGoWholeToTheirPage) {
  // Two pages side by side (x from 10); slot 3 has no chrono entry, slot 1 is null.
  const std::string document =
      R"({"x": 10, "y": 0, "width": 200, "height": 100, "format": {"width": 100, "height": 100, "dpi": 72},)"
      R"( "background": {"pattern": "lines"}})";
  // Each element has its own x, by which the checks below recognise it after sorting. The y of 900
  // and the x of -500 lie outside the grid, and the mystery slot is a kind the reader doesn't
  // know.
  const std::string slots = "[" + brush_at(150, 50) + R"(, {"value": null}, )" + brush_at(20, 30) + ", " +
                            brush_at(60, 900) + R"(, {"value": {"mystery": {}}}, )" + brush_at(-500, 10) + "]";
  // Entries belong to the slots by position. The 5 in fourth place is no object and so counts as
  // no entry for slot 3.
  const std::string chrono =
      R"([{"value": {"t": 7, "layer": "HighLighter"}}, {"value": {"t": 0}}, {"value": {"t": 2}}, 5,)"
      R"( {"value": {"t": 1.0}}, {"value": {"t": 2}}])";
  const RnoteDocument doc = parsed(rnote_file(document, slots, chrono));
  // Keys: slot 0 -> 7, slot 2 -> 2, slot 3 -> 3 (its position), slot 4 -> 4 (a fraction is no
  // key), slot 5 -> 2: sorted 2 (slot 2), 2 (slot 5), 3, 4, 7.
  ASSERT_EQ(doc.elements.size(), 5u);
  // Works only for polylines; std::get throws on another kind, which is why element 3 is checked
  // by its type instead.
  const auto x_of = [&](size_t i) { return std::get<RnotePolyline>(doc.elements[i]).points[0].x; };
  EXPECT_EQ(x_of(0), 20);
  EXPECT_EQ(x_of(1), -500);
  EXPECT_EQ(x_of(2), 60);
  EXPECT_TRUE(std::holds_alternative<RnoteSkipped>(doc.elements[3]));
  EXPECT_EQ(x_of(4), 150);
  EXPECT_TRUE(std::get<RnotePolyline>(doc.elements[4]).highlighter) << "the layer is named without regard to case";
  EXPECT_FALSE(std::get<RnotePolyline>(doc.elements[0]).highlighter);

  const BuiltinTextLayouter layouter;
  TempDir assets;
  const ConvertedPages out = convert_rnote_pages(doc, assets.path(), layouter);
  ASSERT_EQ(out.pages.size(), 2u);
  EXPECT_EQ(out.skipped, 1u);
  // The unknown kind has no position and takes no id, so four placed strokes leave 5 as the next.
  EXPECT_EQ(out.next_stroke_id, 5u) << "ids only for elements with a place";
  // Left unset for a document in pages; only the endless one asks for a layout of its own.
  EXPECT_FALSE(out.layout);
  EXPECT_EQ(out.pages[0].background, Background::Lined);
  ASSERT_EQ(out.pages[0].strokes.size(), 3u);  // x 20, x -500 (left of the grid), x 60 (below it)
  ASSERT_EQ(out.pages[1].strokes.size(), 1u);
  const float s = 2100.0f / 100.0f;  // a square format on an A4 page: as wide as the page
  EXPECT_NEAR(out.pages[0].strokes[0].samples[0].x, 10 * s, 1e-2);
  EXPECT_NEAR(out.pages[0].strokes[0].samples[0].y, 30 * s, 1e-2);
  // Below the last row, on the last row's page, moved up onto it (the dot is 2 pixels wide).
  EXPECT_NEAR(out.pages[0].strokes[2].samples[0].y, 99 * s, 1e-1) << "below the last row, on the last row's page";
  EXPECT_NEAR(out.pages[0].strokes[1].samples[0].x, 1 * s, 1e-1) << "left of the grid, moved onto its first page";
  // 150 less the grid's start at 10 is 140, which is 40 pixels into the second page.
  EXPECT_NEAR(out.pages[1].strokes[0].samples[0].x, 40 * s, 1e-2);
  // Ids follow the creation order through the whole document and don't restart on a page: the
  // three strokes of the first page took 1 to 3.
  EXPECT_EQ(out.pages[1].strokes[0].id, 4u);
  EXPECT_EQ(out.pages[1].strokes[0].tool, StrokeTool::Highlighter);
}

// An element over a page edge lies on the page that holds most of it, moved in over that edge;
// one too large for a page stays where it is.
TEST(RnoteImport, AnElementOverAPageEdgeIsMovedWhollyOntoThePageOfMostOfIt) {
  // Built by hand, without the parser, so that only the placement is under test. The elements are
  // in pixels with the origin at the first page's top left.
  RnoteDocument doc;
  doc.dpi = 72;
  doc.format_width = doc.format_height = 100;  // 100 pt squares: 21 units a pixel on A4 pages
  doc.width = 100;
  doc.height = 300;  // three pages one below the other
  // A picture of one pixel stretched over the given rectangle. The corners go round from the top
  // left by way of the top right, an order the checks on samples[0] and samples[1] depend on.
  const auto picture = [](double x0, double y0, double x1, double y1) {
    RnoteBitmap b;
    b.pixels = std::string("\x10\x20\x30\xff", 4);
    b.width = b.height = 1;
    b.corners = {RnoteXY{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    return RnoteElement(b);
  };
  const auto line = [](double x, double y0, double y1) {
    RnotePolyline l;
    l.points = {{x, y0}, {x, (y0 + y1) / 2}, {x, y1}};
    l.widths = {4, 4, 4};
    l.color = {0, 0, 0, 1};
    return RnoteElement(l);
  };
  // The order matters below, since each page lists its strokes in element order: page 3 gets the
  // line first and then the picture, page 2 the tall line and then the picture inside it.
  doc.elements = {
      picture(10, 60, 50, 120),  // two thirds on page 1, a third over its bottom edge
      line(20, 180, 230),        // most on page 3, over its top edge (with half its width)
      picture(-30, 220, 40, 280),  // over the left edge of page 3
      line(30, 10, 290),         // higher than a page: left as it is, on the page of its middle
      picture(10, 110, 90, 190),   // inside page 2
  };
  const BuiltinTextLayouter layouter;
  TempDir assets;
  const ConvertedPages out = convert_rnote_pages(doc, assets.path(), layouter);
  ASSERT_EQ(out.pages.size(), 3u);
  ASSERT_EQ(out.pages[0].strokes.size(), 1u);
  ASSERT_EQ(out.pages[1].strokes.size(), 2u);
  ASSERT_EQ(out.pages[2].strokes.size(), 2u);
  const float s = 21.0f;
  // Measures the samples alone, without the stroke's width. That is why a line pushed against an
  // edge starts at 2 * s and not at 0.
  const auto y_range = [](const StrokeData& st) {
    float lo = INFINITY, hi = -INFINITY;
    for (const SampleData& d : st.samples) lo = std::fmin(lo, d.y), hi = std::fmax(hi, d.y);
    return std::pair{lo, hi};
  };
  // Page 1: the picture moved up by the 20 pixels it hung over, its size kept.
  EXPECT_NEAR(y_range(out.pages[0].strokes[0]).first, 40 * s, 0.1);
  EXPECT_NEAR(y_range(out.pages[0].strokes[0]).second, 100 * s, 0.1);
  // Page 3: the line moved down until its edge (2 pixels beyond its points) is on the page.
  EXPECT_NEAR(y_range(out.pages[2].strokes[0]).first, 2 * s, 0.1);
  EXPECT_NEAR(y_range(out.pages[2].strokes[0]).second, 52 * s, 0.1);
  // The picture spanned -30 to 40, so it is shifted by 30 pixels and keeps its width of 70.
  EXPECT_NEAR(out.pages[2].strokes[1].samples[0].x, 0.0f, 0.1) << "moved in over the left edge";
  EXPECT_NEAR(out.pages[2].strokes[1].samples[1].x, 70 * s, 0.1);
  // Page 2: the tall line as it was; the picture inside as it was.
  EXPECT_NEAR(y_range(out.pages[1].strokes[0]).first, -90 * s, 0.1);
  EXPECT_NEAR(y_range(out.pages[1].strokes[1]).first, 10 * s, 0.1);
  EXPECT_NEAR(y_range(out.pages[1].strokes[1]).second, 90 * s, 0.1);
  // Every element that fits lies wholly inside the page's 2100 × 2100 format area.
  for (size_t k = 0; k < 3; ++k) {
    for (const StrokeData& st : out.pages[k].strokes) {
      // Leaves out the line of 280 pixels, 5880 units, which can't fit into 2100.
      if (y_range(st).second - y_range(st).first > 2100) continue;
      EXPECT_GE(y_range(st).first, -0.1f) << "page " << k + 1;
      EXPECT_LE(y_range(st).second, 2100.1f) << "page " << k + 1;
    }
  }
}

TEST(RnoteImport, PicturesAndTextsArePlacedAndAnSvgStillUsesItsId) {
  // A 1 x 1 bitmap, premultiplied (100, 50, 0, 128), then an SVG, then a text.
  const std::string slots =
      R"([{"value": {"bitmapimage": {"image": {"data": "ZDIAgA==", "pixel_width": 1, "pixel_height": 1},)"
      R"( "rectangle": {"cuboid": {"half_extents": [50, 25]}, "transform": {"affine": [1,0,0,0,1,0,200,100,1]}}}}},)"
      R"( {"value": {"vectorimage": {"svg_data": "<svg/>", "rectangle": {"cuboid": {"half_extents": [1, 1]},)"
      R"( "affine": [1,0,0,1,0,0]}}}},)"
      R"( {"value": {"textstroke": {"text": "Hallo", "text_style": {"font_family": "Sans MONO", "font_size": 20},)"
      R"( "transform": {"affine": [1,0,0,0,1,0,0,0,1]}}}}])";
  const RnoteDocument doc = parsed(rnote_file(kEndless, slots));
  ASSERT_EQ(doc.elements.size(), 3u);
  const auto& bitmap = std::get<RnoteBitmap>(doc.elements[0]);
  // The colours are divided by the alpha again: 100 * 255 / 128 = 199.2 gives 0xc7 and 50 * 255 /
  // 128 = 99.6 gives 0x64. The length is passed because the literal contains a zero byte.
  EXPECT_EQ(bitmap.pixels, std::string("\xc7\x64\x00\x80", 4));
  // The half extents reach 50 and 25 to each side of the centre (200, 100). Corner 0 is the top
  // left and corner 2 the one opposite.
  EXPECT_EQ(bitmap.corners[0], (RnoteXY{150, 75}));
  EXPECT_EQ(bitmap.corners[2], (RnoteXY{250, 125}));

  const BuiltinTextLayouter layouter;
  TempDir assets;
  const ConvertedPages out = convert_rnote_pages(doc, assets.path(), layouter);
  ASSERT_EQ(out.pages.size(), 1u);
  EXPECT_EQ(out.layout, Layout::Endless);
  // The empty SVG yields no picture. It is counted and named in a note, but unlike an element of
  // an unknown kind it has a place, and so it takes an id.
  EXPECT_EQ(out.skipped, 1u);
  ASSERT_EQ(out.notes.size(), 1u);
  EXPECT_NE(out.notes[0].find("SVG"), std::string::npos);
  const auto& strokes = out.pages[0].strokes;
  ASSERT_EQ(strokes.size(), 2u);
  ASSERT_TRUE(strokes[0].image);
  EXPECT_TRUE(fs::exists(assets / *strokes[0].image));
  const float s = 254.0f / 96.0f;
  // Sample 1 is the top right corner, pixel (250, 75), scaled and then shifted by the origin of
  // the sheet.
  EXPECT_NEAR(strokes[0].samples[1].x, 48950 + 250 * s, 1e-2);
  EXPECT_NEAR(strokes[0].samples[1].y, 48515 + 75 * s, 1e-2);
  ASSERT_TRUE(strokes[1].text);
  EXPECT_EQ(strokes[1].id, 3u) << "the SVG picture used up id 2";
  // The family name contains mono in capitals, so the match must ignore case.
  EXPECT_EQ(strokes[1].text->font, FontFamily::Mono);
  EXPECT_NEAR(strokes[1].text->size, 20 * s, 1e-3);
  EXPECT_EQ(strokes[1].samples[0].x, 48950.0f);
}

TEST(RnoteImport, ValueReaders) {
  // Points come in two spellings, as an object and as a pair. The pair must have exactly two
  // numbers.
  EXPECT_EQ(parse_rnote_point(json(R"({"x": 1, "y": 2})")), (RnoteXY{1, 2}));
  EXPECT_EQ(parse_rnote_point(json("[1, 2]")), (RnoteXY{1, 2}));
  for (const char* bad : {"[1, 2, 3]", R"(["1", 2])", R"({"x": 1})", "null"}) {
    EXPECT_FALSE(parse_rnote_point(json(bad))) << bad;
  }
  // An unreadable entry is left out of the list and doesn't spoil its neighbours.
  EXPECT_EQ(collect_rnote_points(json(R"([[1, 1], "x", {"x": 2, "y": 2}])")).size(), 2u);

  struct ColorCase {
    const char* text;
    std::optional<Rgba> want;
  };
  // Missing channels count as 0 and a missing alpha as 1, so an empty object is opaque black.
  // Values outside 0 to 1 are clamped, and what is no object gives no colour at all.
  const ColorCase colors[] = {
      {"{}", Rgba{0, 0, 0, 1}},
      {R"({"r": 2, "a": -1})", Rgba{1, 0, 0, 0}},
      {R"({"r": 0.5, "g": 0.25, "b": 1, "a": 0.5})", Rgba{0.5f, 0.25f, 1, 0.5f}},
      {R"("red")", std::nullopt},
  };
  for (const ColorCase& c : colors) {
    // Kept in a variable because the reader takes a pointer; null there means that the key is
    // absent, as the check after the loop shows.
    const JsonValue v = json(c.text);
    EXPECT_EQ(parse_rnote_color(&v), c.want) << c.text;
  }
  EXPECT_FALSE(parse_rnote_color(nullptr));

  struct AffineCase {
    const char* text;
    std::optional<std::array<double, 6>> want;
  };
  // Nine numbers are a 3 by 3 matrix stored column by column. The third of each column is dropped,
  // so indexes 0, 1, 3, 4, 6 and 7 remain. Six are taken as they stand. Entries that are no
  // numbers are removed before counting, which is why seven with an "x" among them pass, while 8
  // and 10 numbers are refused.
  const AffineCase affines[] = {
      {R"({"affine": [1, 0, 0, 0, 1, 0, 10, 20, 1]})", std::array<double, 6>{1, 0, 0, 1, 10, 20}},
      {R"({"transform": {"affine": [1, 2, 3, 4, 5, 6]}})", std::array<double, 6>{1, 2, 3, 4, 5, 6}},
      {R"({"affine": [1, "x", 2, 3, 4, 5, 6]})", std::array<double, 6>{1, 2, 3, 4, 5, 6}},
      {R"({"affine": [1, 0, 0, 0, 1, 0, 10, 20]})", std::nullopt},
      {R"({"affine": [1, 0, 0, 0, 1, 0, 10, 20, 1, 1]})", std::nullopt},
      {R"({"transform": {}})", std::nullopt},
  };
  for (const AffineCase& c : affines) {
    SCOPED_TRACE(c.text);
    const std::optional<RnoteAffine> got = parse_rnote_affine(json(c.text));
    ASSERT_EQ(got.has_value(), c.want.has_value());
    if (got) {
      EXPECT_EQ((std::array<double, 6>{got->a, got->b, got->c, got->d, got->e, got->f}), *c.want);
    }
  }

  // A rough style ignores the curve it names and gets a constant width, and a stroke width below
  // 0.1 is raised to that.
  const JsonValue rough = json(R"({"rough": {"stroke_width": 0.05, "pressure_curve": "sqrt"}})");
  const std::optional<RnoteStyle> style = convert_rnote_style(&rough);
  ASSERT_TRUE(style);
  EXPECT_EQ(style->pressure_curve, "const");
  EXPECT_EQ(style->stroke_width, 0.1);
  const JsonValue smooth = json(R"({"smooth": {}})");
  EXPECT_EQ(convert_rnote_style(&smooth)->stroke_width, 1.0);
  EXPECT_EQ(convert_rnote_style(&smooth)->pressure_curve, "linear");

  struct CurveCase {
    const char* curve;
    double pressure, want;
  };
  // Each result is the width 4 times the curved pressure: pow2 gives 4 * 0.25 = 1, cbrt 4 * 0.5 =
  // 2. The pressure is clamped to 0 to 1 first, so 1.5 gives the full 4 and -1 gives 0.
  const CurveCase curves[] = {{"pow2", 0.5, 1.0},  {"pow3", 0.5, 0.5},   {"sqrt", 0.25, 2.0}, {"cbrt", 0.125, 2.0},
                              {"const", 0.1, 4.0}, {"linear", 1.5, 4.0}, {"other", -1, 0.0}};
  for (const CurveCase& c : curves) {
    const double p[] = {c.pressure};
    EXPECT_NEAR(apply_pressure_curve(p, 4.0, c.curve)[0], c.want, 1e-12) << c.curve;
  }

  // Three pixels and one stray byte. The first is converted; the second has alpha 0, where a
  // division is impossible, and stays as it is; the third is opaque and needs no change. The 13th
  // byte is no whole pixel and must not be touched.
  std::string pixels("\x64\x32\x00\x80\x0a\x14\x1e\x00\x0a\x14\x1e\xff\x05", 13);
  unpremultiply_rgba({reinterpret_cast<uint8_t*>(pixels.data()), pixels.size()});
  EXPECT_EQ(pixels, std::string("\xc7\x64\x00\x80\x0a\x14\x1e\x00\x0a\x14\x1e\xff\x05", 13));
}

TEST(RnoteImport, BrushStrokesAreSampledWithTheirPressures) {
  // Each stroke starts at the origin with pressure 0.2, so the first expected value is the same in
  // every case that converts.
  const auto stroke = [](const std::string& segments, const char* style = kStyle) {
    return json(R"({"style": )" + std::string(style) +
                R"(, "path": {"start": {"pos": [0, 0], "pressure": 0.2}, "segments": )" + segments + "}}");
  };
  struct Case {
    const char* name;
    std::string segments;
    std::vector<double> pressures;  // empty: not converted
  };
  // Along a curve the pressure runs evenly from start to end: a length of 6 pixels gives three new
  // points, 0.2 apart. Segments that can't be read are passed over, and an end without a pressure
  // counts as 0.5. An empty list still makes a dot, but a missing list makes the stroke unusable.
  const Case cases[] = {
      {"the start alone", "[]", {0.2}},
      {"a line", R"([{"lineto": {"end": {"pos": [10, 0], "pressure": 0.8}}}])", {0.2, 0.8}},
      {"a quadratic curve 6 long",
       R"([{"quadbez": {"cp": [3, 0], "end": {"pos": [6, 0], "pressure": 0.8}}}])",
       {0.2, 0.4, 0.6, 0.8}},
      {"a cubic with cp2 only",
       R"([{"cubbez": {"cp2": [3, 0], "end": {"pos": [6, 0], "pressure": 0.8}}}])",
       {0.2, 0.4, 0.6, 0.8}},
      {"ignored segments",
       R"([5, {}, {"lineto": {"end": {"pos": "x"}}}, {"lineto": {"end": {"pos": [1, 1]}}}])",
       {0.2, 0.5}},
      {"no segment list", "{}", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<RnoteElement> e = convert_rnote_brushstroke(stroke(c.segments), false);
    ASSERT_EQ(e.has_value(), !c.pressures.empty());
    if (!e) continue;
    const auto& line = std::get<RnotePolyline>(*e);
    ASSERT_EQ(line.points.size(), c.pressures.size());
    // The style is 2 pixels wide with the linear curve, so each width is twice the pressure.
    for (size_t i = 0; i < c.pressures.size(); ++i) EXPECT_NEAR(line.widths[i], 2 * c.pressures[i], 1e-12);
    EXPECT_FALSE(line.highlighter);
  }
  const RnoteXY start{0, 0}, end{1000, 0}, cp{500, 0};
  // A long curve is limited to 32 points, however many its 1000 pixels would call for. The start
  // isn't among them, as the stroke already holds it.
  EXPECT_EQ(sample_rnote_segment(std::span(&cp, 1), start, end).size(), 32u);
  const RnoteXY three[] = {{0, 0}, {1, 1}, {2, 2}};
  const auto straight = sample_rnote_segment(three, start, RnoteXY{4, 0});
  // The last point is the given end itself, exactly, so that the next segment joins without a gap.
  EXPECT_EQ(straight.back(), (RnoteXY{4, 0}));
  EXPECT_EQ(straight.size(), 3u);  // a control polygon of 0 + 2 sqrt 2 + sqrt 8 = 5.66 pixels

  const char* fill_only = R"({"smooth": {"fill_color": {}}})";
  EXPECT_FALSE(convert_rnote_brushstroke(stroke("[]", fill_only), false)) << "ink needs a stroke colour";
  const char* translucent = R"({"smooth": {"stroke_color": {"a": 0.5}}})";
  // Ink becomes a highlighter in two ways: through a translucent colour, or through the flag that
  // the caller passes in for the layer.
  EXPECT_TRUE(std::get<RnotePolyline>(*convert_rnote_brushstroke(stroke("[]", translucent), false)).highlighter);
  EXPECT_TRUE(std::get<RnotePolyline>(*convert_rnote_brushstroke(stroke("[]"), true)).highlighter);
}

TEST(RnoteImport, ShapesBecomeOutlinesOfConstantWidth) {
  const auto shape = [](const std::string& geometry, const char* style = kStyle) {
    return json(R"({"style": )" + std::string(style) + R"(, "shape": )" + geometry + "}");
  };
  struct Case {
    const char* name;
    std::string geometry;
    std::vector<size_t> sizes;  // points per polyline; empty: skipped
  };
  // The order is relied on further down, where cases[0], [1] and [3] are used again as line, rect
  // and arrow. An arrow becomes two polylines, shaft and head. The cubbez has a control polygon 4
  // pixels long, which gives the start and two more points. The unreadable "x" is dropped from
  // both paths, and the polygon has one point more than the polyline because it is closed.
  const Case cases[] = {
      {"line", R"({"line": {"start": [0, 0], "end": [1, 1]}})", {2}},
      {"rect",
       R"({"rect": {"cuboid": {"half_extents": [10, 5]}, "transform": {"affine": [1,0,0,0,1,0,100,100,1]}}})",
       {5}},
      {"rect without transform", R"({"rect": {"cuboid": {"half_extents": [10, 5]}}})", {}},
      {"arrow", R"({"arrow": {"start": [0, 0], "tip": [100, 0]}})", {2, 3}},
      {"ellipse", R"({"ellipse": {"radii": [3, 2], "affine": [1, 0, 0, 1, 0, 0]}})", {65}},
      {"ellipse without transform", R"({"ellipse": {"radii": [3, 2]}})", {}},
      {"cubbez with three control points",
       R"({"cubbez": {"start": [0, 0], "cp": [1, 0], "cp1": [2, 0],)"
       R"( "cp2": [3, 0], "end": [4, 0]}})",
       {3}},
      {"polyline", R"({"polyline": {"start": [0, 0], "path": [[1, 1], "x", {"x": 2, "y": 2}]}})", {3}},
      {"polygon", R"({"polygon": {"start": [0, 0], "path": [[1, 1], "x", {"x": 2, "y": 2}]}})", {4}},
      {"unknown", R"({"star": {}})", {}},
      {"no shape", "null", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<RnoteElement> out = convert_rnote_shape(shape(c.geometry), false);
    // The converter never answers these shapes with an empty list: one it can't convert comes back
    // as a single RnoteSkipped, so that it is still counted.
    ASSERT_FALSE(out.empty());
    if (c.sizes.empty()) {
      EXPECT_EQ(out.size(), 1u);
      EXPECT_TRUE(std::holds_alternative<RnoteSkipped>(out[0]));
      continue;
    }
    ASSERT_EQ(out.size(), c.sizes.size());
    for (size_t i = 0; i < out.size(); ++i) {
      const auto& line = std::get<RnotePolyline>(out[i]);
      EXPECT_EQ(line.points.size(), c.sizes[i]);
      // Shapes carry no pressure, so the stroke width applies unchanged at each point.
      for (double w : line.widths) EXPECT_EQ(w, 2.0);
    }
  }
  const auto rect = convert_rnote_shape(shape(cases[1].geometry), false);
  EXPECT_EQ(std::get<RnotePolyline>(rect[0]).points,
            (std::vector<RnoteXY>{{90, 95}, {110, 95}, {110, 105}, {90, 105}, {90, 95}}));
  const auto arrow = convert_rnote_shape(shape(cases[3].geometry), false);
  const auto& head = std::get<RnotePolyline>(arrow[1]).points;
  // The arms of the head are 20 pixels long and stand at 0.5 radians to the shaft, which puts the
  // first end at about (82.45, -9.59) and the third mirrored below it.
  EXPECT_NEAR(head[0].x, 100 - 20 * std::cos(0.5), 1e-9);
  EXPECT_NEAR(head[0].y, -20 * std::sin(0.5), 1e-9);
  EXPECT_NEAR(head[2].y, 20 * std::sin(0.5), 1e-9);
  // An arrow of no length has no direction. Its head must collapse onto the point instead of
  // yielding values that are not numbers.
  const auto dot = convert_rnote_shape(shape(R"({"arrow": {"start": [5, 5], "tip": [5, 5]}})"), false);
  EXPECT_EQ(std::get<RnotePolyline>(dot[1]).points[0], (RnoteXY{5, 5}));

  // Without a stroke colour the fill colour draws the outline, and its alpha of 0.5 makes that a
  // highlighter. With neither colour there is nothing to draw, and the shape is skipped.
  const char* fill_only = R"({"smooth": {"stroke_width": 2, "fill_color": {"g": 1, "a": 0.5}}})";
  const auto filled = convert_rnote_shape(shape(cases[0].geometry, fill_only), false);
  EXPECT_EQ(std::get<RnotePolyline>(filled[0]).color, (Rgba{0, 1, 0, 0.5f}));
  EXPECT_TRUE(std::get<RnotePolyline>(filled[0]).highlighter);
  EXPECT_TRUE(std::holds_alternative<RnoteSkipped>(
      convert_rnote_shape(shape(cases[0].geometry, R"({"smooth": {}})"), false)[0]));
  // The layer's flag must reach the head of the arrow as well as its shaft.
  EXPECT_TRUE(std::get<RnotePolyline>(convert_rnote_shape(shape(cases[3].geometry), true)[1]).highlighter);
}

TEST(RnoteImport, ClosedShapesKeepTheirFill) {
  const auto shape = [](const std::string& geometry) {
    // Stroke and fill differ in colour and alpha, so a mix-up of the two would show. The stroke's
    // missing alpha counts as 1, which keeps the outline from becoming a highlighter.
    return json(R"({"style": {"smooth": {"stroke_width": 2, "stroke_color": {"r": 1},)"
                R"( "fill_color": {"b": 1, "a": 0.5}}}, "shape": )" + geometry + "}");
  };
  const std::string rect = R"({"rect": {"cuboid": {"half_extents": [10, 5]}, "transform": {"affine": [1, 0, 0, 1, 100, 100]}}})";
  const auto filled = convert_rnote_shape(shape(rect), false);
  const auto& outline = std::get<RnotePolyline>(filled[0]);
  ASSERT_TRUE(outline.fill);
  EXPECT_EQ(*outline.fill, (Rgba{0, 0, 1, 0.5f}));
  EXPECT_EQ(outline.color, (Rgba{1, 0, 0, 1}));
  const auto line = convert_rnote_shape(shape(R"({"line": {"start": [0, 0], "end": [1, 1]}})"), false);
  EXPECT_FALSE(std::get<RnotePolyline>(line[0]).fill) << "a line has no area to fill";

  // One A4 page in pixels. The second half of the test sends the converted rectangle on to a page
  // to see that the fill survives that step too.
  RnoteDocument doc;
  doc.format_width = 793.7;
  doc.format_height = 1122.5;
  doc.width = doc.format_width;
  doc.height = doc.format_height;
  doc.elements = filled;
  const BuiltinTextLayouter layouter;
  TempDir assets;
  const ConvertedPages out = convert_rnote_pages(doc, assets.path(), layouter);
  ASSERT_EQ(out.pages.size(), 1u);
  ASSERT_EQ(out.pages[0].strokes.size(), 1u);
  const StrokeData& s = out.pages[0].strokes[0];
  ASSERT_TRUE(s.fill_color);
  EXPECT_EQ(*s.fill_color, (Rgba{0, 0, 1, 0.5f}));
  EXPECT_EQ(s.fill_style, FillStyle::Solid);
  // A filled outline must arrive as a polygon shape and not only as samples. Its five points
  // become four vertices, since a polygon closes itself.
  ASSERT_TRUE(s.shape && s.shape->is<PolygonShape>());
  EXPECT_EQ(s.shape->as<PolygonShape>().vertices.size(), 4u) << "the closing corner is the polygon's own edge";
  EXPECT_NEAR(s.width, 2.0f * 254.0f / 96.0f, 1e-3);
}

TEST(RnoteImport, TextsAndBitmapsAreReadOrRefused) {
  const char* upright = R"("transform": {"affine": [1, 0, 0, 1, 5, 6]})";
  const auto text = [&](const std::string& style) {
    return convert_rnote_textstroke(json(R"({"text": "a", )" + style + ", " + upright + "}"));
  };
  // A style that is null is accepted and gives the defaults, whereas a text without the key is
  // refused further down.
  const auto t = text(R"("text_style": null)");
  ASSERT_TRUE(t);
  const auto& plain = std::get<RnoteText>(*t);
  EXPECT_EQ(plain.font_size, 32.0);
  EXPECT_FALSE(plain.mono);
  EXPECT_FALSE(plain.max_width);
  EXPECT_EQ(plain.color, (Rgba{0, 0, 0, 1}));
  EXPECT_EQ(plain.transform.e, 5.0);
  // A font size below 1 is raised to 1, and a negative maximum width is treated as none.
  const auto small_text = text(R"("text_style": {"font_size": 0.5, "max_width": -3, "font_family": "monospace"})");
  ASSERT_TRUE(small_text);
  const auto& small = std::get<RnoteText>(*small_text);
  EXPECT_EQ(small.font_size, 1.0);
  EXPECT_FALSE(small.max_width);
  EXPECT_TRUE(small.mono);
  // The family is judged by its name alone: without mono in it, even a fixed-width font counts as
  // proportional.
  EXPECT_FALSE(std::get<RnoteText>(*text(R"("text_style": {"font_family": "Courier"})")).mono);
  EXPECT_FALSE(convert_rnote_textstroke(json(R"({"text": "a", )" + std::string(upright) + "}")));
  // A text without a transform has no place on the page and is refused.
  EXPECT_FALSE(convert_rnote_textstroke(json(R"({"text": "a", "text_style": {}})")));

  // The height is fixed at 2, so a width of 2 needs exactly 2 * 2 * 4 = 16 bytes of RGBA.
  const auto bitmap = [](const std::string& data, const std::string& width) {
    return convert_rnote_bitmapimage(json(R"({"image": {"data": ")" + data + R"(", "pixel_width": )" + width +
                                          R"(, "pixel_height": 2}, "rectangle": {"cuboid": {"half_extents": [1, 1]},)"
                                          R"( "affine": [1, 0, 0, 1, 0, 0]}})"));
  };
  // Base64 packs 3 bytes into 4 characters, so 24 characters with two padding signs hold 16 bytes,
  // 20 without padding 15, and 24 with one sign 17.
  const std::string sixteen = "AAAAAAAAAAAAAAAAAAAAAA==", fifteen = "AAAAAAAAAAAAAAAAAAAA",
                    seventeen = "AAAAAAAAAAAAAAAAAAAAAAA=";
  EXPECT_TRUE(bitmap(sixteen, "2"));
  EXPECT_TRUE(bitmap(sixteen, "2.9")) << "a fraction of a pixel is cut off";
  EXPECT_FALSE(bitmap(fifteen, "2"));
  EXPECT_FALSE(bitmap(seventeen, "2"));
  // A huge width must be refused by comparing sizes, without an attempt to allocate for it.
  EXPECT_FALSE(bitmap(sixteen, "1e12"));
  EXPECT_FALSE(bitmap("AAAAAAAAAAAAAAAAAAAAAA", "2")) << "padding is required";
  // The asterisk is not in the base64 alphabet; a bad character refuses the picture instead of
  // being skipped.
  EXPECT_FALSE(bitmap("AAAAAAAAAAAAAAAAAAAAA*==", "2"));
}

}  // namespace
}  // namespace tavrin

namespace tavrin {
namespace {

TEST(RnoteImport, ADarkDocumentKeepsItsDarkPaperUnderTheLightInk) {
  const BuiltinTextLayouter layouter;
  TempDir root;
  const auto file = std::filesystem::path(TAVRIN_SHARED_FIXTURES) / "peers" / "rnote" / "lecture_note_1.rnote";
  auto nb = import_file(root.path(), "Vorlesung", file, layouter);
  ASSERT_TRUE(nb.ok()) << nb.error();
  ASSERT_EQ(nb->document.pages.size(), 1u);
  const Page& page = nb->document.pages[0];
  ASSERT_FALSE(page.strokes.empty());
  // Strokes are painted in list order, so the paper has to be the first one or it would cover the
  // ink.
  const Stroke& paper = page.strokes.front();
  ASSERT_TRUE(paper.image) << "the paper comes first, below the ink";
  // The picture is read back from the notebook's folder, which checks the written file and not
  // only the stroke.
  const std::string png = test::read_file(nb->dir / "assets" / *paper.image);
  auto pixel = decode_image(png);
  ASSERT_TRUE(pixel.ok()) << pixel.error();
  // The paper is a single pixel stretched over its rectangle, so one pixel is all there is to
  // check.
  ASSERT_EQ(pixel->width * pixel->height, 1u);
  EXPECT_EQ(pixel->pixels[0], 24);  // 0.093 of 255
  EXPECT_EQ(pixel->pixels[3], 255);
  // Every white stroke lies on the dark paper.
  size_t white = 0;
  for (const Stroke& s : page.strokes) {
    // Only nearly white strokes are examined, as those are the ones that would vanish on light
    // paper.
    if (s.color[0] < 0.99f || s.color[1] < 0.99f || s.color[2] < 0.99f) continue;
    ++white;
    // The box is stored as left, top, right, bottom, so the paper must start no later and end no
    // earlier than each stroke.
    EXPECT_GE(s.bbox[0], paper.bbox[0]);
    EXPECT_GE(s.bbox[1], paper.bbox[1]);
    EXPECT_LE(s.bbox[2], paper.bbox[2]);
    EXPECT_LE(s.bbox[3], paper.bbox[3]);
  }
  // Without this count the loop would also pass if no stroke were white.
  EXPECT_GE(white, 482u);

  const auto light = std::filesystem::path(TAVRIN_SHARED_FIXTURES) / "peers" / "rnote" / "v0-9-0-test.rnote";
  // The counterpart: a document on light paper must get no added picture, so its first stroke is
  // one of its own elements.
  auto plain = import_file(root.path(), "Test", light, layouter);
  ASSERT_TRUE(plain.ok()) << plain.error();
  EXPECT_FALSE(plain->document.pages[0].strokes.front().image) << "light paper is the notebook's own";
}

}  // namespace
}  // namespace tavrin
