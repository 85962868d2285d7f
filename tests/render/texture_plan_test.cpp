/*
 * Checks the decisions about which textures a frame needs and where their pixels come from. The
 * first half works on plain values: zoom steps, texture keys, the keys still missing, those to
 * evict and the size of the buffer. Keys tie the parts together, since a PDF page's key gains a
 * size suffix for the high resolution and so names a separate texture. The second half uses a
 * temporary asset folder to turn picture files into RGBA levels and to resolve keys into a pending
 * source or an error, with no decode thread running.
 */
#include "render/texture_plan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

#include "storage/assets.h"
#include "media/image_codec.h"
#include "support/picture_files.h"
#include "support/temp_dir.h"
#include "render/texture_source.h"

namespace tavrin {
namespace {

TexturedQuad quad(std::string key) { return TexturedQuad{std::move(key), {}}; }

// Steps are powers of q, about 1.189, and a zoom between two steps goes up: 1.05, 1.1 and 1.15 all
// land on q, while an exact step such as 2 stays. Results are held to 0.125 to 8, and a zoom that
// is not a number takes the lowest.
TEST(TexturePlan, ZoomBucketIsTheNextQuarterOctave) {
  const float q = std::exp2(0.25f);
  struct Case { float s; float bucket; };
  const Case cases[] = {
      {1.0f, 1.0f},    {1.05f, q},   {1.1f, q},     {1.15f, q},  {0.05f, 0.125f}, {20.0f, 8.0f},
      {0.0f, 0.125f},  {-3.0f, 0.125f}, {2.0f, 2.0f}, {std::numeric_limits<float>::quiet_NaN(), 0.125f},
      {std::numeric_limits<float>::infinity(), 8.0f},
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(text_zoom_bucket(c.s), c.bucket) << "s " << c.s;
}

// The longer side times the scale decides, and 3200 itself is not yet above: 2970 at scale 2 is
// 5940 and qualifies. A side that is not a number is passed over, so the other one still counts.
TEST(TexturePlan, HiresPdfAbove3200Pixels) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case { float w, h, s; bool hires; };
  const Case cases[] = {
      {1600, 3200, 1.0f, false}, {1600, 3201, 1.0f, true}, {3200, 100, 1.0f, false},
      {2100, 2970, 1.0f, false}, {2100, 2970, 2.0f, true}, {nan, 3300, 1.0f, true}, {nan, nan, 1.0f, false},
  };
  for (const Case& c : cases) EXPECT_EQ(wants_hires_pdf(c.w, c.h, c.s), c.hires) << c.w << " " << c.h << " " << c.s;
}

// A key reads as file, '#', page and an optional '@' with a size. Numbers need at least one digit,
// may carry a single plus and must use up their whole part. 4294967296 is 2^32, one past a 32-bit
// size, and is refused instead of wrapping to 0. A size of 0 is kept and differs from having none.
TEST(TexturePlan, KeysAndTheirParts) {
  EXPECT_EQ(pdf_page_key("a.pdf", 3), "a.pdf#3");
  EXPECT_EQ(sized_texture_key("a.pdf#3", 5120), "a.pdf#3@5120");
  struct Case { std::string_view key; std::optional<PdfKey> parsed; };
  const Case cases[] = {
      {"a.pdf#3", PdfKey{"a.pdf", 3, std::nullopt}},
      {"a.pdf#0@256", PdfKey{"a.pdf", 0, 256u}},
      {"#7", PdfKey{"", 7, std::nullopt}},
      {"a.pdf", std::nullopt},
      {"a.pdf#", std::nullopt},
      {"a.pdf#-1", std::nullopt},
      {"a.pdf#+1", PdfKey{"a.pdf", 1, std::nullopt}},
      {"a.pdf#+1@+256", PdfKey{"a.pdf", 1, 256u}},
      {"a.pdf#+", std::nullopt},
      {"a.pdf#++1", std::nullopt},
      {"a.pdf#1x", std::nullopt},
      {"a.pdf#1@", std::nullopt},
      {"a.pdf#1@0", PdfKey{"a.pdf", 1, 0u}},
      {"a.pdf#1@4294967296", std::nullopt},
      {"a.pdf#18446744073709551616", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_pdf_key(c.key), c.parsed) << c.key;
}

TEST(TexturePlan, MissingKeysFollowTheQuadsWithTheirRendition) {
  PictureLists lists;
  lists.layers = {{quad("p.png"), quad("d.pdf#0"), quad("p.png")}, {quad("q.png")}};
  const std::set<std::string> none;
  // Layer by layer in the order of the quads; a picture shown twice is listed twice.
  EXPECT_EQ(missing_texture_keys(lists, none), (std::vector<std::string>{"p.png", "d.pdf#0", "p.png", "q.png"}));
  lists.hires_pdf = true;
  lists.hires_pdf_size = 5120;
  // The plain page is cached, but the lists now want it at 5120, which is another key, so it still
  // counts as missing.
  const std::set<std::string> cached = {"p.png", "d.pdf#0"};
  EXPECT_EQ(missing_texture_keys(lists, cached), (std::vector<std::string>{"d.pdf#0@5120", "q.png"}));
  // A cached stand-in of a picture still being decoded counts as missing.
  const auto awaited = [](const std::string& key) { return key == "p.png"; };
  // Being awaited outweighs being cached, so p.png comes back at both of its places.
  EXPECT_EQ(missing_texture_keys(lists, cached, awaited),
            (std::vector<std::string>{"p.png", "d.pdf#0@5120", "p.png", "q.png"}));
}

// The limit itself is still allowed; one byte more evicts. Then every key not shown goes at once,
// not just enough of them, so 384 MiB + 1 and 500 MiB give the same list. Both renditions of a
// shown page stay, the plain one as well as the one at 5120.
TEST(TexturePlan, BudgetEvictsOnlyWhatIsNotShown) {
  PictureLists lists;
  lists.layers = {{quad("shown.png"), quad("d.pdf#0")}};
  lists.hires_pdf = true;
  lists.hires_pdf_size = 5120;
  const std::vector<std::string> keys = {"old.png", "shown.png", "d.pdf#0", "d.pdf#0@5120", "text:1"};
  constexpr uint64_t MiB = 1024 * 1024;
  struct Case { uint64_t bytes; std::vector<std::string> evicted; };
  const Case cases[] = {
      {kTextureBudgetBytes, {}},
      {384 * MiB, {}},
      {384 * MiB + 1, {"old.png", "text:1"}},
      {500 * MiB, {"old.png", "text:1"}},
  };
  for (const Case& c : cases) EXPECT_EQ(keys_to_evict(lists, keys, c.bytes), c.evicted) << c.bytes;
}

TEST(TexturePlan, TextKeysAndUnshownRequests) {
  // The whole prefix with its colon is needed: "tex" is too short to match, while "text:" with
  // nothing after it counts.
  EXPECT_EQ(text_keys({"text:ab", "a.png", "tex", "text:"}), (std::vector<std::string>{"text:ab", "text:"}));
  PictureLists lists;
  lists.layers = {{quad("text:1")}, {quad("text:2")}};
  TextRequests requests;
  for (const char* k : {"text:1", "text:2", "text:3"}) {
    requests[k].key = k;
  }
  // The quads of all layers count as shown, so text:2 in the second layer is kept and only text:3
  // is left over.
  EXPECT_EQ(unshown_text_requests(lists, requests), (std::vector<std::string>{"text:3"}));
}

// Doubling starts to matter above 512 bytes: 513 gives 1026. The largest 64-bit need must stay at
// that maximum, because a wrapped double would come out smaller than the need. No buffer yet
// counts as too small, and an exact fit is enough.
TEST(TexturePlan, PictureBufferIsTwiceTheNeedAndAtLeastOneKiB) {
  struct Case { uint64_t needed; uint64_t size; };
  const Case cases[] = {{96, 1024}, {512, 1024}, {513, 1026}, {9600, 19200},
                        {std::numeric_limits<uint64_t>::max(), std::numeric_limits<uint64_t>::max()}};
  for (const Case& c : cases) EXPECT_EQ(picture_buffer_size(c.needed), c.size) << c.needed;
  EXPECT_TRUE(picture_buffer_too_small(std::nullopt, 96));
  EXPECT_TRUE(picture_buffer_too_small(1024, 1025));
  EXPECT_FALSE(picture_buffer_too_small(1024, 1024));
}

TEST(TexturePlan, PreviewMapNeverHoldsMoreThan300) {
  size_t entries = 0;
  for (int i = 0; i < 301; ++i) {
    // Asked before the insertion, as a caller has to: the 300th entry still goes in, and the 301st
    // finds the map full, empties it and becomes its only entry.
    if (preview_map_full(entries)) entries = 0;
    ++entries;
    if (i == 299) {
      EXPECT_EQ(entries, 300u);
    }
  }
  EXPECT_EQ(entries, 1u);
}

// One channel is grey and two are grey with alpha; the grey value is repeated for red, green and
// blue. Without an alpha channel the pixel becomes opaque.
TEST(TexturePlan, ChannelsBecomeRgba) {
  struct Case { uint8_t channels; std::vector<uint8_t> in; std::vector<uint8_t> out; };
  const Case cases[] = {
      {1, {7}, {7, 7, 7, 255}},
      {2, {7, 9}, {7, 7, 7, 9}},
      {3, {1, 2, 3}, {1, 2, 3, 255}},
      {4, {1, 2, 3, 4}, {1, 2, 3, 4}},
  };
  for (const Case& c : cases) EXPECT_EQ(expand_to_rgba(c.in, c.channels, 1, 1), c.out) << int(c.channels);
}

// --- Sources of the pixels -----------------------------------------------------------------

class TextureSourceTest : public ::testing::Test {
 protected:
  std::filesystem::path assets() const { return dir.path() / "assets"; }
  test::TempDir dir;
};

TEST_F(TextureSourceTest, PictureFileBecomesRgbaLevels) {
  const std::vector<uint8_t> rgba = {255, 0, 0, 255, 0, 255, 0, 128};
  auto stored = store_rgba_as_png(assets(), 2, 1, rgba);
  ASSERT_TRUE(stored);
  const auto levels = picture_texture_levels(assets() / stored->name);
  ASSERT_TRUE(levels) << levels.error();
  // Each level halves the one before, and no side falls below 1, so a picture 2 x 1 ends after two
  // levels.
  ASSERT_EQ(levels->size(), 2u);  // 2 x 1 and 1 x 1
  EXPECT_EQ((*levels)[0].width, 2u);
  EXPECT_EQ((*levels)[0].height, 1u);
  // PNG is lossless, so the bytes must come back unchanged, the half transparent second pixel
  // included.
  EXPECT_EQ((*levels)[0].pixels, rgba);
  EXPECT_EQ((*levels)[1].width, 1u);

  // A grey picture is made RGBA.
  auto grey = import_picture(assets(), test::png_grey_file(3, 3));
  ASSERT_TRUE(grey);
  const auto grey_levels = picture_texture_levels(assets() / grey->name);
  ASSERT_TRUE(grey_levels) << grey_levels.error();
  EXPECT_EQ((*grey_levels)[0].pixels.size(), 3u * 3 * 4);
  EXPECT_EQ((*grey_levels)[0].pixels[3], 255);
}

// Both sides shrink by the same factor, here 2048 / 4000 = 0.512, which takes the height of 1000
// to 512.
TEST_F(TextureSourceTest, LargePicturesFitWithin2048PixelsKeepingTheirAspect) {
  const std::vector<uint8_t> rgba(size_t{4000} * 1000 * 4, 200);
  auto stored = store_rgba_as_png(assets(), 4000, 1000, rgba);
  ASSERT_TRUE(stored);
  const auto levels = picture_texture_levels(assets() / stored->name);
  ASSERT_TRUE(levels) << levels.error();
  EXPECT_EQ(levels->front().width, 2048u);
  EXPECT_EQ(levels->front().height, 512u);
  EXPECT_EQ(levels->front().pixels.size(), size_t{2048} * 512 * 4);
}

TEST_F(TextureSourceTest, UnreadablePictureFilesAreMessages) {
  const std::filesystem::path hostile =
      std::filesystem::path(TAVRIN_SHARED_FIXTURES) / "hostile" / "small-file-huge-picture-1.jpg";
  // Were the fixture absent, the case would fail with a puzzling input error; this names the path
  // instead.
  ASSERT_TRUE(std::filesystem::exists(hostile)) << hostile;
  // Nothing is stored through the asset functions in this test, so the folder has to be made
  // before a file is written into it.
  std::filesystem::create_directories(assets());
  test::write_file(assets() / "damaged.png", "not a picture");
  struct Case { std::filesystem::path file; std::string message_start; };
  // Only the start of each message is compared. The JPEG is refused for its announced size: 19928
  // x 4162 is nearly 83 million pixels, out of proportion to so small a file.
  const Case cases[] = {
      {assets() / "damaged.png", "Bild kann nicht gelesen werden: unknown or unsupported picture format"},
      {assets() / "missing.png", "Ein-/Ausgabefehler: "},
      {hostile, "Bild kann nicht gelesen werden: JPEG: picture of 19928 x 4162 pixels is too large for a file of 201"},
  };
  for (const Case& c : cases) {
    const auto levels = picture_texture_levels(c.file);
    ASSERT_FALSE(levels) << c.file;
    EXPECT_TRUE(levels.error().starts_with(c.message_start)) << levels.error();
  }
}

TEST_F(TextureSourceTest, InvalidReferencesAreRefusedBeforeAnythingIsAsked) {
  const std::string hex(64, 'a');
  struct Case { std::string key; std::string message; };
  // Each key fails at another point: the first is no picture name, the second has a well-formed
  // page but a bad file name, and the third has a good file name but no page number.
  const Case cases[] = {
      {"../../etc/passwd", "Ungültiger Bildverweis '../../etc/passwd'"},
      {"x.pdf#0", "Ungültiger PDF-Verweis 'x.pdf#0'"},
      {hex + ".pdf#zero", "Ungültiger PDF-Verweis '" + hex + ".pdf#zero'"},
  };
  PictureDecodeClient no_thread;  // every request would fail with another message
  for (const Case& c : cases) {
    const TextureSource s = resolve_pdf_background(c.key, {assets(), nullptr, &no_thread});
    EXPECT_EQ(s.kind, TextureSource::Kind::Error) << c.key;
    EXPECT_EQ(s.message, c.message);
  }
  // A poll leaves its key in this set even when no thread runs, as the next test shows, so an
  // empty set proves that nothing was asked.
  EXPECT_TRUE(no_thread.requested.empty());
}

TEST_F(TextureSourceTest, PictureIsAskedOfTheDecodeThread) {
  const std::string name = std::string(64, 'b') + ".png";
  // With no client at all the picture just stays pending; a client whose thread is not running
  // gives an error instead.
  EXPECT_EQ(resolve_pdf_background(name, {assets(), nullptr}).kind, TextureSource::Kind::Pending);
  PictureDecodeClient no_thread;
  const TextureSource s = resolve_pdf_background(name, {assets(), nullptr, &no_thread});
  EXPECT_EQ(s.kind, TextureSource::Kind::Error);
  EXPECT_EQ(s.message, "Bilder-Thread beendet");
  EXPECT_TRUE(no_thread.requested.contains(name));
}

TEST_F(TextureSourceTest, PdfPageWithoutRenderClientIsPending) {
  // The key is valid in all its parts, so the missing render client alone decides the result, and
  // that means waiting, not an error.
  const std::string key = std::string(64, 'c') + ".pdf#2@5120";
  EXPECT_EQ(resolve_pdf_background(key, {assets(), nullptr}).kind, TextureSource::Kind::Pending);
}

}  // namespace
}  // namespace tavrin
