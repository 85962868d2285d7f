// The Saber import: the notes Saber itself wrote (JSON), binary notes and archives built here
// with a BSON writer, the container's refusals, and the conversion rules for pages, pictures,
// PDF backgrounds, text and strokes.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "bson_writer.h"
#include "import/import_file.h"
#include "import/saber.h"
#include "support/pdf_fixtures.h"
#include "support/picture_files.h"
#include "support/temp_dir.h"
#include "text/text_layout.h"
#include "zip_writer.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;
using test::Bson;
using test::Member;
using test::TempDir;
using Kind = SaberValue::Kind;

// TAVRIN_SHARED_FIXTURES has to come from the build as a string literal, so the path does not
// depend on the working directory.
const fs::path kPeers = fs::path(TAVRIN_SHARED_FIXTURES) / "peers" / "saber";

// The peer table fills this struct by position, so {2, 1, 0, 0, 0, 0} reads as two pages and one
// ink stroke. Reordering the fields would change the expectations without a compile error.
struct Counts {
  size_t pages = 0, ink = 0, texts = 0, pictures = 0, pdf_backgrounds = 0;
  uint64_t skipped = 0;
  // The defaulted comparison picks up new fields by itself; describe() has to be extended by hand.
  friend bool operator==(const Counts&, const Counts&) = default;
};

// Gives failed comparisons a readable message, since gtest has no printer for Counts.
std::string describe(const Counts& c) {
  return "pages " + std::to_string(c.pages) + " ink " + std::to_string(c.ink) + " texts " + std::to_string(c.texts) +
         " pictures " + std::to_string(c.pictures) + " pdf " + std::to_string(c.pdf_backgrounds) + " skipped " +
         std::to_string(c.skipped);
}

size_t folders_in(const fs::path& root) {
  // A root that was never created counts as empty; the directory iterator would throw on it.
  if (!fs::exists(root)) return 0;
  // Counts the direct entries of any kind, so a stray file is noticed as well as a folder.
  return static_cast<size_t>(std::distance(fs::directory_iterator(root), fs::directory_iterator()));
}

// The pages of a document written as JSON text, converted with its assets stored in `assets`.
ConvertedPages convert_json(const std::string& json, const fs::path& assets, const SaberAssetSource& source = {}) {
  // Goes straight from JSON tree to pages without import_file, so page sizes stay optional and no
  // notebook is written. With the default source only inline bytes can supply pictures.
  auto parsed = parse_json_value(json);
  // ASSERT_TRUE returns from a void function and would not compile here, hence EXPECT_TRUE.
  EXPECT_TRUE(parsed.ok()) << json;
  static const BuiltinTextLayouter layouter;
  return convert_saber_pages(saber_document_from_json(*parsed), source, assets, layouter);
}

// The picture is real PNG data because the import decodes what it stores; made-up bytes would be
// refused and counted as skipped.
std::string png_bytes() { return test::png_file(4, 2, test::pattern_rgba(4, 2, true)); }

// Runs the whole import on each fixture with a fresh root, then tallies the finished document.
TEST(SaberImport, EveryPeerFileImportsWhatItHolds) {
  const struct {
    const char* name;
    Counts want;
    Background background;
  } files[] = {
      {"v9_single_stroke.sbn", {2, 1, 0, 0, 0, 0}, Background::Blank},
      {"v9_low_point_count.sbn", {1, 3, 0, 0, 0, 0}, Background::Blank},
      {"v9_quill.sbn", {1, 0, 1, 0, 0, 0}, Background::Lined},
      {"v11_image.sbn", {1, 0, 0, 1, 0, 0}, Background::Blank},
  };
  const BuiltinTextLayouter layouter;
  for (const auto& f : files) {
    SCOPED_TRACE(f.name);
    TempDir root;
    auto nb = import_file(root.path(), "Heft", kPeers / f.name, layouter);
    ASSERT_TRUE(nb.ok()) << nb.error();
    Counts c;
    c.pages = nb->document.pages.size();
    c.skipped = nb->skipped;
    for (const Page& p : nb->document.pages) {
      EXPECT_EQ(p.background, f.background);
      // A4 is 210 by 297 mm, so one page unit is a tenth of a millimetre.
      EXPECT_EQ(p.size[0], 2100.0f);
      EXPECT_EQ(p.size[1], 2970.0f);
      for (const Stroke& s : p.strokes) {
        // Text boxes and pictures are strokes too, told apart by an optional member; a stroke with
        // neither is ink.
        if (s.text) ++c.texts;
        else if (s.image) ++c.pictures;
        else ++c.ink;
      }
    }
    EXPECT_EQ(c, f.want) << describe(c);
    EXPECT_FALSE(nb->missing_pdf);
    EXPECT_TRUE(fs::exists(nb->dir / "manifest.json"));
    // Ids start at 1 and leave no gaps, so the next free one is the count plus one: two pages give
    // 3, three strokes give 4.
    EXPECT_EQ(nb->document.next_page_id, c.pages + 1);
    EXPECT_EQ(nb->document.next_stroke_id, c.ink + c.texts + c.pictures + 1);
  }
}

TEST(SaberImport, PeerStrokeTextAndPictureLandWhereSaberDrewThem) {
  TempDir assets;
  // The smaller of 2100 / 1000 = 2.1 and 2970 / 1400 = 2.121 wins, so the content fits both ways.
  // The 30 units left over in height stay at the bottom, which is why the y values below carry no
  // shift.
  const float s = 2.1f;  // 1000 x 1400 Saber units on A4
  {
    auto file = open_saber_file(kPeers / "v9_single_stroke.sbn");
    ASSERT_TRUE(file.ok()) << file.error();
    const BuiltinTextLayouter layouter;
    const ConvertedPages out = convert_saber_pages(file->document, file->assets, assets.path(), layouter);
    const StrokeData& ink = out.pages[0].strokes.at(0);
    ASSERT_EQ(ink.samples.size(), 3u);
    // Size 25 with pressures 0.1, 0.5, 0.9 and influence 0.5: widths 15, 25, 35 Saber units.
    EXPECT_NEAR(ink.width, 35.0f * s / 1.5f, 1e-3);
    // A sample of pressure p is drawn ink.width * (0.5 + p) wide, so the widest point gets p = 1
    // and the stroke width is the greatest width divided by 1.5. Here that is 35 * 2.1 / 1.5 = 49,
    // and the first sample gets 15 / 35 * 1.5 - 0.5 = 0.143.
    EXPECT_NEAR(ink.samples[0].p, 15.0f / 35.0f * 1.5f - 0.5f, 1e-4);
    EXPECT_NEAR(ink.samples[1].p, 25.0f / 35.0f * 1.5f - 0.5f, 1e-4);
    EXPECT_NEAR(ink.samples[2].p, 1.0f, 1e-4);
    // The offset is added before scaling: a point at the stroke's origin lands at 10 * 2.1 = 21.
    EXPECT_NEAR(ink.samples[0].x, 10.0f * s, 1e-3);  // the stroke's offset (10, 14)
    EXPECT_NEAR(ink.samples[0].y, 14.0f * s, 1e-3);
    EXPECT_NEAR(ink.samples[2].x, (555.555555f + 10.0f) * s, 1e-2);
    EXPECT_EQ(ink.color, (Rgba{0.0f, 0.0f, 0.0f, 1.0f}));
    EXPECT_EQ(ink.tool, StrokeTool::Pen);
  }
  {
    auto file = open_saber_file(kPeers / "v9_quill.sbn");
    ASSERT_TRUE(file.ok()) << file.error();
    const BuiltinTextLayouter layouter;
    const ConvertedPages out = convert_saber_pages(file->document, file->assets, assets.path(), layouter);
    const StrokeData& text = out.pages[0].strokes.at(0);
    ASSERT_TRUE(text.text);
    EXPECT_EQ(text.text->content, "h1\nh2\nh3\nn");
    // Text geometry follows the line height. With 90 units the font size is 0.8 * 90 * 2.1 =
    // 151.2, and half a line stays free on each side, so the box starts at x = 94.5 and wraps
    // after 1911.
    const float l = 90.0f;
    EXPECT_NEAR(text.text->size, 0.8f * l * s, 1e-3);
    EXPECT_NEAR(text.text->wrap_width, (1000.0f - l) * s, 1e-2);
    EXPECT_NEAR(text.samples[0].x, 0.5f * l * s, 1e-3);
    EXPECT_NEAR(text.samples[0].y, 1.2f * l * s, 1e-3);
  }
  {
    auto file = open_saber_file(kPeers / "v11_image.sbn");
    ASSERT_TRUE(file.ok()) << file.error();
    const BuiltinTextLayouter layouter;
    const ConvertedPages out = convert_saber_pages(file->document, file->assets, assets.path(), layouter);
    const StrokeData& pic = out.pages[0].strokes.at(0);
    ASSERT_TRUE(pic.image);
    EXPECT_TRUE(fs::exists(assets / *pic.image));
    // A picture is stored as its corners: sample 0 is the top left and sample 2 lies diagonally
    // opposite, at origin plus width and height.
    ASSERT_EQ(pic.samples.size(), 4u);
    EXPECT_NEAR(pic.samples[0].x, 178.0f * s, 1e-3);
    EXPECT_NEAR(pic.samples[0].y, 242.0f * s, 1e-3);
    EXPECT_NEAR(pic.samples[2].x, (178.0f + 256.0f) * s, 1e-3);
    EXPECT_NEAR(pic.samples[2].y, (242.0f + 255.0f) * s, 1e-3);
  }
}

// Covers the point encodings of the binary form, the rule for what counts as skipped, and assets
// found as sibling files.
TEST(SaberImport, BinaryNoteWithAssetsBesideIt) {
  TempDir dir;
  Bson points;
  // Copies the floats in the host's byte order, four bytes each. Passing the length matters, since
  // the bytes may contain zeros. The parameter hides the namespace alias fs inside the lambda.
  auto floats = [](std::initializer_list<float> fs) {
    std::string b;
    for (float f : fs) b.append(reinterpret_cast<const char*>(&f), 4);
    return b;
  };
  points.push_bin(floats({10, 20, 1.0f}))                // x, y and pressure
      .push_bin(floats({30, 40}))                       // no pressure
      .push_bin(floats({50, 60, 0.0f}) + "x")           // bytes past whole floats are ignored
      .push_bin(floats({NAN, 60}))                      // not finite: left out
      .push(Bson().dbl("x", 70).dbl("y", 80).dbl("p", 0.5));
  // A single float is an x without a y, so this stroke ends up with no point at all.
  Bson short_points;
  short_points.push_bin(floats({1}));
  Bson strokes;
  // The colour is packed as alpha, red, green, blue, so 0xFF0000FF is opaque blue. It does not fit
  // a signed 32-bit integer, hence i64.
  strokes.push(Bson().str("ty", "Pen").dbl("s", 10).arr("p", points).i64("c", 0xFF0000FFll))
      .push(Bson().arr("p", short_points))  // no usable point: counted
      .push(Bson().str("ty", "Eraser").arr("p", points));  // dropped, not counted
  Bson images;
  images.push(Bson().i32("a", 0).str("e", ".png").dbl("x", 0).dbl("y", 0).dbl("w", 100).dbl("h", 50));
  images.push(Bson().i32("a", 9).str("e", ".png"));  // no such asset: counted
  Bson page;
  page.dbl("w", 1000).dbl("h", 1400).arr("s", strokes).arr("i", images);
  const std::string note = Bson().str("p", "grid").arr("z", Bson().push(page)).bytes();
  // Asset n of a note sits beside it under the note's full name plus "." and n, so picture 0 is
  // Heft.sbn2.0.
  test::write_file(dir / "Heft.sbn2", note);
  test::write_file(dir / "Heft.sbn2.0", png_bytes());

  const BuiltinTextLayouter layouter;
  TempDir root;
  auto nb = import_file(root.path(), "Heft", dir / "Heft.sbn2", layouter);
  ASSERT_TRUE(nb.ok()) << nb.error();
  // One for the stroke without a usable point and one for the picture whose asset 9 does not
  // exist. The eraser stroke adds nothing.
  EXPECT_EQ(nb->skipped, 2u);
  EXPECT_EQ(nb->skipped_kinds[static_cast<size_t>(SkippedKind::Picture)], 1u) << "the picture is named, the stroke not";
  ASSERT_EQ(nb->document.pages.size(), 1u);
  const Page& p = nb->document.pages[0];
  EXPECT_EQ(p.background, Background::Grid5mm);
  // The picture comes first although the page lists its strokes before its images, so ink lies
  // above pictures.
  ASSERT_EQ(p.strokes.size(), 2u);
  EXPECT_TRUE(p.strokes[0].image);
  const Stroke& ink = p.strokes[1];
  EXPECT_EQ(ink.color, (Rgba{0.0f, 0.0f, 1.0f, 1.0f}));
  // Of five points only the one with NAN is dropped. Index 3 is therefore the point written as a
  // map, at y = 80 * 2.1 = 168.
  ASSERT_EQ(ink.points.size(), 4u);
  EXPECT_NEAR(ink.points[0].x, 10.0f * 2.1f, 1e-3);
  EXPECT_NEAR(ink.points[3].y, 80.0f * 2.1f, 1e-3);
}

TEST(SaberImport, ArchiveWithPdfPicturesAndDocumentInAFolder) {
  TempDir dir;
  // Pages 1 and 4 differ in size from the others, so the width and height checked below prove that
  // the right page was looked up.
  const std::string pdf = test::cairo_pdf({{595, 842}, {842, 595}, {595, 842}, {595, 842}, {300, 400}});
  // pdfi counts from zero: 1 is the landscape page, 4 the last of the five.
  auto pdf_page = [](int pdfi) { return Bson().doc("b", Bson().str("e", ".pdf").i32("a", 0).i32("pdfi", pdfi)); };
  Bson pages;
  pages.push(pdf_page(1))
      .push(pdf_page(4))
      .push(pdf_page(7))                                  // beyond the PDF's five pages: counted
      .push(Bson().doc("b", Bson().str("e", ".pdf")))     // no asset number: counted
      .push(Bson().doc("b", Bson().i32("a", 1).str("e", ".png").dbl("nw", 256).dbl("nh", 128)))
      .push(Bson().null("b"));                            // no background, nothing counted
  const std::string note = Bson().arr("z", pages).bytes();
  // Note and assets share the folder "notes/", because assets are looked up by the note's full
  // member name.
  const std::string archive = test::zip_of({{"notes/Heft.sbn2", note, true},
                                            {"notes/Heft.sbn2.0", pdf, true},
                                            {"notes/Heft.sbn2.1", png_bytes()}});
  test::write_file(dir / "Heft.sba", archive);

  const BuiltinTextLayouter layouter;
  TempDir root;
  auto nb = import_file(root.path(), "Heft", dir / "Heft.sba", layouter);
  ASSERT_TRUE(nb.ok()) << nb.error();
  // The two PDF references that lead nowhere are counted, yet their pages stay, which is why six
  // pages are expected.
  EXPECT_EQ(nb->skipped, 2u);
  const auto& pg = nb->document.pages;
  ASSERT_EQ(pg.size(), 6u);
  ASSERT_TRUE(pg[0].pdf_background);
  ASSERT_TRUE(pg[1].pdf_background);
  // Pages that use the same PDF share one stored asset; the count of .pdf files at the end checks
  // this on disk.
  EXPECT_EQ(pg[0].pdf_background->asset, pg[1].pdf_background->asset);
  EXPECT_EQ(pg[0].pdf_background->page, 1u);
  EXPECT_NEAR(pg[0].pdf_background->width_pt, 842.0f, 0.01);
  EXPECT_EQ(pg[1].pdf_background->page, 4u);
  EXPECT_NEAR(pg[1].pdf_background->height_pt, 400.0f, 0.01);
  EXPECT_FALSE(pg[2].pdf_background);
  EXPECT_FALSE(pg[3].pdf_background);
  EXPECT_TRUE(pg[0].strokes.empty());  // a PDF background adds no picture
  // The picture background keeps its 2:1 aspect, full page width from the top.
  ASSERT_EQ(pg[4].strokes.size(), 1u);
  const Stroke& bg = pg[4].strokes[0];
  ASSERT_TRUE(bg.image);
  EXPECT_NEAR(bg.points[0].x, 0.0f, 1e-3);
  EXPECT_NEAR(bg.points[0].y, 0.0f, 1e-3);
  // The picture is stretched to the page width rather than scaled by 2.1: 256 by 128 becomes 2100
  // by 2100 * 128 / 256 = 1050.
  EXPECT_NEAR(bg.points[2].x, 2100.0f, 1e-2);
  EXPECT_NEAR(bg.points[2].y, 1050.0f, 1e-2);
  EXPECT_TRUE(pg[5].strokes.empty());
  size_t pdfs = 0;
  // The comparison adds 1 for a PDF and 0 for anything else, so the stored PNG does not count.
  for (const auto& e : fs::directory_iterator(nb->dir / "assets")) pdfs += e.path().extension() == ".pdf";
  EXPECT_EQ(pdfs, 1u);
}

// Checks the lookup alone, without any note: a sibling file in one case, an archive member in the
// other, and an empty result when nothing matches.
TEST(SaberImport, AssetsComeFromBesideTheFileOrFromTheArchiveFolder) {
  TempDir dir;
  test::write_file(dir / "a.sbn.3", "three");
  SaberAssetSource beside;
  beside.file = dir / "a.sbn";
  EXPECT_EQ(saber_asset(beside, 3), "three");
  EXPECT_FALSE(saber_asset(beside, 4));
  SaberAssetSource archive;
  archive.document_member = "sub/a.sbn2";
  // The second member has the right number but lies outside "sub/", so asking for asset 4 must not
  // find it.
  archive.members = {{"sub/a.sbn2.3", "member"}, {"a.sbn2.4", "elsewhere"}};
  EXPECT_EQ(saber_asset(archive, 3), "member");
  EXPECT_FALSE(saber_asset(archive, 4));
}

TEST(SaberImport, RefusedFilesSayWhyAndLeaveNoFolder) {
  TempDir dir;
  // A valid empty note, so the archives that contain it are refused for their container and not
  // for the note.
  const std::string note = Bson().arr("z", Bson()).bytes();
  Member huge_a{"a.bin", "x"}, huge_b{"b.bin", "y"};
  // Both members hold one byte but claim 200 MiB each, which gives a 400 MiB total without a large
  // fixture.
  huge_a.claimed_size = 200ll << 20;
  huge_b.claimed_size = 200ll << 20;
  Member odd_method{"notes.sbn2.0", "x"};
  // The odd method sits on an asset while the note itself is readable: one bad member refuses the
  // whole archive.
  odd_method.method = 12;
  // A top-level JSON array gets its own message, asking for a re-save in a current Saber. Inside
  // an archive the note must be binary, so JSON there is no Saber file. Faults of the container
  // itself are reported as a damaged zip.
  const struct {
    const char* name;
    std::string bytes;
    const char* error;
  } cases[] = {
      {"noise.sbn", "no note at all", "Keine Saber-Datei"},
      {"empty.sbn2", "", "Keine Saber-Datei"},
      {"trailing.sbn", "{\"z\": []} x", "Keine Saber-Datei"},
      {"array.sbn", "[1, 2]", "Saber-Datei zu alt: bitte in einem aktuellen Saber öffnen und neu speichern"},
      {"no_document.sba", test::zip_of({{"notes.txt", note}}), "Keine Saber-Datei"},
      {"json_document.sba", test::zip_of({{"notes.sbn2", "{\"z\": []}"}}), "Keine Saber-Datei"},
      {"odd_method.sba", test::zip_of({{"notes.sbn2", note}, odd_method}), "Datei beschädigt: zip"},
      {"too_much.sba", test::zip_of({{"notes.sbn2", note}, huge_a, huge_b}), "Datei beschädigt: zip"},
      {"no_end.sba", std::string("PK\3\4", 4) + note + std::string(40, '\0'), "Datei beschädigt: zip"},
  };
  const BuiltinTextLayouter layouter;
  TempDir root;
  for (const auto& c : cases) {
    test::write_file(dir / c.name, c.bytes);
    auto nb = import_file(root.path(), "Heft", dir / c.name, layouter);
    ASSERT_FALSE(nb.ok()) << c.name;
    EXPECT_EQ(nb.error(), c.error) << c.name;
    // The root is shared by the cases, so a folder left by any one of them makes this fail.
    EXPECT_EQ(folders_in(root.path()), 0u) << c.name;
  }
  auto missing = import_file(root.path(), "Heft", dir / "missing.sbn", layouter);
  ASSERT_FALSE(missing.ok());
  // The wording is left open here; the message only has to stay on one line.
  EXPECT_EQ(missing.error().find('\n'), std::string::npos);
  EXPECT_EQ(folders_in(root.path()), 0u);
}

TEST(SaberImport, SizeIsCheckedBeforeReading) {
  TempDir dir;
  // The limit is inclusive: a file of exactly that size passes the size check and is then refused
  // for its content, while one byte more is refused for its size.
  for (const uint64_t size : {kSaberSizeLimit, kSaberSizeLimit + 1}) {
    const fs::path p = dir / ("big" + std::to_string(size) + ".sbn");
    test::write_file(p, "");
    fs::resize_file(p, size);  // sparse: costs no disk
    auto file = open_saber_file(p);
    ASSERT_FALSE(file.ok());
    EXPECT_EQ(file.error(), size > kSaberSizeLimit ? "Die Datei ist zu groß" : "Keine Saber-Datei") << size;
  }
}

TEST(SaberConversion, PageSizesAndPatterns) {
  TempDir assets;
  // Only pages wider than tall get a size of their own: 2970 wide and, for 1400 by 1000, 2970 *
  // 1000 / 1400 = 2121 high in whole units. A height of 0 counts as 1, so 5 by 0 gives 2970 / 5 =
  // 594. Pattern names are case-sensitive, unknown ones mean blank, and an empty page list still
  // yields one page.
  const struct {
    const char* json;
    std::optional<PageSize> size;
    Background background;
  } cases[] = {
      {R"({"z":[{"w":1400,"h":1000}]})", PageSize{2970.0f, 2121.0f}, Background::Blank},
      {R"({"z":[[1400,1000]]})", PageSize{2970.0f, 2121.0f}, Background::Blank},
      {R"({"z":[{"w":1000,"h":1000}],"p":"dots"})", std::nullopt, Background::DotGrid},
      {R"({"z":[{"w":5,"h":0}],"p":"college-rtl"})", PageSize{2970.0f, 594.0f}, Background::Lined},
      {R"({"z":[{"w":-4,"h":-3}]})", std::nullopt, Background::Blank},
      {R"({"z":[{}],"p":"cornell"})", std::nullopt, Background::Lined},
      {R"({"z":[{}],"p":"college"})", std::nullopt, Background::Lined},
      {R"({"z":[{}],"p":"grid"})", std::nullopt, Background::Grid5mm},
      {R"({"z":[{}],"p":"Grid"})", std::nullopt, Background::Blank},
      {R"({"z":[{}],"p":7})", std::nullopt, Background::Blank},
      {R"({"z":[]})", std::nullopt, Background::Blank},
  };
  for (const auto& c : cases) {
    const ConvertedPages out = convert_json(c.json, assets.path());
    ASSERT_EQ(out.pages.size(), 1u) << c.json;
    EXPECT_EQ(out.pages[0].size, c.size) << c.json;
    EXPECT_EQ(out.pages[0].background, c.background) << c.json;
    EXPECT_EQ(out.pages[0].id, 1u);
    EXPECT_EQ(out.pages[0].format_version, 9u);
  }
}

TEST(SaberConversion, LandscapeContentIsScaledAndCentred) {
  TempDir assets;
  const ConvertedPages out = convert_json(R"({"z":[{"w":1400,"h":1000,"s":[{"p":[{"x":0,"y":0},{"x":1400,"y":1000}]}]}]})",
                                          assets.path());
  const StrokeData& ink = out.pages[0].strokes.at(0);
  // Height is the tighter side here: 2121 / 1000 = 2.121 against 2970 / 1400 = 2.1214. The content
  // is then 2969.4 wide, and the spare 0.6 is split between left and right.
  const float s = 2121.0f / 1000.0f;
  EXPECT_NEAR(ink.samples[0].x, (2970.0f - 1400.0f * s) / 2.0f, 1e-3);  // 0.3
  EXPECT_NEAR(ink.samples[1].x, 2970.0f - (2970.0f - 1400.0f * s) / 2.0f, 1e-2);
  EXPECT_NEAR(ink.samples[1].y, 2121.0f, 1e-2);
}

TEST(SaberConversion, TopLevelItemsGoToTheirPages) {
  TempDir assets;
  // Without a page list there is one page. An item with no page number belongs to page 0.
  const ConvertedPages one = convert_json(
      R"({"s":[{"p":[{"x":1,"y":1}]},{"i":0,"p":[{"x":1,"y":1}]},{"i":1,"p":[{"x":1,"y":1}]}]})", assets.path());
  ASSERT_EQ(one.pages.size(), 1u);
  EXPECT_EQ(one.pages[0].strokes.size(), 2u);
  EXPECT_EQ(one.skipped, 0u);  // the item of a page that does not exist is left out silently

  // Page numbers are truncated, so 1.9 means the second page.
  const ConvertedPages two = convert_json(R"({"z":[{},{}],"s":[{"i":1.9,"p":[{"x":1,"y":1}]},{"i":5,"p":[]}]})",
                                          assets.path());
  ASSERT_EQ(two.pages.size(), 2u);
  EXPECT_EQ(two.pages[0].strokes.size(), 0u);
  EXPECT_EQ(two.pages[1].strokes.size(), 1u);
  EXPECT_EQ(two.pages[1].id, 2u);
}

TEST(SaberConversion, PageItemsByTheirPageNumber) {
  auto doc = parse_json_value(R"({"s":[{"i":0},{},{"i":"2"},{"i":2.9},{"i":-3},7,{"i":1e300}]})");
  ASSERT_TRUE(doc.ok());
  const SaberValue tree = saber_document_from_json(*doc);
  // The result points into the tree, so the tree has to outlive it.
  const std::vector<const SaberValue*> page0 = saber_page_items(tree, 's', 0);
  ASSERT_EQ(page0.size(), 5u);  // 0, none, a string, -3 and the number 7 that is no map
  // Entries 0, 1, 2, 4 and 5 belong to page 0 and keep their order, so the fourth hit is entry 4,
  // the one with -3.
  EXPECT_EQ(page0[3], &saber_find(tree, "s")->items[4]);
  EXPECT_EQ(saber_page_items(tree, 's', 2).size(), 1u);
  // 1e300 is clamped to the largest index instead of overflowing.
  EXPECT_EQ(saber_page_items(tree, 's', UINT64_MAX).size(), 1u);
  EXPECT_TRUE(saber_page_items(tree, 'i', 0).empty());
}

TEST(SaberConversion, JsonNumbersKeepTheirKind) {
  auto doc = parse_json_value(R"([18446744073709551615, 9223372036854775807, -1, 1.0, null, true, "t", {"k": []}])");
  ASSERT_TRUE(doc.ok());
  const SaberValue v = saber_document_from_json(*doc);
  ASSERT_EQ(v.items.size(), 8u);
  // 2^64 - 1 does not fit a signed 64-bit integer, so it becomes a Float and rounds to 2^64.
  EXPECT_EQ(v.items[0].kind, Kind::Float);
  EXPECT_EQ(v.items[0].real, 18446744073709551616.0);
  EXPECT_EQ(v.items[1].kind, Kind::Int);
  EXPECT_EQ(v.items[1].integer, INT64_MAX);
  EXPECT_EQ(v.items[2].kind, Kind::Int);
  EXPECT_EQ(v.items[2].integer, -1);
  // 1.0 stays a Float although it is a whole number; the kind follows the notation.
  EXPECT_EQ(v.items[3].kind, Kind::Float);
  EXPECT_EQ(v.items[4].kind, Kind::Null);
  EXPECT_TRUE(v.items[5].boolean);
  EXPECT_EQ(v.items[6].text, "t");
  EXPECT_EQ(v.items[7].kind, Kind::Map);
  EXPECT_EQ(saber_find(v.items[7], "k")->kind, Kind::Array);
  // Negative numbers and NAN become 0, fractions are cut off, and values too large are clamped, so
  // the result is defined for every one of these inputs.
  EXPECT_EQ(saber_index(-3.0), 0u);
  EXPECT_EQ(saber_index(NAN), 0u);
  EXPECT_EQ(saber_index(2.9), 2u);
  EXPECT_EQ(saber_index(1e30), UINT64_MAX);
}

TEST(SaberConversion, StrokeToolsColoursAndPressure) {
  TempDir assets;
  // A stroke that cannot be read counts as skipped, while erasers and laser pointers are left out
  // without counting.
  const struct {
    const char* what;
    const char* stroke;
    bool kept;
    uint64_t skipped;
  } cases[] = {
      {"one point is enough", R"({"p":[{"x":1,"y":2}]})", true, 0},
      {"no points", R"({"p":[]})", false, 1},
      {"points without y", R"({"p":[{"x":1}]})", false, 1},
      {"not a map", R"(5)", false, 1},
      {"an eraser", R"({"ty":"Eraser","p":[{"x":1,"y":2}]})", false, 0},
      {"a laser pointer", R"({"ty":"LaserPointer","p":[{"x":1,"y":2}]})", false, 0},
      {"an unknown shape", R"({"shape":"star","p":[{"x":1,"y":2}]})", false, 1},
  };
  for (const auto& c : cases) {
    const ConvertedPages out = convert_json(std::string(R"({"z":[{"s":[)") + c.stroke + "]}]}", assets.path());
    EXPECT_EQ(out.pages[0].strokes.size(), c.kept ? 1u : 0u) << c.what;
    EXPECT_EQ(out.skipped, c.skipped) << c.what;
    // A dropped stroke uses up no id, so the ids of the kept ones stay gapless.
    EXPECT_EQ(out.next_stroke_id, c.kept ? 2u : 1u) << c.what;
  }

  // 2164260608 is 0x80FFFF00, half-transparent yellow, and 4278255360.0 is 0xFF00FF00, opaque
  // green; a colour written as a float is read just the same. The second stroke has neither size
  // nor tool, which gives size 10 and the pen.
  const ConvertedPages out = convert_json(
      R"({"z":[{"s":[
        {"ty":"Highlighter","c":2164260608,"p":[{"x":1,"y":2,"p":0.2}]},
        {"pe":false,"c":4278255360.0,"p":[{"x":1,"y":2,"p":0.1},{"x":3,"y":4,"p":0.9}]},
        {"ty":"Pencil","s":20,"t":1,"p":[{"x":1,"y":2,"p":0},{"x":3,"y":4,"p":1}]}
      ]}]})",
      assets.path());
  const auto& strokes = out.pages[0].strokes;
  ASSERT_EQ(strokes.size(), 3u);
  EXPECT_EQ(strokes[0].tool, StrokeTool::Highlighter);
  EXPECT_EQ(strokes[0].color[0], 1.0f);
  EXPECT_EQ(strokes[0].color[1], 1.0f);
  EXPECT_EQ(strokes[0].color[2], 0.0f);
  EXPECT_NEAR(strokes[0].color[3], 128.0f / 255.0f, 1e-6);
  // Without pressure every point is as wide as the size.
  EXPECT_NEAR(strokes[1].width, 10.0f * 2.1f / 1.5f, 1e-4);
  for (const SampleData& sample : strokes[1].samples) EXPECT_NEAR(sample.p, 1.0f, 1e-6);
  EXPECT_EQ(strokes[1].color, (Rgba{0.0f, 1.0f, 0.0f, 1.0f}));
  EXPECT_EQ(strokes[1].tool, StrokeTool::Pen);
  // Full influence: pressure 0 gives the 5 % floor, pressure 1 twice the size.
  EXPECT_NEAR(strokes[2].width, 40.0f * 2.1f / 1.5f, 1e-3);
  // The floor of 5 % of size 20 is a width of 1, and 1 / 40 * 1.5 - 0.5 = -0.46 is below the
  // range, so the pressure is clamped to 0.
  EXPECT_NEAR(strokes[2].samples[0].p, 0.0f, 1e-6);
  EXPECT_NEAR(strokes[2].samples[1].p, 1.0f, 1e-6);
}

TEST(SaberConversion, DrawnShapesIgnoreTheOffset) {
  TempDir assets;
  const ConvertedPages out = convert_json(
      R"({"z":[{"s":[
        {"shape":"rect","rl":10,"rt":20,"rw":30,"rh":40,"ox":500,"oy":500,"p":[{"x":1,"y":1}]},
        {"shape":"circle","cx":100,"cy":200,"r":50,"ox":500}
      ]}]})",
      assets.path());
  const auto& strokes = out.pages[0].strokes;
  ASSERT_EQ(strokes.size(), 2u);
  // Four corners plus the first one again close the outline. The far corner is (10 + 30, 20 + 40)
  // = (40, 60); neither the offset of 500 nor the point in "p" has any effect.
  ASSERT_EQ(strokes[0].samples.size(), 5u);
  EXPECT_NEAR(strokes[0].samples[0].x, 10.0f * 2.1f, 1e-4);
  EXPECT_NEAR(strokes[0].samples[2].x, 40.0f * 2.1f, 1e-4);
  EXPECT_NEAR(strokes[0].samples[2].y, 60.0f * 2.1f, 1e-4);
  EXPECT_EQ(strokes[0].samples[4].x, strokes[0].samples[0].x);
  // 64 segments need 65 samples, the last one back at the start. The circle begins at its right
  // edge, x = 100 + 50, and a quarter turn on, at sample 16, it reaches y = 200 + 50. It needs no
  // "p" at all.
  ASSERT_EQ(strokes[1].samples.size(), 65u);
  EXPECT_NEAR(strokes[1].samples[0].x, 150.0f * 2.1f, 1e-3);
  EXPECT_NEAR(strokes[1].samples[16].y, 250.0f * 2.1f, 1e-2);
  EXPECT_NEAR(strokes[1].samples[64].x, 150.0f * 2.1f, 1e-3);
  EXPECT_NEAR(strokes[1].samples[64].y, 200.0f * 2.1f, 1e-3);
}

TEST(SaberConversion, RichTextBecomesOneBox) {
  TempDir assets;
  const ConvertedPages out = convert_json(
      R"({"l":40,"z":[{"q":[{"insert":"Wort\n"},{"insert":5},{"insert":"zwei\n\n","attributes":{"bold":true}},7]}]})",
      assets.path());
  ASSERT_EQ(out.pages[0].strokes.size(), 1u);
  const StrokeData& box = out.pages[0].strokes[0];
  ASSERT_TRUE(box.text);
  // The string inserts are joined, others passed over, and the line breaks at the end removed. The
  // bold attribute does not split the text.
  EXPECT_EQ(box.text->content, "Wort\nzwei");
  EXPECT_TRUE(box.typeset);
  EXPECT_EQ(box.text->font, FontFamily::Sans);
  EXPECT_EQ(box.color, (Rgba{0.0f, 0.0f, 0.0f, 1.0f}));
  // The ideographic space U+3000 counts as blank too, so no empty box is made, and nothing is
  // reported as skipped.
  const ConvertedPages blank = convert_json(R"({"z":[{"q":[{"insert":"\n \u3000\n"}]}]})", assets.path());
  EXPECT_TRUE(blank.pages[0].strokes.empty());
  EXPECT_EQ(blank.skipped, 0u);
}

TEST(SaberConversion, PicturesFromInlineBytesAndSvg) {
  TempDir assets;
  std::string numbers;
  // unsigned char matters: the first PNG byte is 137 and would come out as -119 from a signed
  // char.
  for (unsigned char ch : png_bytes()) numbers += (numbers.empty() ? "" : ",") + std::to_string(ch);
  // Single quotes keep the markup valid inside the double-quoted JSON string.
  const std::string svg = "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'>"
                          "<rect width='10' height='10' fill='red'/></svg>";
  const std::string json = R"({"z":[{"i":[
      {"b":[)" + numbers + R"(],"e":".png","x":0,"y":0,"w":10,"h":10},
      {"b":")" + svg + R"(","e":".svg","x":0,"y":0,"w":100,"h":50},
      {"b":")" + svg + R"(","e":".SVG","x":0,"y":0,"w":100,"h":50},
      {"b":"not a picture","e":".png"},
      {"e":".png"},
      3
    ]}]})";
  const ConvertedPages out = convert_json(json, assets.path());
  // Kept are the PNG given as an array of byte values and the lower-case .svg.
  EXPECT_EQ(out.pages[0].strokes.size(), 2u);
  EXPECT_EQ(out.skipped, 4u);  // capital .SVG goes to the picture decoders, which refuse it
  const StrokeData& drawn = out.pages[0].strokes.at(1);
  ASSERT_TRUE(drawn.image);
  // The SVG is stored as a rendered PNG, so the asset's extension differs from the one in the
  // note.
  EXPECT_EQ(fs::path(*drawn.image).extension(), ".png");
  // The size comes from the note's box, 100 * 2.1 = 210, and not from the 10 by 10 of the SVG.
  EXPECT_NEAR(drawn.samples[1].x - drawn.samples[0].x, 210.0f, 1e-3);
  EXPECT_TRUE(fs::exists(assets / *drawn.image));
}

}  // namespace
}  // namespace tavrin
