#include "media/image_codec.h"

#include <gtest/gtest.h>

#include "support/picture_files.h"

namespace tavrin {
namespace {

using namespace test;

TEST(ImageCodec, RecognisesFormatsByTheirFirstBytes) {
  const auto px = pattern_rgba(4, 4);
  struct Case {
    std::string bytes;
    std::optional<ImageFormat> format;
  };
  const Case cases[] = {
      {png_file(4, 4, px), ImageFormat::Png},
      {jpeg_file(4, 4), ImageFormat::Jpeg},
      {gif_file(4, 4), ImageFormat::Gif},
      {webp_lossless_file(4, 4, px), ImageFormat::WebP},
      {bmp_file(4, 4, px), ImageFormat::Bmp},
      {"RIFF0000WAVE", std::nullopt},
      {"%PDF-1.4", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(detect_image_format(c.bytes), c.format) << c.bytes.substr(0, 4);
}

TEST(ImageCodec, DecodesEachFormatWithItsOwnChannels) {
  const auto px = pattern_rgba(7, 5);
  struct Case {
    const char* name;
    std::string bytes;
    uint8_t channels;
  };
  const Case cases[] = {
      {"png rgba", png_file(7, 5, px), 4},
      {"png grey", png_grey_file(7, 5), 1},
      {"jpeg", jpeg_file(7, 5), 3},
      {"gif", gif_file(7, 5), 4},
      {"webp", webp_lossless_file(7, 5, px), 4},
      {"bmp", bmp_file(7, 5, px), 3},
  };
  for (const Case& c : cases) {
    const auto img = decode_image(c.bytes);
    ASSERT_TRUE(img) << c.name << ": " << img.error();
    EXPECT_EQ(img->width, 7u) << c.name;
    EXPECT_EQ(img->height, 5u) << c.name;
    EXPECT_EQ(img->channels, c.channels) << c.name;
    EXPECT_EQ(img->pixels.size(), 7u * 5u * c.channels) << c.name;
  }
  // Lossless formats keep the pixels.
  const auto png = decode_image(png_file(7, 5, px));
  EXPECT_EQ(png->pixels, px);
  const auto bmp = decode_image(bmp_file(7, 5, px));
  EXPECT_EQ(bmp->pixels[3 * 8 + 0], px[4 * 8 + 0]);
  const auto gif = decode_image(gif_file(7, 5));
  EXPECT_EQ(gif->pixels[0 * 4 + 3], 255);
  EXPECT_EQ(gif->pixels[3 * 4 + 0], 255);  // x = 3 is palette entry 1, red
}

TEST(ImageCodec, TheByteLimitIsCheckedFromTheHeader) {
  const std::string png = png_file(100, 100, pattern_rgba(100, 100));
  EXPECT_TRUE(decode_image(png, 100 * 100 * 4));
  const auto refused = decode_image(png, 100 * 100 * 4 - 1);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("exceeds the memory limit"), std::string::npos) << refused.error();

  // Small files that claim huge pictures are refused before anything is allocated.
  const std::string claims[] = {png_claiming(100000, 100000), jpeg_claiming(65000, 65000),
                                gif_claiming(65535, 65535)};
  for (const std::string& bytes : claims) {
    ASSERT_LT(bytes.size(), 2000u);
    const auto r = decode_image(bytes);
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().find("exceeds the memory limit"), std::string::npos) << r.error();
  }
}

TEST(ImageCodec, DamagedDataFailsWithAMessage) {
  const std::string png = png_file(40, 40, pattern_rgba(40, 40));
  const std::string jpeg = jpeg_file(40, 40);
  const std::string cases[] = {png.substr(0, png.size() / 2), jpeg.substr(0, 200), "GIF89a\x01", "BM\x01\x02",
                               "RIFF\x10\x00\x00\x00WEBPVP8 ", "not a picture"};
  for (const std::string& bytes : cases) {
    const auto r = decode_image(bytes);
    EXPECT_FALSE(r) << bytes.substr(0, 4);
    if (!r) {
      EXPECT_FALSE(r.error().empty());
    }
  }
}

TEST(ImageCodec, PngEncodingIsDeterministicAndRoundTrips) {
  Image img;
  img.width = 33;
  img.height = 21;
  img.channels = 4;
  img.pixels = pattern_rgba(33, 21);
  const auto a = encode_png(img);
  const auto b = encode_png(img);
  ASSERT_TRUE(a);
  ASSERT_TRUE(b);
  EXPECT_EQ(*a, *b);
  EXPECT_EQ(a->find("tIME"), std::string::npos);
  EXPECT_EQ(a->find("tEXt"), std::string::npos);
  const auto back = decode_image(*a);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->pixels, img.pixels);

  Image empty;
  empty.width = 0;
  empty.height = 3;
  EXPECT_FALSE(encode_png(empty));
}

TEST(ImageCodec, ResizeGivesTheAskedSize) {
  Image img;
  img.width = 200;
  img.height = 10;
  img.channels = 3;
  img.pixels.assign(200 * 10 * 3, 77);
  const Image small = resize_image(img, 20, 1);
  EXPECT_EQ(small.width, 20u);
  EXPECT_EQ(small.height, 1u);
  ASSERT_EQ(small.pixels.size(), 60u);
  EXPECT_NEAR(small.pixels[30], 77, 1);
  EXPECT_EQ(resize_image(img, 0, 0).width, 1u);
}

}  // namespace
}  // namespace tavrin
