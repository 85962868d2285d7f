// SVG drawings of imports turned into pixels: sizes at 250 pixels per inch within 1 .. 8000,
// the drawing stretched over the whole box, straight alpha, and no reference to a file ever
// followed while embedded pictures are drawn.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "import/svg.h"
#include "support/picture_files.h"
#include "support/temp_dir.h"

namespace tavrin {
namespace {

// Feeds small SVG strings to render_svg_picture and looks at single pixels of the RGBA bytes that
// come back. svg() wraps shapes in a root element of fixed size, pixel() finds the four bytes of
// one pixel, and base64_of turns a PNG into the body of a data URL. Box sides are tenths of a
// millimetre, so a side of 100 gives 100 × 250 / 254 = 98.4, thus 98 pixels. A picture must be
// known to exist before its pixels are read.
std::string base64_of(const std::string& bytes) {
  static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    // The cast to uint8_t keeps a byte above 127 from being sign-extended, which would push v >>
    // 18 past the 64 digits. A lone last byte is padded: "M" (77) gives the indices 19 and 16, so
    // "TQ==".
    uint32_t v = static_cast<uint8_t>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= static_cast<uint8_t>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) v |= static_cast<uint8_t>(bytes[i + 2]);
    out += digits[v >> 18];
    out += digits[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? digits[(v >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? digits[v & 63] : '=';
  }
  return out;
}

// Rows follow each other without padding, four bytes a pixel; keeping x and y inside the picture
// is up to the caller.
const uint8_t* pixel(const SvgPicture& pic, uint32_t x, uint32_t y) { return &pic.rgba[(size_t{y} * pic.width + x) * 4]; }

std::string svg(int w, int h, const std::string& body) {
  return "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' width='" +
         std::to_string(w) + "' height='" + std::to_string(h) + "'>" + body + "</svg>";
}

TEST(SvgPicture, PixelSidesAt250DpiWithinBounds) {
  // 2100 gives 2066.9, rounded to 2067, while 0.2 rounds to 0 and is lifted to 1. Infinity is
  // capped like 20000 (19685 before the cap), but NaN has no side at all.
  const struct {
    float units;
    std::optional<uint32_t> px;
  } cases[] = {{2100.0f, 2067u}, {1000.0f, 984u}, {0.2f, 1u}, {0.0f, 1u}, {-5.0f, 1u},
               {20000.0f, 8000u}, {INFINITY, 8000u}, {NAN, std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(svg_pixel_side(c.units), c.px) << c.units;
}

TEST(SvgPicture, StretchedOverTheWholeBox) {
  const std::string text = svg(100, 50, "<rect width='50' height='50' fill='#ff0000'/>"
                                        "<rect x='50' width='50' height='50' fill='#0000ff'/>");
  auto pic = render_svg_picture(text, 100.0f, 100.0f);
  ASSERT_TRUE(pic);
  EXPECT_EQ(pic->width, 98u);
  EXPECT_EQ(pic->height, 98u);
  ASSERT_EQ(pic->rgba.size(), 98u * 98u * 4u);
  // Both halves reach the bottom: the 2:1 drawing fills the square.
  for (uint32_t y : {2u, 95u}) {
    // Had the drawing kept its 2:1 shape it would be 49 rows high, and rows 2 and 95 could not
    // both be covered.
    EXPECT_EQ(pixel(*pic, 20, y)[0], 255);
    EXPECT_EQ(pixel(*pic, 20, y)[2], 0);
    EXPECT_EQ(pixel(*pic, 20, y)[3], 255);
    EXPECT_EQ(pixel(*pic, 77, y)[0], 0);
    EXPECT_EQ(pixel(*pic, 77, y)[2], 255);
  }
}

TEST(SvgPicture, ViewBoxGivesTheSizeWhenThereIsNoWidth) {
  auto pic = render_svg_picture(
      "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 10 10'><rect width='10' height='10' fill='#00ff00'/></svg>",
      50.0f, 20.0f);
  ASSERT_TRUE(pic);
  EXPECT_EQ(pixel(*pic, pic->width - 1, pic->height - 1)[1], 255);
}

TEST(SvgPicture, AlphaComesBackStraight) {
  auto pic = render_svg_picture(svg(10, 10, "<rect width='10' height='10' fill='#ff0000' fill-opacity='0.50196'/>"),
                                10.0f, 10.0f);
  ASSERT_TRUE(pic);
  const uint8_t* p = pixel(*pic, 5, 5);
  // Premultiplied, the red would be 128 as well; straight, only the alpha carries 0.50196 × 255 =
  // 128.
  EXPECT_EQ(p[0], 255);
  EXPECT_EQ(p[1], 0);
  EXPECT_EQ(p[2], 0);
  EXPECT_EQ(p[3], 128);
  // Where nothing is drawn the pixels stay transparent black.
  auto empty = render_svg_picture(svg(10, 10, ""), 10.0f, 10.0f);
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->rgba, std::vector<uint8_t>(empty->rgba.size(), 0));
}

TEST(SvgPicture, FilesAreNeverReadButEmbeddedPicturesAreDrawn) {
  test::TempDir dir;
  const std::string png = test::png_file(4, 4, std::vector<uint8_t>(4 * 4 * 4, 255));
  test::write_file(dir / "pic.png", png);
  const std::string file_url = "file://" + (dir / "pic.png").string();
  const std::string data_url = "data:image/png;base64," + base64_of(png);
  auto drawn_with = [](const std::string& href) {
    auto pic = render_svg_picture(svg(10, 10, "<image width='10' height='10' xlink:href='" + href + "'/>"), 10.0f, 10.0f);
    EXPECT_TRUE(pic) << href;
    // The SVG holds nothing but the image, so an opaque middle means it was drawn. A refused
    // reference must still give a picture, only an empty one.
    return pic && pixel(*pic, 5, 5)[3] == 255;
  };
  EXPECT_FALSE(drawn_with("pic.png"));
  EXPECT_FALSE(drawn_with((dir / "pic.png").string()));
  EXPECT_FALSE(drawn_with(file_url));
  EXPECT_TRUE(drawn_with(data_url));
}

TEST(SvgPicture, WhatIsNoUsableSvgGivesNothing) {
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"not xml", "no svg here"},
      {"empty", ""},
      {"broken xml", "<svg xmlns='http://www.w3.org/2000/svg' width='10'"},
      {"no size at all", "<svg xmlns='http://www.w3.org/2000/svg' width='100%' height='100%'/>"},
      {"too large", std::string(64u * 1024 * 1024 + 1, ' ')},
  };
  for (const auto& c : cases) EXPECT_FALSE(render_svg_picture(c.text, 10.0f, 10.0f)) << c.what;
}

}  // namespace
}  // namespace tavrin
