/*
 * Feeds picture files to the decoder and checks format, size, channels, pixels and error texts,
 * then does the same for PNG encoding and resizing. Most files are made in memory; the helpers at
 * the top add those that compress extremely well and JPEGs with a chosen number of scans. Two
 * refusals are told apart by their wording: a picture over the memory limit, and a picture too
 * large for the length of its file. Pictures of up to 2048 x 2048 pixels are exempt from the
 * second, which is why the large cases lie above that size.
 */
#include "media/image_codec.h"

#include <gtest/gtest.h>

#include <png.h>
#include <webp/encode.h>

#include <cstdlib>
#include <filesystem>

#include "support/picture_files.h"
#include "support/temp_dir.h"

namespace tavrin {
namespace {

using namespace test;

// A picture of one colour at 1 bit per pixel: the most a PNG file packs into a byte.
std::string png_one_bit_flat(uint32_t w, uint32_t h) {
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng takes plain function pointers, so the lambdas cannot capture and the string travels as
  // the io pointer. This has to be set before png_write_info, which already writes bytes. Flushing
  // has nothing to do because each block is appended at once.
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, size_t n) {
        static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<const char*>(data), n);
      },
      [](png_structp) {});
  png_set_compression_level(png, 9);
  png_set_IHDR(png, info, w, h, 1, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE,
               PNG_FILTER_TYPE_BASE);
  png_write_info(png, info);
  // Eight pixels share a byte, rounded up: 4000 pixels need 500 bytes, 9 pixels need 2. With every
  // bit set, each pixel is white.
  std::vector<uint8_t> row((w + 7) / 8, 0xff);
  for (uint32_t y = 0; y < h; ++y) png_write_row(png, row.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// A grey progressive JPEG of one colour.
std::string jpeg_progressive_flat(uint32_t w, uint32_t h) {
  const std::vector<uint8_t> row(w, 90);
  // The callback returns the same buffer for each line, so one row of w grey bytes is enough for
  // the whole picture.
  return jpeg_encode(w, h, 1, 75, true, [&](uint32_t) { return row.data(); });  // 75: libjpeg's default
}

// The JPEG with its last scan repeated until the file has `scans` scans.
std::string with_scans(const std::string& jpeg, size_t scans) {
  size_t count = 0;
  size_t last = std::string::npos;
  // FF DA is the marker that starts a scan. The loop counts these markers and remembers where the
  // last one stands.
  for (size_t at = jpeg.find("\xFF\xDA"); at != std::string::npos; at = jpeg.find("\xFF\xDA", at + 2)) {
    ++count;
    last = at;
  }
  const size_t end = jpeg.rfind("\xFF\xD9");
  // An empty string tells the caller that no scan or no end marker (FF D9) was found, or that they
  // stand in the wrong order.
  if (last == std::string::npos || end == std::string::npos || end < last) return {};
  // The piece runs from the last scan's marker up to the end marker, so it holds the scan's header
  // and data and can be repeated as a unit.
  const std::string scan = jpeg.substr(last, end - last);
  std::string out = jpeg.substr(0, end);
  // Counting goes on from the scans already there: a file with 6 scans gets 494 copies to reach
  // 500, and one that already has enough is returned unchanged.
  for (; count < scans; ++count) out += scan;
  return out + jpeg.substr(end);
}

std::string webp_lossless_flat(uint32_t w, uint32_t h) {
  // Widening w first makes the whole product size_t arithmetic.
  const std::vector<uint8_t> rgb(size_t{w} * h * 3, 200);
  uint8_t* data = nullptr;
  const size_t size = WebPEncodeLosslessRGB(rgb.data(), static_cast<int>(w), static_cast<int>(h),
                                            static_cast<int>(w * 3), &data);
  std::string out(reinterpret_cast<const char*>(data), size);
  // libwebp allocated this buffer, so it has to be released with WebPFree, after the bytes have
  // been copied into the string.
  WebPFree(data);
  return out;
}

bool refused_for_its_file(const Result<Image, std::string>& r) {
  // Matches only the middle of the message, so the format prefix and the byte count may vary. The
  // check of `r` comes first so that error() is asked only of a failure.
  return !r && r.error().find("pixels is too large for a file of") != std::string::npos;
}

TEST(ImageCodec, RecognisesFormatsByTheirFirstBytes) {
  const auto px = pattern_rgba(4, 4);
  struct Case {
    std::string bytes;
    std::optional<ImageFormat> format;
  };
  // "RIFF0000WAVE" opens with the same four bytes as a WebP file, so those alone must not decide
  // the format.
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
  // Pixel 8 of a picture 7 wide is x = 1 in the second row, so a wrong row order or row length
  // would show. The source has four bytes a pixel and the decoded BMP three, hence the two
  // factors.
  EXPECT_EQ(bmp->pixels[3 * 8 + 0], px[4 * 8 + 0]);
  const auto gif = decode_image(gif_file(7, 5));
  EXPECT_EQ(gif->pixels[0 * 4 + 3], 255);
  EXPECT_EQ(gif->pixels[3 * 4 + 0], 255);  // x = 3 is palette entry 1, red
}

TEST(ImageCodec, TheByteLimitIsCheckedFromTheHeader) {
  const std::string png = png_file(100, 100, pattern_rgba(100, 100));
  EXPECT_TRUE(decode_image(png, 100 * 100 * 4));
  // The limit is inclusive: 100 x 100 x 4 = 40000 bytes pass when 40000 are allowed and fail at
  // 39999.
  const auto refused = decode_image(png, 100 * 100 * 4 - 1);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("exceeds the memory limit"), std::string::npos) << refused.error();

  // Small files that claim huge pictures are refused before anything is allocated.
  const std::string claims[] = {png_claiming(100000, 100000), jpeg_claiming(65000, 65000),
                                gif_claiming(65535, 65535)};
  for (const std::string& bytes : claims) {
    ASSERT_LT(bytes.size(), 2000u);
    // No limit is passed, so the default one must catch these. Even the smallest claim is over 4.2
    // billion pixels.
    const auto r = decode_image(bytes);
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().find("exceeds the memory limit"), std::string::npos) << r.error();
  }
}

// Tiny files found by fuzzing that declare pictures of 58 to 115 million pixels.
TEST(ImageCodec, SmallFilesClaimingHugePicturesAreRefusedBeforeDecoding) {
  const std::filesystem::path dir = std::filesystem::path(TAVRIN_SHARED_FIXTURES) / "hostile";
  struct Case {
    const char* file;
    const char* prefix;
  };
  const Case cases[] = {
      {"small-file-huge-picture-1.jpg", "JPEG: "},
      {"small-file-huge-picture-2.gif", "GIF: "},
      {"small-file-huge-picture-3.jpg", "JPEG: "},
      {"small-file-huge-picture-4.gif", "GIF: "},
  };
  for (const Case& c : cases) {
    const std::string bytes = read_file(dir / c.file);
    // An empty string would be refused too, but for another reason, so a missing fixture stops the
    // test here.
    ASSERT_FALSE(bytes.empty()) << "missing fixture " << (dir / c.file);
    const auto r = decode_image(bytes);
    ASSERT_TRUE(refused_for_its_file(r)) << c.file << ": " << (r ? "decoded" : r.error());
    EXPECT_TRUE(r.error().starts_with(c.prefix)) << r.error();
    EXPECT_NE(r.error().find("for a file of " + std::to_string(bytes.size()) + " bytes"), std::string::npos)
        << r.error();
  }
}

TEST(ImageCodec, PicturesThatCompressWellStillDecode) {
  // Pictures of one colour: the best case of each codec.
  struct Case {
    const char* name;
    std::string bytes;
    uint32_t width, height;
  };
  // 3000 x 2000 is 6 million pixels and 4000 x 4000 is 16 million. Both exceed the 4,194,304 of
  // 2048 x 2048, so the ratio of pixels to file bytes is really applied to each case.
  const Case cases[] = {
      {"png 1 bit", png_one_bit_flat(4000, 4000), 4000, 4000},
      {"jpeg", jpeg_file(3000, 2000), 3000, 2000},
      {"jpeg progressive", jpeg_progressive_flat(3000, 2000), 3000, 2000},
      {"gif", gif_file(3000, 2000), 3000, 2000},
      {"webp lossless", webp_lossless_flat(3000, 2000), 3000, 2000},
  };
  for (const Case& c : cases) {
    const auto r = decode_image(c.bytes);
    ASSERT_TRUE(r) << c.name << ": " << r.error();
    EXPECT_EQ(r->width, c.width) << c.name;
    EXPECT_EQ(r->height, c.height) << c.name;
  }
  // Up to 2048 x 2048 pixels a file may claim a picture of any size: a tiny GIF frame on a
  // large canvas decodes; a PNG without the data fails, but not for its size.
  const auto gif = decode_image(gif_claiming(2048, 2048));
  ASSERT_TRUE(gif) << gif.error();
  EXPECT_EQ(gif->width, 2048u);
  EXPECT_FALSE(refused_for_its_file(decode_image(png_claiming(2048, 2048))));
  // One more column adds 2048 pixels and takes the claim over the floor, so the file's length now
  // counts.
  EXPECT_TRUE(refused_for_its_file(decode_image(png_claiming(2049, 2048))));
}

TEST(ImageCodec, PlausibleSizeFollowsTheRatioAboveTheFloor) {
  struct Case {
    uint64_t w, h, file_bytes, ratio;
    bool plausible;
  };
  // In the ratio case 1000 x 16000 = 16,000,000 = 4000 x 4000. The last two rows would come out
  // wrong with wrapping products: 2^60 x 2^10 would wrap to 0 and refuse a plausible file, and
  // 2^32 x 2^32 would wrap to 0 pixels and let a huge picture through.
  const Case cases[] = {
      {2048, 2048, 1, 1, true},             // at the floor any file will do
      {2049, 2048, 1, 1, false},            // one column more
      {4000, 4000, 1000, 16000, true},      // exactly the ratio
      {4000, 4000, 999, 16000, false},
      {1, 1ull << 40, 1ull << 60, 1ull << 10, true},  // file x ratio past 64 bits
      {1ull << 32, 1ull << 32, 1ull << 20, 1ull << 20, false},  // w x h past 64 bits
  };
  for (const Case& c : cases) {
    EXPECT_EQ(plausible_picture_size(c.w, c.h, c.file_bytes, c.ratio), c.plausible)
        << c.w << " x " << c.h << " in " << c.file_bytes;
  }
}

TEST(ImageCodec, AJpegOfEndlessScansIsStopped) {
  // 64 x 64 is far below the size floor, so only the number of scans can separate the two files.
  const std::string jpeg = jpeg_progressive_flat(64, 64);
  const std::string at_limit = with_scans(jpeg, kMaxJpegScans);
  const std::string over = with_scans(jpeg, kMaxJpegScans + 1);
  // with_scans returns an empty string when it finds no markers, and that would fail to decode for
  // the wrong reason.
  ASSERT_FALSE(over.empty());
  const auto kept = decode_image(at_limit);
  EXPECT_TRUE(kept) << kept.error();
  const auto stopped = decode_image(over);
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error(), "JPEG: picture has more than 500 scans");
}

TEST(ImageCodec, DamagedDataFailsWithAMessage) {
  const std::string png = png_file(40, 40, pattern_rgba(40, 40));
  const std::string jpeg = jpeg_file(40, 40);
  const std::string cases[] = {png.substr(0, png.size() / 2), jpeg.substr(0, 200), "GIF89a\x01", "BM\x01\x02",
                               "RIFF\x10\x00\x00\x00WEBPVP8 ", "not a picture"};
  for (const std::string& bytes : cases) {
    const auto r = decode_image(bytes);
    EXPECT_FALSE(r) << bytes.substr(0, 4);
    // EXPECT_FALSE does not end the loop body, so error() is asked only when there is one.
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
  // A tIME chunk holds a time of change. Two encodings made within the same second could still be
  // equal with one, so its absence is checked separately.
  EXPECT_EQ(a->find("tIME"), std::string::npos);
  EXPECT_EQ(a->find("tEXt"), std::string::npos);
  const auto back = decode_image(*a);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->pixels, img.pixels);

  Image empty;
  empty.width = 0;
  empty.height = 3;
  // A side of 0 makes encoding fail and gives no file.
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
  // Byte 30 is the first channel of pixel 10, halfway along the 20-pixel row. The source has one
  // colour, so averaging must keep 77, give or take rounding.
  EXPECT_NEAR(small.pixels[30], 77, 1);
  // Requested sides of 0 are raised to 1.
  EXPECT_EQ(resize_image(img, 0, 0).width, 1u);
}

}  // namespace
}  // namespace tavrin
