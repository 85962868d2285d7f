// The exported PDF as its readers see it: qpdf checks its structure, poppler's tools render its
// pages, list its fonts and give back its text.
#include "export/pdf_export.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <limits>
#include <regex>

#include "base/text.h"
#include "export/page_content.h"
#include "export/pdf_background.h"
#include "media/builtin_faces.h"
#include "model/record_build.h"
#include "support/picture_files.h"
#include "support/synthetic_strokes.h"
#include "support/temp_dir.h"
#include "text/text_layout.h"

namespace tavrin {
namespace {

const std::string kJpegAsset = std::string(64, 'a') + ".jpg";
const std::string kPngAsset = std::string(64, 'b') + ".png";
const std::string kHugeAsset = std::string(64, 'c') + ".png";
const std::string kMissingPdf = std::string(64, 'd') + ".pdf";

struct Tool {
  int status = -1;
  std::string out;
};

Tool run(const std::string& command) {
  Tool r;
  FILE* p = ::popen((command + " 2>&1").c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  r.status = ::pclose(p);
  return r;
}

std::string quoted(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

StrokeData ink(std::vector<StrokePoint> points, Rgba colour, float width, StrokeTool tool = StrokeTool::Pen) {
  StrokeData s;
  s.color = colour;
  s.width = width;
  s.tool = tool;
  for (const StrokePoint& p : points) s.samples.push_back({p.x, p.y, 0.6f, p.t});
  return s;
}

StrokeData box(float x, float y, float w, float h) {
  StrokeData s;
  s.color = {1, 1, 1, 1};
  s.width = 0;
  for (auto [px, py] : {std::pair{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}}) s.samples.push_back({px, py, 1.0f, 0.0});
  return s;
}

StrokeData text_box(float x, float y, std::string content, FontFamily font) {
  StrokeData s = box(x, y, 1200, 200);
  s.color = {0.1f, 0.1f, 0.5f, 1.0f};
  s.text = TextBox{std::move(content), 60.0f, font, 1200.0f};
  s.typeset = true;
  return s;
}

StrokeData picture(float x, float y, float w, float h, const std::string& asset) {
  StrokeData s = box(x, y, w, h);
  s.image = asset;
  return s;
}

Page page_of(PageData data) {
  data.format_version = 9;
  return page_from_record(data, BuiltinTextLayouter{});
}

// A page with everything a page can hold.
Page full_page() {
  PageData d;
  d.id = 1;
  d.background = Background::Grid5mm;
  d.title = "Übersicht";
  const std::vector<Vec2> zigzag{{200, 300}, {600, 500}, {1000, 300}, {1400, 500}};
  d.strokes.push_back(ink(synth::along_path(zigzag, 8.0f), {0, 0, 0, 1}, 6.0f));
  d.strokes.push_back(ink(synth::circle({1500, 1200}, 250, 64), {0.8f, 0.1f, 0.1f, 1}, 8.0f));
  const std::vector<Vec2> line{{200, 1800}, {1800, 1800}};
  d.strokes.push_back(ink(synth::along_path(line, 10.0f), {1, 0.9f, 0, 0.4f}, 40.0f, StrokeTool::Highlighter));
  d.strokes.push_back(text_box(200, 2000, "Hallo Welt", FontFamily::Sans));
  d.strokes.push_back(text_box(200, 2300, "int x = 1;", FontFamily::Mono));
  d.strokes.push_back(picture(200, 700, 600, 400, kJpegAsset));
  d.strokes.push_back(picture(1000, 700, 400, 400, kPngAsset));
  Comment c;
  c.author = "Anna";
  c.text = "Bitte prüfen";
  c.x = 500;
  c.y = 500;
  d.comments.push_back(c);
  return page_of(d);
}

struct Exported {
  test::TempDir dir;
  std::filesystem::path pdf;
  std::string bytes;
  std::string stderr_text;
};

// A one-page PDF of our own, used as the source of a PDF background.
Result<std::string, std::string> page_to_pdf_bytes(const Page& page) {
  PdfExportInput input;
  input.page_count = 1;
  input.page = [&](size_t) -> Result<Page, std::string> { return page.clone(); };
  PdfFile file;
  auto status = write_notebook_pdf(file, input);
  if (!status) return make_error(status.error());
  return file.buffer;
}

void write_assets(const std::filesystem::path& assets) {
  std::filesystem::create_directories(assets);
  test::write_file(assets / kJpegAsset, test::jpeg_file(64, 48));
  test::write_file(assets / kPngAsset, test::png_file(32, 32, test::pattern_rgba(32, 32)));
  test::write_file(assets / kHugeAsset, test::png_claiming(60000, 60000));
}

void export_pages(Exported& e, std::vector<Page> pages) {
  write_assets(e.dir / "assets");
  PdfExportInput input;
  input.page_count = pages.size();
  input.page = [&](size_t i) -> Result<Page, std::string> { return pages[i].clone(); };
  input.assets_dir = e.dir / "assets";
  e.pdf = e.dir / "out.pdf";
  PdfFile file;
  testing::internal::CaptureStderr();
  auto status = write_notebook_pdf(file, input);
  e.stderr_text = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(status) << status.error();
  e.bytes = file.buffer;
  test::write_file(e.pdf, e.bytes);
}

class NotebookPdf : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    exported_ = new Exported;
    PageData lined;
    lined.id = 2;
    lined.background = Background::Lined;
    lined.bookmarked = true;
    lined.strokes.push_back(picture(100, 100, 300, 300, kHugeAsset));
    PageData on_pdf;
    on_pdf.id = 3;
    on_pdf.pdf_background = PdfBackground{kMissingPdf, 0, 595.0f, 842.0f};
    PageData endless;
    endless.id = 4;
    endless.size = PageSize{100000.0f, 100000.0f};
    const std::vector<Vec2> path{{49000, 49000}, {49100, 49200}};
    endless.strokes.push_back(ink(synth::along_path(path, 10.0f), {0, 0, 1, 1}, 4.0f));
    export_pages(*exported_, {full_page(), page_of(lined), page_of(on_pdf), page_of(endless)});
  }
  static void TearDownTestSuite() { delete exported_; }
  static Exported* exported_;
};
Exported* NotebookPdf::exported_ = nullptr;

TEST_F(NotebookPdf, PassesQpdfCheckAndEveryPageRenders) {
  const Tool check = run("qpdf --check " + quoted(exported_->pdf));
  EXPECT_EQ(check.status, 0) << check.out;
  EXPECT_NE(check.out.find("No syntax or stream encoding errors"), std::string::npos) << check.out;
  const Tool render = run("pdftoppm -r 20 -png " + quoted(exported_->pdf) + " " + quoted(exported_->dir / "page"));
  ASSERT_EQ(render.status, 0) << render.out;
  for (int i = 1; i <= 4; ++i) {
    EXPECT_TRUE(std::filesystem::exists(exported_->dir / ("page-" + std::to_string(i) + ".png"))) << i;
  }
}

TEST_F(NotebookPdf, EmbedsBothFacesWholeAndGivesBackTheText) {
  const Tool fonts = run("pdffonts " + quoted(exported_->pdf));
  ASSERT_EQ(fonts.status, 0) << fonts.out;
  // Embedded, not a subset, with a Unicode map; numbered in the order the faces are first met.
  for (const char* face : {"TavrinFont0 ", "TavrinFont1 "}) {
    const std::regex row(std::string("\n") + face + " *CID TrueType +Identity-H +yes +no +yes");
    EXPECT_TRUE(std::regex_search(fonts.out, row)) << face << "\n" << fonts.out;
  }
  for (FontFamily family : {FontFamily::Sans, FontFamily::Mono}) {
    const std::string length = "/Length1 " + std::to_string(font_for_family(family).size()) + "/";
    EXPECT_NE(exported_->bytes.find(length), std::string::npos) << "the whole font file: " << length;
  }
  const Tool text = run("pdftotext -layout " + quoted(exported_->pdf) + " -");
  ASSERT_EQ(text.status, 0) << text.out;
  EXPECT_NE(text.out.find("Hallo Welt"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("int x = 1;"), std::string::npos) << text.out;
}

TEST_F(NotebookPdf, KeepsJpegDctEncodedAndCarriesLayersNotesAndOutline) {
  const std::string& b = exported_->bytes;
  EXPECT_NE(b.find("/Filter/DCTDecode"), std::string::npos);
  for (const char* layer : {"(Background)", "(PDF)", "(Images)", "(Text)", "(Ink)"}) {
    EXPECT_NE(b.find(std::string("/Type/OCG/Name") + layer), std::string::npos) << layer;
  }
  EXPECT_NE(b.find("/TavrinAlpha40<</Type/ExtGState/ca 0.4/CA 0.4>>"), std::string::npos);
  EXPECT_NE(b.find("/Subtype/Text"), std::string::npos);
  EXPECT_NE(b.find("/Type/Outlines"), std::string::npos);
  EXPECT_NE(b.find("/Count 2>>"), std::string::npos) << "the titled and the bookmarked page";
}

TEST_F(NotebookPdf, MissingPdfSourceFallsBackToAPlaceholderAndSaysWhyTwice) {
  const std::string& err = exported_->stderr_text;
  // Once for the vector background it could not place, once for the picture it could not make.
  for (const std::string line : {"[PDF-Export] Seite 1 des PDFs als Bild statt als Vektor: ",
                                 "[PDF-Export] PDF-Seite 1 nicht darstellbar: "}) {
    ASSERT_NE(err.find(line), std::string::npos) << err;
    EXPECT_EQ(err.find(line), err.rfind(line)) << "once:\n" << err;
  }
}

TEST_F(NotebookPdf, EndlessPageIsCutToItsContent) {
  // Stroke box 49000..49100 × 49000..49200 widened by 102: from 48650 (a 350 multiple) to 49202
  // and 49302, i.e. 552 × 652 units.
  const Tool info = run("pdfinfo -f 4 -l 4 " + quoted(exported_->pdf));
  EXPECT_NE(info.out.find("156.472 x 184.819 pts"), std::string::npos) << info.out;
}

TEST(PdfExport, PictureClaimingTooManyPixelsBecomesAPlaceholder) {
  Exported e;
  PageData d;
  d.id = 9;
  d.strokes.push_back(picture(100, 100, 300, 300, kHugeAsset));
  export_pages(e, {page_of(d)});
  // Never decoded: the picture's place gets one grey pixel, and the cause is named.
  const size_t image = e.bytes.find("/Subtype/Image");
  ASSERT_NE(image, std::string::npos);
  EXPECT_EQ(e.bytes.find("/Subtype/Image", image + 1), std::string::npos);
  EXPECT_NE(e.bytes.find("/Subtype/Image/Width 1/Height 1/ColorSpace/DeviceRGB"), std::string::npos);
  EXPECT_NE(e.stderr_text.find("[PDF-Export] Bild '" + kHugeAsset + "' fehlt oder ist beschädigt: "), std::string::npos)
      << e.stderr_text;
  EXPECT_EQ(run("qpdf --check " + quoted(e.pdf)).status, 0);
}

TEST(PdfExport, PdfBackgroundBecomesAFormObjectWithItsText) {
  Exported e;
  PageData source;
  source.id = 1;
  source.strokes.push_back(text_box(300, 300, "Quellseite", FontFamily::Sans));
  auto source_pdf = page_to_pdf_bytes(page_of(source));
  ASSERT_TRUE(source_pdf) << source_pdf.error();
  const std::string asset = std::string(64, 'e') + ".pdf";
  std::filesystem::create_directories(e.dir / "assets");
  test::write_file(e.dir / "assets" / asset, source_pdf.value());
  PageData d;
  d.id = 5;
  d.pdf_background = PdfBackground{asset, 0, 595.28f, 841.89f};
  d.strokes.push_back(text_box(300, 1500, "Notiz darauf", FontFamily::Sans));
  PageData twice = d;
  twice.id = 6;
  export_pages(e, {page_of(d), page_of(twice)});
  EXPECT_EQ(e.stderr_text, "");
  EXPECT_NE(e.bytes.find("/Subtype/Form"), std::string::npos);
  EXPECT_NE(e.bytes.find("/TavrinPdf"), std::string::npos);
  const auto count = [&](const std::string& what) {
    size_t n = 0;
    for (size_t at = e.bytes.find(what); at != std::string::npos; at = e.bytes.find(what, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("/Subtype/Form"), 2u) << "a form for each page";
  // The source's font is copied once for both pages, beside the export's own.
  EXPECT_EQ(count("/Subtype/CIDFontType2") + count("/Subtype /CIDFontType2"), 2u);
  const Tool check = run("qpdf --check " + quoted(e.pdf));
  EXPECT_EQ(check.status, 0) << check.out;
  const Tool text = run("pdftotext " + quoted(e.pdf) + " -");
  EXPECT_NE(text.out.find("Quellseite"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("Notiz darauf"), std::string::npos) << text.out;
}

// One small page, object by object: the numbers, the key order and the content stream are
// those every reader of our files may rely on.
TEST(PdfExport, SmallPageObjectsAndContentByteForByte) {
  PageData d;
  d.id = 1;
  StrokeData line = ink({{100, 100, 0.0, 0.5f}, {200, 100, 0.01, 0.5f}}, {0, 0, 0, 1}, 5.0f, StrokeTool::Shape);
  line.shape = RecognizedShape{LineShape{{200, 300}, {1800, 300}}};
  d.strokes.push_back(line);
  Comment c;
  c.author = "abc";
  c.text = "Check";
  c.x = 1000;
  c.y = 1000;
  c.done = true;
  d.comments.push_back(c);
  Exported e;
  const Page page = page_of(d);
  PdfExportInput input;
  input.page_count = 1;
  input.page = [&](size_t) -> Result<Page, std::string> { return page.clone(); };
  input.pattern_colour = export_pattern_colour(0);
  input.author_colour = [](std::string_view author) {
    return author == "abc" ? Rgba{231 / 255.0f, 76 / 255.0f, 60 / 255.0f, 1.0f} : Rgba{0, 0, 0, 1};
  };
  PdfFile file;
  ASSERT_TRUE(write_notebook_pdf(file, input));
  e.pdf = e.dir / "small.pdf";
  test::write_file(e.pdf, file.buffer);
  const std::string& b = file.buffer;
  EXPECT_EQ(b.substr(0, 9), "%PDF-1.5\n");
  const std::pair<int, std::string> objects[] = {
      {1, "<</Type/Pages/Kids[7 0 R]/Count 1>>"},
      {2, "<</Type/OCG/Name(Background)>>"},
      {3, "<</Type/OCG/Name(Ink)>>"},
      {5, "<</Font<<>>/XObject<<>>/Properties<</MC0 2 0 R/MC1 3 0 R>>>>"},
      {6, "<</Type/Annot/Subtype/Text/Rect[283.46457 558.42523 303.46457 578.42523]/Contents (Check \\(erledigt\\))/T "
          "(abc)/Name/Comment/Open false/F 28/C[0.90588236 0.29803923 0.23529412]>>"},
      {7, "<</Type/Page/Parent 1 0 R/MediaBox[0 0 595.2756 841.8898]/Contents 4 0 R/Resources 5 0 R/Annots[6 0 R]>>"},
      {8, "<</Type/Catalog/Pages 1 0 R/OCProperties<</OCGs[2 0 R 3 0 R]/D<</Order[2 0 R 3 0 R]>>>>>>"},
      {9, "<</Title (tavrin Notebook)/Producer (tavrin)>>"},
  };
  for (const auto& [number, body] : objects) {
    const std::string head = "\n" + std::to_string(number) + " 0 obj\n";
    const size_t at = b.find(head);
    ASSERT_NE(at, std::string::npos) << number;
    EXPECT_EQ(b.substr(at + head.size(), body.size()), body) << number;
  }
  EXPECT_EQ(b.find("\n10 0 obj\n<</Type/XRef"), b.find("\n10 0 obj\n")) << "nothing but the cross-reference after";
  const Tool content = run("qpdf --show-object=4 --filtered-stream-data " + quoted(e.pdf));
  ASSERT_EQ(content.status, 0) << content.out;
  EXPECT_EQ(content.out,
            "/OC /MC0 BDC\nq\n0.9452768 0.9452768 0.9452768 RG\n0.4 w\n0.9452768 0.9452768 0.9452768 rg\nQ\nEMC\n"
            "/OC /MC1 BDC\nq\nq\n0 0 0 RG\n1.4173229 w\n0 J\n0 j\n56.69 756.85 m\n510.24 756.85 l\nS\nQ\nQ\n"
            "EMC");
  const Tool check = run("qpdf --check " + quoted(e.pdf));
  EXPECT_EQ(check.status, 0) << check.out;
}

// The numbers of a notebook with fonts, opacity states and a PDF background: the page tree,
// the fonts, the groups, page after page, the catalog and the info, then a state dictionary
// per page, then the source's block, the form and the stream that places it; in the file in
// that order.
TEST(PdfExport, ObjectsAreNumberedInTheOrderTheyAreMade) {
  Exported e;
  PageData source;
  source.id = 1;
  source.strokes.push_back(text_box(300, 300, "Quellseite", FontFamily::Sans));
  auto source_pdf = page_to_pdf_bytes(page_of(source));
  ASSERT_TRUE(source_pdf) << source_pdf.error();
  const std::string asset = std::string(64, 'f') + ".pdf";
  std::filesystem::create_directories(e.dir / "assets");
  test::write_file(e.dir / "assets" / asset, source_pdf.value());
  PageData first;
  first.id = 1;
  first.strokes.push_back(text_box(200, 300, "mono", FontFamily::Mono));
  const std::vector<Vec2> line{{200, 1800}, {1800, 1800}};
  first.strokes.push_back(ink(synth::along_path(line, 10.0f), {1, 0.9f, 0, 0.4f}, 40.0f, StrokeTool::Highlighter));
  PageData second;
  second.id = 2;
  second.strokes.push_back(text_box(200, 300, "sans", FontFamily::Sans));
  second.pdf_background = PdfBackground{asset, 0, 595.28f, 841.89f};
  export_pages(e, {page_of(first), page_of(second)});
  const std::string& b = e.bytes;

  std::vector<int> order;
  const std::regex head("\n(\\d+) 0 obj\n");
  for (auto it = std::sregex_iterator(b.begin(), b.end(), head); it != std::sregex_iterator(); ++it) {
    order.push_back(std::stoi((*it)[1]));
  }
  ASSERT_FALSE(order.empty());
  EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
  const auto body = [&](int n) {
    const std::string h = "\n" + std::to_string(n) + " 0 obj\n";
    const size_t at = b.find(h);
    return at == std::string::npos ? std::string() : b.substr(at + h.size(), b.find("endobj", at) - at - h.size());
  };
  EXPECT_EQ(body(1).rfind("<</Type/Pages/Kids[17 0 R 20 0 R]", 0), 0u) << body(1);
  // Font 0 is the Mono face, met first: file, descriptor, CID font, Unicode map, Type0.
  EXPECT_NE(body(2).find("/Length1 " + std::to_string(font_for_family(FontFamily::Mono).size())), std::string::npos);
  EXPECT_EQ(body(3).rfind("<</Type/FontDescriptor/FontName/TavrinFont0/", 0), 0u) << body(3);
  EXPECT_EQ(body(4).rfind("<</Type/Font/Subtype/CIDFontType2/BaseFont/TavrinFont0/", 0), 0u) << body(4);
  EXPECT_EQ(body(6).rfind("<</Type/Font/Subtype/Type0/BaseFont/TavrinFont0/Encoding/Identity-H/DescendantFonts[4 0 R]"
                          "/ToUnicode 5 0 R>>", 0),
            0u)
      << body(6);
  EXPECT_EQ(body(8).rfind("<</Type/FontDescriptor/FontName/TavrinFont1/", 0), 0u) << body(8);
  EXPECT_EQ(body(12), "<</Type/OCG/Name(Background)>>\n");
  EXPECT_EQ(body(13), "<</Type/OCG/Name(Text)>>\n");
  EXPECT_EQ(body(14), "<</Type/OCG/Name(Ink)>>\n");
  EXPECT_EQ(body(16), "<</Font<</F0 6 0 R/F1 11 0 R>>/XObject<<>>/Properties<</MC0 12 0 R/MC1 13 0 R/MC2 14 0 R>>"
                      "/ExtGState 23 0 R>>\n");
  EXPECT_EQ(body(17), "<</Type/Page/Parent 1 0 R/MediaBox[0 0 595.2756 841.8898]/Contents 15 0 R/Resources 16 0 R>>\n");
  // The page on the PDF keeps its resources in itself; their number stays free.
  EXPECT_EQ(body(19), "");
  const std::string page = body(20);
  const std::smatch form = [&] {
    std::smatch m;
    std::regex_search(page, m, std::regex("/Contents\\[(\\d+) 0 R 18 0 R\\]/Resources<</Font<</F0 6 0 R/F1 11 0 R>>"
                                          "/XObject<</TavrinPdf(\\d+) (\\d+) 0 R>>"));
    return m;
  }();
  ASSERT_EQ(form.size(), 4u) << page;
  const int form_number = std::stoi(form[2]);
  EXPECT_EQ(std::stoi(form[3]), form_number);
  EXPECT_EQ(std::stoi(form[1]), form_number + 1) << "the placement follows its form";
  EXPECT_NE(page.find("/ExtGState 24 0 R>>"), std::string::npos) << page;
  EXPECT_EQ(body(21).rfind("<</Type/Catalog/Pages 1 0 R/OCProperties<</OCGs[12 0 R 13 0 R 14 0 R]", 0), 0u) << body(21);
  EXPECT_EQ(body(22), "<</Title (tavrin Notebook)/Producer (tavrin)>>\n");
  EXPECT_EQ(body(23), "<</TavrinAlpha40<</Type/ExtGState/ca 0.4/CA 0.4>>>>\n");
  EXPECT_EQ(body(24), body(23));
  EXPECT_GT(form_number, 25) << "the source's block comes first";
  EXPECT_NE(body(form_number).find("/Type/XObject/Subtype/Form/BBox["), std::string::npos) << body(form_number);
  EXPECT_EQ(order.back(), form_number + 2) << "then only the cross-reference stream";
  const Tool shown = run("qpdf --show-object=" + std::to_string(form_number) + " " + quoted(e.pdf));
  EXPECT_NE(shown.out.find("/Subtype /Form"), std::string::npos) << shown.out;
  const Tool check = run("qpdf --check " + quoted(e.pdf));
  EXPECT_EQ(check.status, 0) << check.out;
  const Tool text = run("pdftotext " + quoted(e.pdf) + " -");
  EXPECT_NE(text.out.find("Quellseite"), std::string::npos) << text.out;
}

// A source page whose content decodes to more than the cap is not copied: its page is drawn as
// a picture, named on standard error like any background that cannot be placed.
TEST(PdfExport, PdfBackgroundPastTheContentCapBecomesAPicture) {
  Exported e;
  const std::string blanks(kPdfBackgroundContentLimit + 1, ' ');
  const std::string packed = deflate_bytes(blanks, 9);
  const std::string source = "%PDF-1.5\n1 0 obj\n<</Type/Catalog/Pages 2 0 R>>\nendobj\n"
                             "2 0 obj\n<</Type/Pages/Kids[3 0 R]/Count 1>>\nendobj\n"
                             "3 0 obj\n<</Type/Page/Parent 2 0 R/MediaBox[0 0 100 100]/Contents[4 0 R 5 0 R]>>\nendobj\n"
                             "4 0 obj\n<</Length " + std::to_string(packed.size()) + "/Filter/FlateDecode>>\nstream\n" +
                             packed + "\nendstream\nendobj\n5 0 obj\n<</Length 1>>\nstream\nq\nendstream\nendobj\n"
                             "trailer\n<</Root 1 0 R>>\n%%EOF\n";
  const std::string asset = std::string(64, '9') + ".pdf";
  std::filesystem::create_directories(e.dir / "assets");
  test::write_file(e.dir / "assets" / asset, source);
  PageData d;
  d.id = 1;
  d.pdf_background = PdfBackground{asset, 0, 100.0f, 100.0f};
  export_pages(e, {page_of(d)});
  EXPECT_NE(e.stderr_text.find("[PDF-Export] Seite 1 des PDFs als Bild statt als Vektor: PDF background too large"),
            std::string::npos)
      << e.stderr_text;
  EXPECT_EQ(e.bytes.find("/Subtype/Form"), std::string::npos);
  EXPECT_NE(e.bytes.find("/Type/OCG/Name(PDF)"), std::string::npos);
  EXPECT_EQ(run("qpdf --check " + quoted(e.pdf)).status, 0);
}

TEST(PdfExport, RasterBackgroundsAt200DpiUnderACeiling) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::pair<PdfBackground, uint32_t> cases[] = {
      {{kMissingPdf, 0, 595.0f, 842.0f}, 2339u},   // A4
      {{kMissingPdf, 0, 612.0f, 792.0f}, 2200u},   // US Letter
      {{kMissingPdf, 0, 1e6f, 10.0f}, kRasterPageMaxSide},
      {{kMissingPdf, 0, nan, nan}, 0u},
  };
  for (const auto& [background, side] : cases) EXPECT_EQ(raster_background_side(background), side) << background.width_pt;
}

// The bytes of an export with the given helpers, into memory or through a file and its spill.
std::string export_with_helpers(const std::vector<Page>& pages, const std::filesystem::path& assets,
                                size_t helpers, const std::filesystem::path& through) {
  PdfExportInput input;
  input.page_count = pages.size();
  input.page = [&](size_t i) -> Result<Page, std::string> { return pages[i].clone(); };
  input.assets_dir = assets;
  input.helpers = helpers;
  PdfFile file;
  if (!through.empty()) {
    file.fd = ::open(through.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    file.spill_dir = through.parent_path();
    EXPECT_GE(file.fd, 0);
  }
  testing::internal::CaptureStderr();
  auto status = write_notebook_pdf(file, input);
  testing::internal::GetCapturedStderr();
  if (file.fd >= 0) ::close(file.fd);
  EXPECT_TRUE(status) << status.error();
  return through.empty() ? file.buffer : test::read_file(through);
}

// Pages drawn and packed on helpers, in any number, give the file the calling thread alone
// writes: same objects, same numbers, same bytes.
TEST(PdfExport, HelpersWriteTheSameBytesAsTheCallingThreadAlone) {
  test::TempDir dir;
  write_assets(dir / "assets");
  std::vector<Page> pages{full_page()};
  for (uint64_t id = 2; id <= 24; ++id) {
    PageData d;
    d.id = id;
    d.background = id % 2 ? Background::DotGrid : Background::Lined;
    for (int k = 0; k < 30; ++k) {
      const float x = 100.0f + 60.0f * static_cast<float>(k), y = 200.0f + 7.0f * static_cast<float>(id * k % 300);
      const std::vector<Vec2> path{{x, y}, {x + 300, y + 150}, {x + 100, y + 600}};
      d.strokes.push_back(ink(synth::along_path(path, 6.0f), {0.2f, 0.3f, 0.9f, k % 4 ? 1.0f : 0.25f}, 3.0f + k % 5));
    }
    if (id % 5 == 0) d.strokes.push_back(text_box(200, 2500, "Seite " + std::to_string(id), FontFamily::Sans));
    if (id % 7 == 0) d.strokes.push_back(picture(1200, 2300, 400, 300, kPngAsset));
    pages.push_back(page_of(d));
  }
  const std::string serial = export_with_helpers(pages, dir / "assets", 0, {});
  ASSERT_GT(serial.size(), 10'000u);
  for (size_t helpers : {1u, 3u, 8u}) {
    EXPECT_TRUE(export_with_helpers(pages, dir / "assets", helpers, {}) == serial) << helpers << " helpers";
    EXPECT_TRUE(export_with_helpers(pages, dir / "assets", helpers, dir / "out.pdf") == serial)
        << helpers << " helpers, through a file";
  }
}

TEST(PdfExport, NoPagesIsAnError) {
  PdfFile file;
  PdfExportInput input;
  EXPECT_FALSE(write_notebook_pdf(file, input));
}

// Text in scripts the built-in faces lack comes from a system face, written as a subset of the
// glyphs used, with its way back to Unicode; a character no face has keeps its box.
TEST(PdfExport, TextInEveryScriptEmbedsTheSystemFaceAsASubsetAndGivesTheTextBack) {
  Exported e;
  PageData d;
  d.id = 1;
  d.strokes.push_back(text_box(200, 300, "测试 テスト 한국어 Ελληνικά", FontFamily::Sans));
  d.strokes.push_back(text_box(200, 700, "שלום עולם", FontFamily::Sans));
  d.strokes.push_back(text_box(200, 1100, "漢字 in Mono", FontFamily::Mono));
  PageData only_cjk;
  only_cjk.id = 2;
  only_cjk.strokes.push_back(text_box(200, 300, "测试", FontFamily::Sans));
  export_pages(e, {page_of(d), page_of(only_cjk)});
  const Tool check = run("qpdf --check " + quoted(e.pdf));
  EXPECT_EQ(check.status, 0) << check.out;
  const Tool fonts = run("pdffonts " + quoted(e.pdf));
  ASSERT_EQ(fonts.status, 0) << fonts.out;
  // The built-in faces whole, the system face as a subset: embedded, with a Unicode map.
  EXPECT_TRUE(std::regex_search(fonts.out, std::regex("\nTavrinFont0 +CID TrueType +Identity-H +yes +no +yes"))) << fonts.out;
  EXPECT_TRUE(std::regex_search(fonts.out, std::regex("\n[A-Z]{6}\\+NotoSansCJK[A-Za-z-]* +Type 3 +Custom +yes +yes +yes")))
      << fonts.out;
  const Tool text = run("pdftotext " + quoted(e.pdf) + " -");
  ASSERT_EQ(text.status, 0) << text.out;
  for (const char* words : {"测试", "テスト", "한국어", "Ελληνικά", "漢字"}) {
    EXPECT_NE(text.out.find(words), std::string::npos) << words << "\n" << text.out;
  }
  // Right-to-left text comes back in reading order.
  EXPECT_NE(text.out.find("שלום עולם"), std::string::npos) << text.out;
  // The glyphs are drawn: the page that holds only Chinese text has ink.
  const Tool render = run("pdftoppm -r 40 -gray -f 2 -l 2 -singlefile " + quoted(e.pdf) + " " + quoted(e.dir / "cjk"));
  ASSERT_EQ(render.status, 0) << render.out;
  std::ifstream pgm(e.dir / "cjk.pgm", std::ios::binary);
  std::string magic;
  int w = 0, h = 0, max = 0;
  pgm >> magic >> w >> h >> max;
  pgm.get();
  ASSERT_EQ(magic, "P5");
  std::string pixels(static_cast<size_t>(w) * h, '\0');
  pgm.read(pixels.data(), static_cast<std::streamsize>(pixels.size()));
  const auto dark = std::count_if(pixels.begin(), pixels.end(), [](char c) { return static_cast<unsigned char>(c) < 128; });
  EXPECT_GT(dark, 20) << "the two characters are drawn";
}

// Shaped right-to-left lines are drawn in visual order; a reader that orders them by position
// (pdftotext) reads every right-to-left run back in logical order, with the Arabic letters
// themselves rather than the joined forms drawn. A line of plain Latin text is written as before.
TEST(PdfExport, RightToLeftTextGivesItsTextBackInReadingOrder) {
  Exported e;
  PageData d;
  d.id = 1;
  d.strokes.push_back(text_box(200, 300, "עברית ומספרים 123 and English", FontFamily::Sans));
  d.strokes.push_back(text_box(200, 700, "العربية مع English", FontFamily::Sans));
  d.strokes.push_back(text_box(200, 1100, "plain Latin", FontFamily::Sans));
  export_pages(e, {page_of(d)});
  const Tool check = run("qpdf --check " + quoted(e.pdf));
  EXPECT_EQ(check.status, 0) << check.out;
  const Tool text = run("pdftotext " + quoted(e.pdf) + " -");
  ASSERT_EQ(text.status, 0) << text.out;
  // Without the marks of embedding that pdftotext puts around a run of the other direction.
  std::u32string read;
  for (size_t i = 0; i < text.out.size();) {
    char32_t cp = 0;
    const size_t n = utf8_decode(text.out, i, cp);
    ASSERT_NE(n, 0u);
    i += n;
    EXPECT_FALSE(cp >= 0xFB50 && cp <= 0xFEFC) << "a presentation form: " << static_cast<uint32_t>(cp);
    if (cp < 0x202A || cp > 0x202E) read.push_back(cp);
  }
  for (const std::u32string_view run : {U"עברית ומספרים", U"123", U"and English", U"العربية مع", U"plain Latin"}) {
    EXPECT_NE(read.find(run), std::u32string::npos) << text.out;
  }
  EXPECT_LT(read.find(U"עברית"), read.find(U"العربية")) << text.out;
}

// A reader that orders a page by position takes the direction of the whole page from most of
// its letters: on a page of mostly Hebrew, the line that starts in Hebrew and ends in English
// comes back in reading order, its Hebrew run first; on a page of mostly Latin letters it comes
// back run by run from the left (above), as it does from the peer's export.
TEST(PdfExport, OnAMostlyHebrewPageAMixedLineIsReadInReadingOrder) {
  Exported e;
  PageData d;
  d.id = 1;
  d.strokes.push_back(text_box(200, 300, "עברית ומספרים 123 and English\nעברית", FontFamily::Sans));
  d.strokes.push_back(text_box(200, 900, "שלום עולם שלום עולם שלום עולם שלום עולם", FontFamily::Sans));
  export_pages(e, {page_of(d)});
  const Tool text = run("pdftotext " + quoted(e.pdf) + " -");
  ASSERT_EQ(text.status, 0) << text.out;
  std::u32string read;
  for (size_t i = 0; i < text.out.size();) {
    char32_t cp = 0;
    const size_t n = utf8_decode(text.out, i, cp);
    ASSERT_NE(n, 0u);
    i += n;
    if (cp < 0x202A || cp > 0x202E) read.push_back(cp);
  }
  const size_t hebrew = read.find(U"עברית ומספרים"), english = read.find(U"and English");
  ASSERT_NE(hebrew, std::u32string::npos) << text.out;
  ASSERT_NE(english, std::u32string::npos) << text.out;
  EXPECT_LT(hebrew, english) << text.out;
  EXPECT_EQ(read.find(U"\n", hebrew), read.find(U"\n", english)) << "not on one line: " << text.out;
}

// A font of a system face holds 256 codes: a text of more distinct characters goes on in a
// second font of the same face, and every character still comes back.
TEST(PdfExport, ManyCharactersOfASystemFaceFillMoreThanOneFont) {
  Exported e;
  std::string text;
  for (char32_t c = 0x4E00; c < 0x4E00 + 300; ++c) utf8_append(text, c);
  PageData d;
  d.id = 1;
  d.strokes.push_back(text_box(100, 100, text, FontFamily::Sans));
  export_pages(e, {page_of(d)});
  const Tool check = run("qpdf --check " + quoted(e.pdf));
  EXPECT_EQ(check.status, 0) << check.out;
  const Tool fonts = run("pdffonts " + quoted(e.pdf));
  ASSERT_EQ(fonts.status, 0) << fonts.out;
  const std::regex row("\n[A-Z]{6}\\+NotoSansCJK[A-Za-z-]* +Type 3 +Custom +yes +yes +yes");
  EXPECT_EQ(std::distance(std::sregex_iterator(fonts.out.begin(), fonts.out.end(), row), std::sregex_iterator()), 2)
      << fonts.out;
  Tool back = run("pdftotext " + quoted(e.pdf) + " -");
  ASSERT_EQ(back.status, 0) << back.out;
  std::string joined;
  for (char c : back.out) {
    if (c != '\n' && c != '\f' && c != ' ') joined.push_back(c);
  }
  EXPECT_EQ(joined, text);
}

}  // namespace
}  // namespace tavrin
