// The Xournal++ reader on files the program itself wrote, on hand-made documents for the rules
// of pages, strokes, texts and colours, and on hostile background names.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>

#include "import/import_file.h"
#include "import/xopp.h"
#include "media/image_codec.h"
#include "support/pdf_fixtures.h"
#include "support/picture_files.h"
#include "support/temp_dir.h"
#include "text/text_layout.h"
#include "zip_writer.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Tests the Xournal++ import at two depths. Whole files go through import_file into a temporary
// folder, and the notebook, its stored assets or the error text are read back. XML strings go
// through parse_xopp_xml and then convert_xopp_pages, often by way of convert_page_xml, and the
// strokes are compared with sizes worked out from the page. Coordinates come in as points and
// leave as tenths of a millimetre, A4 being 2100 by 2970. Ink, texts, formulas and pictures all
// become strokes, told apart by the optional member that is set.
const fs::path kPeers = fs::path(TAVRIN_SHARED_FIXTURES) / "peers" / "xournalpp";

// The rows of kPeerFiles fill this by position: {1, 7, 1, 0, 0, 0} is one page, seven ink strokes
// and one text. Reordering the fields would silently change what the table expects.
struct Counts {
  size_t pages = 0, ink = 0, texts = 0, pictures = 0, pdf_backgrounds = 0;
  uint64_t skipped = 0;
};

Counts count(const ImportedNotebook& nb) {
  Counts c;
  c.pages = nb.document.pages.size();
  c.skipped = nb.skipped;
  for (const Page& p : nb.document.pages) {
    if (p.pdf_background) ++c.pdf_backgrounds;
    for (const Stroke& s : p.strokes) {
      // Text is asked first, so a stroke is counted once; what has neither text nor image is ink.
      if (s.text) ++c.texts;
      else if (s.image) ++c.pictures;
      else ++c.ink;
    }
  }
  return c;
}

struct PeerFile {
  const char* name;
  Counts want;
};

// Items are counted by what they become, not by what they were: the one item of latex.xopp is
// expected as a text, and the background of imgBackground_new.xopp as a picture stroke. Only PDF
// pages count as backgrounds.
const PeerFile kPeerFiles[] = {
    {"strokes.xopp", {1, 12, 0, 0, 0, 0}},
    {"text.xopp", {1, 0, 9, 0, 0, 0}},
    {"image.xopp", {1, 0, 0, 1, 0, 0}},
    {"layers.xopp", {1, 0, 3, 0, 0, 0}},
    {"pages.xopp", {11, 0, 11, 1, 0, 0}},
    {"latex.xopp", {1, 0, 1, 0, 0, 0}},
    {"suite.xopp", {1, 7, 1, 0, 0, 0}},
    {"stroke_new.xopp", {1, 1, 0, 0, 0, 0}},
    {"stroke_old.xopp", {1, 1, 0, 0, 0, 0}},
    {"pdfBackground_new.xopp", {2, 0, 0, 0, 2, 0}},
    {"imgBackground_new.xopp", {1, 0, 0, 1, 0, 0}},
    {"imgAttachment_doc_with_jpg.xopp", {1, 0, 0, 1, 0, 0}},
    {"test1.xoj", {1, 0, 1, 0, 0, 0}},
    {"stroke_line_return.xoj", {1, 1, 0, 0, 0, 0}},
};

TEST(XoppImport, EveryPeerFileImportsWhatItHolds) {
  const BuiltinTextLayouter layouter;
  for (const PeerFile& f : kPeerFiles) {
    SCOPED_TRACE(f.name);
    // A fresh root for each file, because the notebooks are imported under the same name.
    TempDir root;
    auto nb = import_file(root.path(), "Heft", kPeers / f.name, layouter);
    ASSERT_TRUE(nb.ok()) << nb.error();
    const Counts c = count(*nb);
    EXPECT_EQ(c.pages, f.want.pages);
    EXPECT_EQ(c.ink, f.want.ink);
    EXPECT_EQ(c.texts, f.want.texts);
    EXPECT_EQ(c.pictures, f.want.pictures);
    EXPECT_EQ(c.pdf_backgrounds, f.want.pdf_backgrounds);
    EXPECT_EQ(c.skipped, f.want.skipped);
    // The message is evaluated only when the check fails, and then missing_pdf holds a value, so
    // an empty optional is never dereferenced.
    EXPECT_FALSE(nb->missing_pdf) << *nb->missing_pdf;
    EXPECT_TRUE(fs::exists(nb->dir / "manifest.json"));
    // Page ids run from 1 without gaps: after 11 pages the next free id is 12.
    EXPECT_EQ(nb->document.next_page_id, c.pages + 1);
    for (const Page& p : nb->document.pages) {
      for (const Stroke& s : p.strokes) {
        if (s.text) {
          EXPECT_TRUE(text_box_drawable(*s.text, layouter.layout_text_box(*s.text, s.text->font == FontFamily::Sans)))
              << s.text->content;
          continue;  // a text box is as wide as its unwrapped text
        }
        for (const auto& pt : s.points) {
          ASSERT_TRUE(std::isfinite(pt.x) && std::isfinite(pt.y));
          // Everything lies on the page (a little slack for wide ink near the edge).
          EXPECT_GE(pt.x, -50.0f);
          EXPECT_LE(pt.x, p.size[0] + 50.0f);
        }
      }
    }
  }
}

TEST(XoppImport, PagesBackgroundsAndWidthsFollowTheDocument) {
  const std::string xml =
      "<?xml version=\"1.0\"?><xournal>"
      "<page width=\"612\" height=\"792\"><background type=\"solid\" style=\"ruled\"/><layer>"
      "<stroke tool=\"pen\" color=\"#ff000080\" width=\"1.41 1 2 3\">10 10 20 20 30 30</stroke>"
      "<stroke tool=\"highlighter\" color=\"blue\" width=\"2\">10 10 20 20 30</stroke>"
      "<text size=\"0.5\" x=\"5\" y=\"6\" font=\"DejaVu Sans Mono\">a &lt; b&#65;&nbsp;</text>"
      "<text>   </text><teximage/></layer></page>"
      "<page width=\"842\" height=\"595\"><background type=\"solid\" style=\"isodotted\"/></page>"
      "<page width=\"abc\" height=\"-5\"/></xournal>";
  auto pages = parse_xopp_xml(xml);
  ASSERT_TRUE(pages.ok()) << pages.error();
  ASSERT_EQ(pages->size(), 3u);
  // A width that is no number falls back to 595, while a height that is a number but negative is
  // raised to 1.
  EXPECT_EQ((*pages)[2].width, 595.0f);
  EXPECT_EQ((*pages)[2].height, 1.0f);
  const auto& items = (*pages)[0].items;
  // The text of blanks alone leaves no item and is not counted as skipped either. The TeX image
  // keeps its place as XoppUnsupported, so that the conversion can count it.
  ASSERT_EQ(items.size(), 4u);  // two strokes, one text, the TeX image
  const auto& text = std::get<XoppText>(items[2]);
  EXPECT_EQ(text.content, "a < bA");
  // The size 0.5 is raised to the smallest one allowed, 1.
  EXPECT_EQ(text.size, 1.0f);
  EXPECT_TRUE(text.mono);
  EXPECT_TRUE(std::holds_alternative<XoppUnsupported>(items[3]));

  const BuiltinTextLayouter layouter;
  TempDir assets;
  const ConvertedPages out = convert_xopp_pages(*pages, XoppSource{assets / "x.xopp", {}}, assets.path(), layouter);
  ASSERT_EQ(out.pages.size(), 3u);
  EXPECT_EQ((*pages)[0].unexpanded_references, 1u);
  EXPECT_EQ(out.skipped, 2u) << "the TeX image and the &nbsp; left out of the text";
  EXPECT_EQ(out.pages[0].background, Background::Lined);
  EXPECT_FALSE(out.pages[0].size);  // Letter fits A4
  ASSERT_TRUE(out.pages[1].size);
  // One point is 254 / 72 units, so 842 × 595 points are 2970.4 × 2099.0 units. Landscape does not
  // go onto the standard upright page, so this page carries a size of its own.
  EXPECT_EQ((*out.pages[1].size)[0], 2970.0f);
  EXPECT_EQ((*out.pages[1].size)[1], 2099.0f);
  EXPECT_EQ(out.pages[1].background, Background::DotGrid);

  // On a Letter page the width is the tighter side: at 2100 / 612 = 3.43 units a point the height
  // takes only 792 × 3.43 = 2718 of the 2970 units.
  const float s = 2100.0f / 612.0f;
  const StrokeData& pen = out.pages[0].strokes[0];
  ASSERT_EQ(pen.samples.size(), 3u);
  // The width list is a nominal 1.41 followed by one width for each point. The stroke gets the
  // middle of the smallest and the largest, (1 + 3) / 2 = 2, and the pressure places a point
  // between them: (2 - 1) / (3 - 1) = 0.5 for the second. The nominal width plays no part here.
  EXPECT_NEAR(pen.width, 2 * s, 1e-3);
  EXPECT_NEAR(pen.samples[0].p, 0.0f, 1e-5);
  EXPECT_NEAR(pen.samples[1].p, 0.5f, 1e-5);
  EXPECT_NEAR(pen.samples[2].p, 1.0f, 1e-5);
  // The pen comes out opaque although its colour ends in 80; the highlighter below gets an alpha
  // of 0.35.
  EXPECT_EQ(pen.color[3], 1.0f);
  EXPECT_EQ(pen.color[0], 1.0f);
  const StrokeData& marker = out.pages[0].strokes[1];
  EXPECT_EQ(marker.tool, StrokeTool::Highlighter);
  // The fifth number has no partner and is dropped, which leaves two points.
  EXPECT_EQ(marker.samples.size(), 2u);
  EXPECT_NEAR(marker.width, 2 * s, 1e-3);
  EXPECT_NEAR(marker.color[3], 0.35f, 1e-6);
  EXPECT_NEAR(marker.color[2], 0.8f, 1e-6);
  const StrokeData& box = out.pages[0].strokes[2];
  ASSERT_TRUE(box.text);
  EXPECT_EQ(box.text->font, FontFamily::Mono);
  EXPECT_NEAR(box.samples[0].x, 5 * s, 1e-3);
  // Ids count only what becomes a stroke: the two strokes and the text take 1 to 3, and the TeX
  // image that is left out takes none.
  EXPECT_EQ(box.id, 3u);
  EXPECT_EQ(out.next_stroke_id, 4u);

  // The import's own call hands its parsed pages over: the same records, the pages given back.
  std::vector<XoppPage> handed = *pages;
  TempDir other;
  // std::move by itself empties nothing. The call has to take the vector over, and the check that
  // handed is empty holds it to that.
  const ConvertedPages same = convert_xopp_pages(std::move(handed), XoppSource{other / "x.xopp", {}}, other.path(), layouter);
  ASSERT_EQ(same.pages.size(), out.pages.size());
  for (size_t i = 0; i < out.pages.size(); ++i) EXPECT_EQ(same.pages[i], out.pages[i]) << i;
  EXPECT_EQ(same.skipped, out.skipped);
  EXPECT_EQ(same.next_stroke_id, out.next_stroke_id);
  EXPECT_TRUE(handed.empty());
}

// A long document is read in pieces cut before page tags. Each document below holds a cut that
// the whole reading does not meet at the top (inside a comment, a CDATA section, an attribute,
// a pending stroke, a reference, another element) or a fault after the first page; in as many
// pieces as it may be cut into, it must give what reading it whole gives, error texts included.
TEST(XoppImport, ReadingInPiecesGivesWhatReadingWholeGives) {
  const std::string page =
      "<page width=\"612\" height=\"792\"><background type=\"solid\" style=\"ruled\"/><layer>"
      "<stroke tool=\"pen\" color=\"#ff000080\" width=\"1.41 1 2\">10 10 20 20</stroke>"
      "<text size=\"9\" x=\"5\" y=\"6\">a &lt; b&#65;&nbsp;</text></layer></page>\n";
  const std::string pages = page + page + page;
  const std::string head = "<?xml version=\"1.0\"?>\n<xournal creator=\"test\">\n";
  // The broken documents matter as much as the good ones: a fault met in a later piece must not
  // replace the one that reading from the top meets first, and page tags within a comment or CDATA
  // must stay plain content.
  const std::string documents[] = {
      head + pages + pages + "</xournal>\n",
      head + page + "<!-- " + pages + " -->" + page + "</xournal>",
      head + page + "<page><layer><text><![CDATA[ " + pages + " ]]></text></layer></page>" + page + "</xournal>",
      head + page + "<page><layer><text font=\"<page width='1'>\">x</text></layer></page>" + page + "</xournal>",
      head + page + "<page><layer><stroke>1 1 2 2" + page + "3 3 4 4</stroke></layer></page>" + page + "</xournal>",
      head + page + "<page><layer><text>a &amp" + page + ";</text></layer></page>" + page + "</xournal>",
      head + page + "<group>" + pages + "</group>" + page + "</xournal>",
      head + page + "<group>" + pages + "</xournal>",
      "<xournal><stroke>1 1 2 2<page/>5 5 6 6<page/>7 7 8 8<page/>9 9 10 10</stroke></xournal>",
      "<notebook>" + pages + "<page/></notebook>",
      pages + "<xournal/>" + pages,
      head + pages + "<page></layer></page>" + pages + "</xournal>",
      head + pages + "<page><text>\xff</text></page>" + pages + "</xournal>",
      head + pages + pages,
      head + pages + "<page><!-- never closed " + pages + "</xournal>",
  };
  for (const std::string& xml : documents) {
    SCOPED_TRACE(xml.substr(0, 200));
    // One piece is the reference. Nine pieces are more than the six pages of the first document
    // offer, so asking for more pieces than there are places to cut is covered too.
    const auto whole = parse_xopp_xml(xml, 1);
    for (size_t pieces = 2; pieces <= 9; ++pieces) {
      SCOPED_TRACE(pieces);
      const auto read = parse_xopp_xml(xml, pieces);
      // This must stop the test: below, the value is read only if both readings succeeded and the
      // error only if both failed.
      ASSERT_EQ(read.ok(), whole.ok());
      if (whole.ok()) {
        EXPECT_TRUE(*read == *whole);
      } else {
        EXPECT_EQ(read.error(), whole.error());
      }
    }
  }
  // Guards the comparison itself, since two readings that both lost pages would agree. Two blocks
  // of three pages make six.
  EXPECT_EQ(parse_xopp_xml(documents[0], 1)->size(), 6u);
}

// One page's XML read and converted with the built-in faces, its pictures stored in `assets`.
ConvertedPages convert_page_xml(const std::string& xml, const TempDir& assets) {
  auto pages = parse_xopp_xml(xml);
  // ASSERT works only in functions returning void, so a failure is recorded here and an empty
  // result returned. Callers assert that there is one page before they index, and stop there.
  EXPECT_TRUE(pages.ok()) << pages.error();
  if (!pages.ok()) return {};
  const BuiltinTextLayouter layouter;
  return convert_xopp_pages(*pages, XoppSource{assets / "x.xopp", {}}, assets.path(), layouter);
}

TEST(XoppImport, FilledStrokesArriveFilledInTheirColour) {
  const std::string xml =
      "<xournal><page width=\"595\" height=\"842\"><layer>"
      "<stroke tool=\"pen\" color=\"#ff0000ff\" width=\"2\" fill=\"128\">10 10 50 10 50 50 10 50 10 10</stroke>"
      "<stroke tool=\"pen\" color=\"#00ff00ff\" width=\"2\" fill=\"-1\">10 10 50 10 50 50</stroke>"
      "<stroke tool=\"highlighter\" color=\"#0000ff7f\" width=\"3\" fill=\"255\">10 10 50 10 50 50</stroke>"
      "<stroke tool=\"pen\" color=\"#000000ff\" width=\"2\" fill=\"200\">10 10 50 10</stroke>"
      "</layer></page></xournal>";
  TempDir assets;
  const ConvertedPages out = convert_page_xml(xml, assets);
  ASSERT_EQ(out.pages.size(), 1u);
  const auto& strokes = out.pages[0].strokes;
  ASSERT_EQ(strokes.size(), 4u);
  // On this page the height is the tighter side: 2970 / 842 = 3.527 units a point against 2100 /
  // 595 = 3.529.
  const float s = 2970.0f / 842.0f;
  ASSERT_TRUE(strokes[0].fill_color);
  // The fill takes the stroke's colour but an alpha of its own, 128 of 255.
  EXPECT_EQ(*strokes[0].fill_color, (Rgba{1, 0, 0, 128.0f / 255.0f}));
  EXPECT_EQ(strokes[0].fill_style, FillStyle::Solid);
  ASSERT_TRUE(strokes[0].shape && strokes[0].shape->is<PolygonShape>());
  // Five points came in, the last equal to the first. A polygon closes itself, so the repeated
  // corner is dropped.
  EXPECT_EQ(strokes[0].shape->as<PolygonShape>().vertices.size(), 4u);
  EXPECT_NEAR(strokes[0].width, 2 * s, 1e-3);
  EXPECT_FALSE(strokes[1].fill_color) << "fill -1 is no fill";
  EXPECT_FALSE(strokes[1].shape);
  ASSERT_TRUE(strokes[2].fill_color);
  // A fill of 255 is fully opaque, although the stroke's own colour ends in 7f.
  EXPECT_EQ((*strokes[2].fill_color)[3], 1.0f);
  EXPECT_EQ(strokes[2].tool, StrokeTool::Highlighter);
  EXPECT_TRUE(strokes[3].fill_color) << "the fill is kept";
  EXPECT_FALSE(strokes[3].shape) << "two points enclose nothing to fill";
}

std::string base64(const std::string& bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    // Three bytes make 24 bits, cut into four digits of six bits. The cast keeps bytes above 127
    // from being sign-extended into the other bits. Two bytes leave one '=': "Hi" gives the
    // indices 18, 6 and 36, so "SGk=".
    uint32_t v = static_cast<uint8_t>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= static_cast<uint8_t>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) v |= static_cast<uint8_t>(bytes[i + 2]);
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? kAlphabet[(v >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kAlphabet[v & 63] : '=';
  }
  return out;
}

TEST(XoppImport, LinksFormulasAndRecordingsArriveOrAreNamed) {
  const std::string png = base64(test::png_grey_file(4, 4));
  const std::string xml =
      "<xournal><page width=\"595\" height=\"842\"><layer>"
      "<link font=\"Sans\" size=\"12\" x=\"10\" y=\"20\" color=\"#0000ffff\" url=\"https://example.org/a\">Notes</link>"
      "<link x=\"10\" y=\"40\" url=\"https://example.org/b\"></link>"
      "<teximage text=\"x^2\" left=\"100\" top=\"100\" right=\"140\" bottom=\"120\">JVBERi0=</teximage>"
      "<teximage text=\"\\begin{align}a&amp;=b\\end{align}\" left=\"100\" top=\"200\" right=\"200\" bottom=\"240\"/>"
      "<teximage text=\"x \\) y\" left=\"100\" top=\"300\" right=\"140\" bottom=\"320\">" + png + "</teximage>"
      "<teximage text=\"x \\) y\" left=\"100\" top=\"400\" right=\"140\" bottom=\"420\">JVBERi0=</teximage>"
      "<stroke tool=\"pen\" color=\"black\" width=\"1\" ts=\"12\" fn=\"rec1.mp3\">1 1 2 2</stroke>"
      "<text x=\"1\" y=\"1\" fn=\"\">no recording</text>"
      "</layer></page></xournal>";
  TempDir assets;
  const ConvertedPages out = convert_page_xml(xml, assets);
  ASSERT_EQ(out.pages.size(), 1u);
  const auto& strokes = out.pages[0].strokes;
  // Eight items go in and seven strokes come out. Only the last TeX image is lost: its source
  // cannot be laid out and its picture is a PDF, whereas the one before it has the same source but
  // a PNG to fall back on.
  ASSERT_EQ(strokes.size(), 7u);
  const float s = 2970.0f / 842.0f;
  ASSERT_TRUE(strokes[0].text);
  EXPECT_EQ(strokes[0].text->content, "Notes (https://example.org/a)");
  EXPECT_EQ(strokes[0].color, (Rgba{0, 0, 1, 1}));
  ASSERT_TRUE(strokes[1].text);
  EXPECT_EQ(strokes[1].text->content, "https://example.org/b") << "a link without a label shows its URL";

  const StrokeData& formula = strokes[2];
  ASSERT_TRUE(formula.text);
  // A plain source gets \( and \) put around it. The source "x \) y" holds that closing mark
  // itself and would end the formula early.
  EXPECT_EQ(formula.text->content, "\\(x^2\\)");
  // At this scale the page is 595 × 3.527 = 2098.75 units wide, and half of the missing 1.25 goes
  // to the left as 0.62. That is more than the tolerance of 0.5, so the centring is really tested.
  // The height fills the page and needs no shift.
  EXPECT_NEAR(formula.samples[0].x, 100 * s + (2100.0f - 595 * s) / 2, 0.5f);
  EXPECT_NEAR(formula.samples[0].y, 100 * s, 0.5f);
  // About the picture's size: as high as it, or as wide where the formula is the wider.
  const float w = formula.samples[1].x - formula.samples[0].x, h = formula.samples[3].y - formula.samples[0].y;
  // The corners start at the top left and go round by the top right, so sample 1 gives the width
  // and sample 3 the height.
  EXPECT_LE(h, 20 * s * 1.05f);
  EXPECT_GT(h, 20 * s * 0.3f);
  EXPECT_LT(w, 40 * s * 2.0f);
  ASSERT_TRUE(strokes[3].text);
  EXPECT_EQ(strokes[3].text->content, "\\begin{align}a&=b\\end{align}") << "a display environment stays as written";
  EXPECT_TRUE(strokes[4].image) << "a source that cannot be laid out falls back to its picture";
  EXPECT_FALSE(strokes[5].text) << "the stroke; the unusable formula with a PDF picture is left out";
  // One is the formula, the other the recording named by fn; the stroke that names it arrives all
  // the same.
  EXPECT_EQ(out.skipped, 2u);
  EXPECT_EQ(out.skipped_kinds[static_cast<size_t>(SkippedKind::Formula)], 1u);
  EXPECT_EQ(out.skipped_kinds[static_cast<size_t>(SkippedKind::Audio)], 1u) << "an empty fn is no recording";
}

// Formulas whose LaTeX holds line breaks: display math around a line break, a two-line aligned
// environment, a source of two lines. Each arrives as typeset mathematics about the size of the
// picture Xournal++ drew, its rows on lines of their own, and as a box the canvas can draw (it
// was once measured with the centring on an unbounded width: 4 · 10^37 units wide).
TEST(XoppImport, FormulasWithLineBreaksArriveAtTheSizeOfTheirPicture) {
  // The break is written as a character reference because an XML reader turns a raw one inside an
  // attribute into a space, and the content expected here keeps a real line break.
  struct Case {
    const char* source;  // as the "text" attribute holds it, a line break as "&#10;"
    const char* content;
    float w, h;  // the picture, in points
    int rows;
  } cases[] = {
      {"\\[{.&#10;}\\]", "\\[{.\n}\\]", 20, 30, 1},
      {"\\begin{aligned}a &amp;= b + c\\\\&#10;d &amp;= e\\end{aligned}",
       "\\[\\begin{aligned}a &= b + c\\\\\nd &= e\\end{aligned}\\]", 80, 40, 2},
      {"\\[\\begin{aligned}x&amp;=1\\\\y&amp;=2\\end{aligned}&#10;\\]",
       "\\[\\begin{aligned}x&=1\\\\y&=2\\end{aligned}\n\\]", 50, 40, 2},
      {"a+b&#10;=c", "\\[a+b\n=c\\]", 40, 15, 1},
  };
  const BuiltinTextLayouter layouter;
  const float s = 2970.0f / 842.0f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    const std::string xml = std::string("<xournal><page width=\"595\" height=\"842\"><layer><teximage text=\"") +
                            c.source + "\" left=\"100\" top=\"100\" right=\"" + std::to_string(100 + c.w) +
                            "\" bottom=\"" + std::to_string(100 + c.h) + "\">JVBERi0=</teximage></layer></page></xournal>";
    TempDir assets;
    const ConvertedPages out = convert_page_xml(xml, assets);
    ASSERT_EQ(out.pages.size(), 1u);
    ASSERT_EQ(out.pages[0].strokes.size(), 1u);
    const StrokeData& f = out.pages[0].strokes[0];
    ASSERT_TRUE(f.text);
    EXPECT_EQ(f.text->content, c.content);
    const TextLayout laid = layout_text_box(*f.text, true);
    EXPECT_TRUE(text_box_drawable(*f.text, layouter.layout_text_box(*f.text, true)));
    // The box: about as high as the picture, no wider than the formula and an em, on the page.
    const float w = f.samples[1].x - f.samples[0].x, h = f.samples[3].y - f.samples[0].y;
    EXPECT_LE(h, c.h * s * 1.05f);
    EXPECT_GT(h, c.h * s * 0.3f);
    // The larger of two limits counts, for the sake of narrow pictures: in the case of 20 × 30
    // points twice the width is 141 units, but a box 100 units high allows 200.
    EXPECT_LE(w, std::max(c.w * s * 2.0f, h * 2.0f)) << "wrap width " << f.text->wrap_width;
    // Display math is centred in the wrap width, so one wider than the box would push the formula
    // out of it.
    EXPECT_LE(f.text->wrap_width, w);
    // The first glyph replaces both infinities. A layout without glyphs would pass the two ink
    // checks with them, but then no baseline is found and the row count fails.
    float ink_left = INFINITY, ink_right = -INFINITY;
    std::vector<float> baselines;
    for (const LayoutLine& line : laid.lines) {
      for (const PlacedGlyph& g : line.glyphs) {
        ink_left = std::min(ink_left, g.x);
        // The right edge of a glyph is taken as 0.4 of its size past its origin.
        ink_right = std::max(ink_right, g.x + g.size * 0.4f);
        const float y = line.baseline + g.y;
        // A glyph within half the text size of a known baseline belongs to that row, so raised or
        // lowered signs do not count as rows. At size 30, heights of 100 and 112 are one row and
        // 140 opens another.
        if (std::none_of(baselines.begin(), baselines.end(), [&](float b) { return std::fabs(b - y) < 0.5f * f.text->size; })) {
          baselines.push_back(y);
        }
      }
    }
    EXPECT_GE(ink_left, 0.0f);
    EXPECT_LE(ink_right, w + 1.0f) << "the formula stands inside its box";
    EXPECT_EQ(static_cast<int>(baselines.size()), c.rows) << "its rows on lines of their own";
  }
}

TEST(XoppImport, ColoursAndBackgroundAttributes) {
  struct Case { const char* text; Rgba want; };
  // Names are trimmed but must match in case, and a doubled # is accepted. What cannot be read
  // becomes opaque black, including the three-digit short form, a sign before the digits and a
  // wrong number of digits.
  const Case cases[] = {
      {" blue ", {0.2f, 0.2f, 0.8f, 1}}, {"Blue", {0, 0, 0, 1}},      {"#ff000080", {1, 0, 0, 128 / 255.0f}},
      {"##00ff00", {0, 1, 0, 1}},        {"#fff", {0, 0, 0, 1}},       {"", {0, 0, 0, 1}},
      {"+00ff00", {0, 0, 0, 1}},         {"#12345", {0, 0, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Rgba got = parse_xopp_color(c.text);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], c.want[i], 1e-6);
  }
  struct Pdf { const char* pageno; uint32_t want; };
  // Page numbers count from 1 in the file and from 0 here, so "3ll" gives 2, its trailing letters
  // ignored. Zero, no digits at all and a number too large for 32 bits all give the first page.
  for (const Pdf& p : {Pdf{"3ll", 2}, Pdf{"0", 0}, Pdf{"ll", 0}, Pdf{"99999999999", 0}}) {
    const XoppBackground bg = parse_xopp_background({{"type", "pdf"}, {"pageno", p.pageno}});
    EXPECT_EQ(std::get<XoppPdf>(bg).page, p.want) << p.pageno;
  }
  // An image background without a file name falls back to a pattern.
  EXPECT_TRUE(std::holds_alternative<XoppPattern>(parse_xopp_background({{"type", "pixmap"}, {"filename", ""}})));
}

TEST(XoppImport, DamagedDocumentsFailWithOneLineAndLeaveNoFolder) {
  struct Case { const char* xml; const char* message_start; };
  const Case cases[] = {
      {"<xournal></xournal>", "Die Datei enthält keine Seiten"},
      {"<notebook><page/></notebook>", "Keine Xournal-Datei"},
      {"<xournal><page></layer></xournal>", "Datei beschädigt: "},
      {"\xff\xfe<xournal/>", "Keine Xournal-Datei"},
  };
  const BuiltinTextLayouter layouter;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    TempDir dir;
    const fs::path file = dir / "bad.xopp";
    test::write_file(file, c.xml);
    // The test only names this folder and never creates it, so if it exists afterwards the import
    // made it.
    const fs::path root = dir / "root";
    auto nb = import_file(root, "bad", file, layouter);
    ASSERT_FALSE(nb.ok());
    // rfind from position 0 asks for a prefix, which leaves the parser's own words after "Datei
    // beschädigt: " open.
    EXPECT_EQ(nb.error().rfind(c.message_start, 0), 0u) << nb.error();
    EXPECT_EQ(nb.error().find('\n'), std::string::npos);
    EXPECT_FALSE(fs::exists(root)) << "nothing is created before the file parsed";
  }
}

// A package keeps a picture as a member of its own, named by the <image>'s <attachment>.
TEST(XoppImport, APictureAttachedInThePackageArrives) {
  const std::string png = test::png_file(8, 6, test::pattern_rgba(8, 6));
  const auto package = [&](const std::string& path) {
    const std::string content =
        "<?xml version=\"1.0\" standalone=\"no\"?><xournal creator=\"xournalpp 1.2.3\" fileversion=\"4\">"
        "<page width=\"595\" height=\"842\"><background type=\"solid\" color=\"#ffffffff\" style=\"plain\"/>"
        "<layer><image left=\"100\" top=\"200\" right=\"300\" bottom=\"350\"><attachment path=\"" + path +
        "\"/></image></layer></page></xournal>";
    // content.xml is deflated and the other members are stored, so the reader has to manage both
    // kinds in one package.
    return test::zip_of({{"mimetype", "application/xournal++"},
                         {"META-INF/version", "current=4\nmin=4\n"},
                         {"content.xml", content, true},
                         {"images/1.png", png}});
  };
  struct Case {
    std::string path;
    size_t pictures;
  };
  // The path must name a member exactly: "../../images/1.png" is not shortened to the member it
  // resembles. A picture that is not found costs only itself; the import succeeds and counts one
  // skipped item.
  const Case cases[] = {{"images/1.png", 1}, {"images/2.png", 0}, {"../../images/1.png", 0}};
  const BuiltinTextLayouter layouter;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    TempDir dir;
    test::write_file(dir / "heft.xopp", package(c.path));
    auto nb = import_file(dir / "root", "Heft", dir / "heft.xopp", layouter);
    ASSERT_TRUE(nb.ok()) << nb.error();
    const Counts got = count(*nb);
    EXPECT_EQ(got.pictures, c.pictures);
    EXPECT_EQ(got.skipped, 1 - c.pictures);
    if (c.pictures == 0) continue;
    const Stroke& picture = nb->document.pages[0].strokes[0];
    ASSERT_TRUE(picture.image);
    // The stroke holds only the file's name within the notebook's assets folder. Decoding that
    // file shows that the pixels came through unchanged.
    auto stored = decode_image(test::read_file(nb->dir / "assets" / *picture.image));
    ASSERT_TRUE(stored) << stored.error();
    EXPECT_EQ(stored->width, 8u);
    EXPECT_EQ(stored->height, 6u);
    EXPECT_EQ(stored->pixels, test::pattern_rgba(8, 6));
    // Placed by its box in points, the page fitted into 2100 × 2970 units.
    const float k = std::min(2100.0f / 595.0f, 2970.0f / 842.0f), off = (2100.0f - 595.0f * k) / 2;
    EXPECT_NEAR(picture.points[0].x, off + 100 * k, 0.5f);
    EXPECT_NEAR(picture.points[0].y, 200 * k, 0.5f);
    EXPECT_NEAR(picture.points[2].x, off + 300 * k, 0.5f);
    EXPECT_NEAR(picture.points[2].y, 350 * k, 0.5f);
  }
}

TEST(XoppImport, BackgroundFilesAreTakenOnlyFromBesideTheFile) {
  TempDir dir;
  test::write_file(dir / "secret.png", test::png_grey_file(4, 4));
  fs::create_directories(dir / "notes");
  test::write_file(dir / "notes" / "ok.png", test::png_grey_file(4, 4));
  // The notes folder is the only place to be searched. secret.png lies one level above it and
  // exists, so finding it would mean a recorded path had been followed.
  const XoppSource source{dir / "notes" / "heft.xopp", {}};
  struct Case { std::string name; bool found; };
  const Case cases[] = {
      {"ok.png", true},
      {"gone/dir/ok.png", true},  // a folder that no longer exists: the name beside the file
      {"/home/someone/lecture/ok.png", true},  // recorded absolute: only its last name, beside
      {"C:\\Users\\someone\\ok.png", true},
      {"../ok.png", true},
      {(dir / "secret.png").string(), false},
      {"../secret.png", false},
      {"missing.png", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto bytes = read_background_file(source, c.name, 1 << 20);
    // error() may be asked only of a failed result, hence the choice in the message.
    EXPECT_EQ(bytes.ok(), c.found) << (bytes.ok() ? "" : bytes.error());
    if (!bytes.ok()) {
      EXPECT_EQ(bytes.error().find('\n'), std::string::npos);
    }
  }
  // A file over the cap is refused, not cut short: the signature and header of a PNG alone are
  // longer than 10 bytes.
  EXPECT_FALSE(read_background_file(source, "ok.png", 10).ok()) << "the size cap holds";
}

TEST(XoppImport, APdfBackgroundRecordedByAbsolutePathIsFoundBesideTheFile) {
  TempDir dir;
  test::write_file(dir / "lecture.pdf", test::hand_pdf_with(2, ""));
  const fs::path file = dir / "heft.xopp";
  // The XML is written without compression, which import_file accepts too. The second page names
  // no file and relies on the PDF named by the first.
  test::write_file(file,
                   "<xournal><page width=\"595\" height=\"842\"><background type=\"pdf\" domain=\"absolute\" "
                   "filename=\"/media/usb/semester/lecture.pdf\" pageno=\"1\"/></page>"
                   "<page width=\"595\" height=\"842\"><background type=\"pdf\" pageno=\"2\"/></page></xournal>");
  const BuiltinTextLayouter layouter;
  auto nb = import_file(dir / "root", "heft", file, layouter);
  ASSERT_TRUE(nb.ok()) << nb.error();
  EXPECT_FALSE(nb->missing_pdf);
  ASSERT_EQ(nb->document.pages.size(), 2u);
  for (uint32_t i = 0; i < 2; ++i) {
    const Page& p = nb->document.pages[i];
    ASSERT_TRUE(p.pdf_background) << "page " << i;
    // pageno 1 and 2 become the pages 0 and 1 of the PDF.
    EXPECT_EQ(p.pdf_background->page, i);
  }
}

TEST(XoppImport, AMissingPdfBackgroundLeavesBlankPagesAndIsNamedOnce) {
  TempDir dir;
  const fs::path file = dir / "heft.xopp";
  // Neither page gives a size, and only the first names the PDF, so both depend on the same
  // missing file.
  test::write_file(file,
                   "<xournal><page><background type=\"pdf\" filename=\"bg.pdf\" pageno=\"1ll\"/></page>"
                   "<page><background type=\"pdf\" pageno=\"2ll\"/></page></xournal>");
  const BuiltinTextLayouter layouter;
  auto nb = import_file(dir / "root", "heft", file, layouter);
  ASSERT_TRUE(nb.ok()) << nb.error();
  // A lost background does not fail the import. The name is reported as the document wrote it,
  // with one note for both pages.
  ASSERT_TRUE(nb->missing_pdf);
  EXPECT_EQ(*nb->missing_pdf, "bg.pdf");
  EXPECT_EQ(nb->notes.size(), 1u);
  for (const Page& p : nb->document.pages) {
    EXPECT_FALSE(p.pdf_background);
    EXPECT_EQ(p.background, Background::Blank);
  }
}

}  // namespace
}  // namespace tavrin
