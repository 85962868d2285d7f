/*
 * Checks the way from the bytes of a PDF to the pixels of a page. The size rules are tested first
 * on their own: media box and crop box give a visible size in points, and that size with a target
 * length gives the scale. Rendering is then tested on opened documents, where the expected widths
 * and heights follow from the same two rules. A document has to be opened before its pages can be
 * counted or drawn, and failures come back as German messages inside the result.
 */
#include "media/pdf_doc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "support/pdf_fixtures.h"

namespace tavrin {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The defaulted comparison lets one EXPECT_EQ check all four channels.
struct Rgba {
  uint8_t r, g, b, a;
  friend bool operator==(const Rgba&, const Rgba&) = default;
};

Rgba pixel(const MipLevel& image, uint32_t x, uint32_t y) {
  // Rows follow each other without padding, four bytes a pixel: (100, 100) in an image 1978 wide
  // starts at (100 x 1978 + 100) x 4 = 791600. x and y are not checked and must lie inside the
  // image.
  const uint8_t* p = image.pixels.data() + (static_cast<size_t>(y) * image.width + x) * 4;
  return {p[0], p[1], p[2], p[3]};
}

TEST(PdfVisibleSize, IsTheIntersectionOfMediaAndCropBox) {
  // The larger of the lower edges and the smaller of the upper ones count: x from 50 to 100 and y
  // from 0 to 80 give 50 x 80. Disjoint boxes give 0 and no negative size. A NaN edge leaves the
  // other box's edge in force: 90 - 10 = 80, 50 - 5 = 45.
  struct Case {
    const char* name;
    PdfBox media, crop;
    double w, h;
  } cases[] = {
      {"same boxes", {0, 0, 612, 792}, {0, 0, 612, 792}, 612, 792},
      {"crop inside media", {0, 0, 612, 792}, {10, 20, 310, 420}, 300, 400},
      {"crop reaching past media", {0, 0, 100, 100}, {50, -50, 150, 80}, 50, 80},
      {"disjoint boxes", {0, 0, 100, 100}, {200, 200, 300, 300}, 0, 0},
      {"NaN edge gives way", {kNaN, 0, 100, kNaN}, {10, 5, 90, 50}, 80, 45},
  };
  for (const Case& c : cases) {
    const PdfSize size = pdf_visible_size(c.media, c.crop);
    EXPECT_DOUBLE_EQ(size.width, c.w) << c.name;
    EXPECT_DOUBLE_EQ(size.height, c.h) << c.name;
  }
}

TEST(PdfFitScale, FitsTheLongerSideAndCapsAt16) {
  // The scale is the target divided by the longer side, at most 16: 2560 / 10 = 256 becomes 16. A
  // side of about zero is replaced by 841.8898, which then is the longer one even beside 792.
  struct Case {
    const char* name;
    PdfSize visible;
    uint32_t target;
    double scale;
  } cases[] = {
      {"letter page", {612, 792}, 2560, 2560.0 / 792.0},
      {"landscape", {792, 612}, 256, 256.0 / 792.0},
      {"tiny page is capped, not 256", {10, 10}, 2560, 16.0},
      {"zero width counts as A4 height", {0, 792}, 2560, 2560.0 / 841.8898},
      {"near-zero height (below 2^-12)", {500, 0.0002}, 2560, 2560.0 / 841.8898},
      {"sides below 1 point count as 1", {0.5, 0.25}, 8, 8.0},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(pdf_fit_scale(c.visible, c.target), c.scale) << c.name;
}

TEST(OpenPdf, RefusesWhatIsNoPdfAndEncryptedPdfs) {
  EXPECT_EQ(open_pdf("").error(), "Die Datei ist kein lesbares PDF");
  EXPECT_EQ(open_pdf("hello, not a PDF at all").error(), "Die Datei ist kein lesbares PDF");

  test::TempDir dir;
  const std::string locked = test::encrypted_pdf(dir, test::cairo_pdf({{612, 792}}));
  // Without this stop an empty string would go on to open_pdf and yield the message for unreadable
  // files.
  ASSERT_FALSE(locked.empty()) << "qpdf is needed to make an encrypted PDF";
  EXPECT_EQ(open_pdf(locked).error(),
            "Das PDF ist verschlüsselt oder passwortgeschützt und kann nicht geöffnet werden");
}

TEST(OpenPdf, CountsThePages) {
  auto doc = open_pdf(test::cairo_pdf({{612, 792}, {10, 10}, {300, 200}}));
  ASSERT_TRUE(doc) << doc.error();
  EXPECT_EQ(pdf_page_count(*doc), 3u);
}

TEST(RenderPdfPageFit, FitsTheLongerSideOntoOpaqueWhite) {
  auto doc = open_pdf(test::cairo_pdf({{612, 792}, {10, 10}}));
  ASSERT_TRUE(doc) << doc.error();

  auto page = render_pdf_page_fit(*doc, 0, 2560);
  ASSERT_TRUE(page) << page.error();
  EXPECT_EQ(page->width, 1978u);  // 612 x 2560 / 792 = 1978.18
  EXPECT_EQ(page->height, 2560u);
  ASSERT_EQ(page->pixels.size(), size_t{1978} * 2560 * 4);
  EXPECT_EQ(pixel(*page, 100, 100), (Rgba{255, 0, 0, 255}));    // the red square, top left
  EXPECT_EQ(pixel(*page, 1900, 2500), (Rgba{255, 255, 255, 255}));  // the white background

  auto tiny = render_pdf_page_fit(*doc, 1, 2560);
  ASSERT_TRUE(tiny) << tiny.error();
  EXPECT_EQ(tiny->width, 160u);  // 16 x 10 points
  EXPECT_EQ(tiny->height, 160u);
}

TEST(RenderPdfPageFit, NamesTheMissingPageCountedFromOne) {
  auto doc = open_pdf(test::cairo_pdf({{612, 792}, {612, 792}, {612, 792}}));
  ASSERT_TRUE(doc) << doc.error();
  EXPECT_EQ(render_pdf_page_fit(*doc, 5, 2560).error(), "Seite 6 fehlt im PDF");
  // Index 3 is the first one past three pages. Indices start at 0 while the message counts from 1.
  EXPECT_EQ(render_pdf_page_fit(*doc, 3, 2560).error(), "Seite 4 fehlt im PDF");
  EXPECT_TRUE(render_pdf_page_fit(*doc, 2, 64));
}

TEST(RenderPdfPageFit, BoxesFromThePageDictionary) {
  // The crop case shows 256 x 128 points, and 2560 / 256 = 10 gives 2560 x 1280. The box reaching
  // past the media leaves 100 x 100 points, where 25.6 is capped at 16 and gives 1600.
  struct Case {
    const char* name;
    std::string entries;
    uint32_t width, height;
  } cases[] = {
      // A zero-width page still gives a drawable image: one pixel wide.
      {"zero-width media box", "/MediaBox [0 0 0 792]", 1, 2408},  // 792 x 2560 / 841.8898
      {"crop box within the media box", "/MediaBox [0 0 612 792] /CropBox [100 100 356 228]", 2560, 1280},
      {"crop box past the media box", "/MediaBox [0 0 200 100] /CropBox [100 0 250 100]", 1600, 1600},
      {"quarter turn swaps the sides", "/MediaBox [0 0 612 792] /Rotate 90", 2560, 1978},
  };
  for (const Case& c : cases) {
    auto doc = open_pdf(test::hand_pdf(c.entries));
    ASSERT_TRUE(doc) << c.name << ": " << doc.error();
    auto page = render_pdf_page_fit(*doc, 0, 2560);
    ASSERT_TRUE(page) << c.name << ": " << page.error();
    EXPECT_EQ(page->width, c.width) << c.name;
    EXPECT_EQ(page->height, c.height) << c.name;
    EXPECT_EQ(pixel(*page, 0, 0), (Rgba{255, 255, 255, 255})) << c.name;
  }
}

}  // namespace
}  // namespace tavrin
