#include "storage/assets.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "i18n/i18n.h"
#include "media/image_codec.h"
#include "support/picture_files.h"
#include "support/temp_dir.h"

namespace tavrin {
namespace {

using namespace test;
namespace fs = std::filesystem;

ino_t inode_of(const fs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

std::string name_for(std::string_view bytes, std::string_view ext) {
  return hex_digest(sha256(bytes)) + "." + std::string(ext);
}

TEST(AssetNames, ExactlySixtyFourLowerHexDigitsAndAKnownExtension) {
  const std::string hex(64, 'a');
  struct Case {
    std::string name;
    bool ok;
  };
  const Case cases[] = {
      {hex + ".png", true},
      {hex + ".jpg", true},
      {hex + ".pdf", true},
      {std::string(63, '0') + "f.png", true},
      {hex + ".PNG", false},
      {hex + ".gif", false},
      {std::string(63, 'a') + "A.png", false},
      {std::string(63, 'a') + "g.png", false},
      {std::string(63, 'a') + ".png", false},
      {hex + "a.png", false},
      {hex + "_png", false},
      {"../" + std::string(61, 'a') + ".png", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_asset_file_name(c.name), c.ok) << c.name;
}

TEST(AssetNames, HexDigestOfSha256) {
  EXPECT_EQ(hex_digest(sha256("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  std::array<uint8_t, 32> d{};
  d[0] = 0x0f;
  d[31] = 0xa0;
  EXPECT_EQ(hex_digest(d), "0f" + std::string(60, '0') + "a0");
}

TEST(PdfAssets, TheSamePdfIsStoredOnce) {
  TempDir dir;
  const std::string pdf = qpdf_normalised_pdf(dir.path(), 2);
  ASSERT_FALSE(pdf.empty()) << "qpdf failed";
  ASSERT_EQ(pdf.substr(0, 5), "%PDF-");
  const fs::path assets = dir / "nb" / "assets";
  const auto first = store_pdf_asset(assets, pdf);
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, name_for(pdf, "pdf"));
  EXPECT_EQ(read_file(assets / *first), pdf);
  EXPECT_EQ(fs::status(assets).permissions() & fs::perms::all, fs::perms::owner_all);
  const ino_t ino = inode_of(assets / *first);
  const auto second = store_pdf_asset(assets, pdf);
  ASSERT_TRUE(second);
  EXPECT_EQ(*second, *first);
  EXPECT_EQ(inode_of(assets / *first), ino);  // nothing was written
  EXPECT_EQ(list_dir(assets).size(), 1u);
}

TEST(AssetFiles, AnExistingFileIsTrustedOnlyWhenItCanBeTheRightOne) {
  TempDir dir;
  const fs::path assets = dir / "assets";
  const std::string bytes = "%PDF-1.4 some content";
  const std::string name = name_for(bytes, "pdf");
  fs::create_directories(assets);

  // A file of the right size is trusted as it is.
  write_file(assets / name, std::string(bytes.size(), 'x'));
  const ino_t ino = inode_of(assets / name);
  ASSERT_TRUE(store_pdf_asset(assets, bytes));
  EXPECT_EQ(inode_of(assets / name), ino);

  // A truncated file and a link are replaced by the real content.
  write_file(assets / name, bytes.substr(0, 5));
  ASSERT_TRUE(store_pdf_asset(assets, bytes));
  EXPECT_EQ(read_file(assets / name), bytes);
  fs::remove(assets / name);
  write_file(dir / "elsewhere", std::string(bytes.size(), 'y'));
  fs::create_symlink(dir / "elsewhere", assets / name);
  ASSERT_TRUE(store_pdf_asset(assets, bytes));
  EXPECT_FALSE(fs::is_symlink(assets / name));
  EXPECT_EQ(read_file(assets / name), bytes);
  EXPECT_EQ(read_file(dir / "elsewhere"), std::string(bytes.size(), 'y'));

  // A directory under the name cannot be replaced: an I/O error, not a success.
  fs::remove(assets / name);
  fs::create_directory(assets / name);
  const auto r = store_pdf_asset(assets, bytes);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().is<AssetImageError::Io>());
}

TEST(AssetFiles, AWriteFailureIsAnIoError) {
  TempDir dir;
  write_file(dir / "assets", "a file where the folder should be");
  const auto r = import_picture(dir / "assets", png_file(2, 2, pattern_rgba(2, 2)));
  ASSERT_FALSE(r);
  ASSERT_TRUE(r.error().is<AssetImageError::Io>());
  EXPECT_EQ(r.error().display().rfind("Ein-/Ausgabefehler: ", 0), 0u) << r.error().display();
  EXPECT_EQ(r.error().debug().rfind("Io(", 0), 0u);
}

TEST(ImportPicture, TheFileSizeLimit) {
  TempDir dir;
  std::string bytes(kMaxPictureFileBytes, 'z');
  const auto examined = import_picture(dir / "assets", bytes);
  ASSERT_FALSE(examined);
  EXPECT_TRUE(examined.error().is<AssetImageError::Decode>());
  bytes.push_back('z');
  const auto refused = import_picture(dir / "assets", bytes);
  ASSERT_FALSE(refused);
  ASSERT_TRUE(refused.error().is<AssetImageError::TooLarge>());
  EXPECT_EQ(refused.error().get_if<AssetImageError::TooLarge>()->size, 67108865u);
  EXPECT_EQ(refused.error().display(), "Bild ist zu groß (64 MB, höchstens 64 MB)");
  EXPECT_EQ(refused.error().debug(), "TooLarge(67108865)");
  EXPECT_FALSE(fs::exists(dir / "assets"));
}

TEST(ImportPicture, NotAPicture) {
  TempDir dir;
  const auto r = import_picture(dir / "assets", "hello, world");
  ASSERT_FALSE(r);
  ASSERT_TRUE(r.error().is<AssetImageError::Decode>());
  EXPECT_EQ(r.error().display().rfind("Bild kann nicht gelesen werden: ", 0), 0u);
  EXPECT_EQ(r.error().debug().rfind("Decode(\"", 0), 0u);
  EXPECT_FALSE(fs::exists(dir / "assets"));
}

TEST(ImportPicture, AJpegThatFitsKeepsItsBytes) {
  TempDir dir;
  const std::string jpeg = jpeg_file(8000, 8000);
  const auto r = import_picture(dir / "assets", jpeg);
  ASSERT_TRUE(r) << r.error().debug();
  EXPECT_EQ(*r, (StoredPicture{name_for(jpeg, "jpg"), 8000, 8000}));
  EXPECT_EQ(read_file(dir / "assets" / r->name), jpeg);
}

TEST(ImportPicture, AJpegTooWideBecomesAScaledPng) {
  TempDir dir;
  const auto r = import_picture(dir / "assets", jpeg_file(8001, 10));
  ASSERT_TRUE(r) << r.error().debug();
  EXPECT_EQ(r->width, 8000u);
  EXPECT_EQ(r->height, 10u);
  ASSERT_EQ(r->name.substr(64), ".png");
  const std::string stored = read_file(dir / "assets" / r->name);
  EXPECT_EQ(r->name, name_for(stored, "png"));
  const auto back = decode_image(stored);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->width, 8000u);
  EXPECT_EQ(back->height, 10u);
}

TEST(ImportPicture, OtherFormatsBecomePngsOfTheSameSize) {
  const auto px = pattern_rgba(30, 20, true);
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"png", png_file(30, 20, px)},
      {"gif", gif_file(30, 20)},
      {"webp", webp_lossless_file(30, 20, px)},
      {"bmp", bmp_file(30, 20, px)},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const auto r = import_picture(dir / "assets", c.bytes);
    ASSERT_TRUE(r) << c.name << ": " << r.error().debug();
    EXPECT_EQ(r->width, 30u) << c.name;
    EXPECT_EQ(r->height, 20u) << c.name;
    EXPECT_EQ(r->name.size(), 68u) << c.name;
    EXPECT_TRUE(is_asset_file_name(r->name)) << c.name;
    EXPECT_EQ(r->name.substr(64), ".png") << c.name;
    // The name is the digest of the stored bytes, and storing them again gives the same name.
    const std::string stored = read_file(dir / "assets" / r->name);
    EXPECT_EQ(r->name, name_for(stored, "png")) << c.name;
    const auto again = import_picture(dir / "assets", stored);
    ASSERT_TRUE(again) << c.name;
    EXPECT_EQ(again->name, r->name) << c.name;
  }
}

TEST(ImportPicture, APngFileAndItsPixelsGiveOneAsset) {
  const auto px = pattern_rgba(16, 16);
  TempDir dir;
  const auto from_file = import_picture(dir / "assets", png_file(16, 16, px));
  const auto from_pixels = store_rgba_as_png(dir / "assets", 16, 16, px);
  ASSERT_TRUE(from_file);
  ASSERT_TRUE(from_pixels);
  EXPECT_EQ(*from_file, *from_pixels);
  EXPECT_EQ(list_dir(dir / "assets").size(), 1u);
}

TEST(StoreRgba, TheBufferMustHoldThePicture) {
  TempDir dir;
  const auto px = pattern_rgba(12, 9);
  std::vector<uint8_t> short_buf(px.begin(), px.end() - 1);
  const auto refused = store_rgba_as_png(dir / "assets", 12, 9, short_buf);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().display(), "Bild kann nicht gelesen werden: Pixeldaten passen nicht zur Bildgröße");
  const auto overflow = store_rgba_as_png(dir / "assets", 0xffffffffu, 0xffffffffu, px);
  ASSERT_FALSE(overflow);
  EXPECT_TRUE(overflow.error().is<AssetImageError::Decode>());

  const auto exact = store_rgba_as_png(dir / "assets", 12, 9, px);
  std::vector<uint8_t> longer = px;
  longer.insert(longer.end(), 40, 0xee);
  const auto padded = store_rgba_as_png(dir / "assets", 12, 9, longer);
  ASSERT_TRUE(exact);
  ASSERT_TRUE(padded);
  EXPECT_EQ(*exact, *padded);
  EXPECT_EQ(exact->width, 12u);
  const auto back = decode_image(read_file(dir / "assets" / exact->name));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->pixels, px);
}

TEST(StoreRgba, AWidePictureIsScaledToFit) {
  TempDir dir;
  const std::vector<uint8_t> px(static_cast<size_t>(16000) * 3 * 4, 200);
  const auto r = store_rgba_as_png(dir / "assets", 16000, 3, px);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->width, 8000u);
  EXPECT_EQ(r->height, 2u);  // round(1.5) = 2
}

TEST(AssetErrors, DisplayAndDebugForms) {
  const AssetImageError bad_name{AssetImageError::InvalidName{"x.gif"}};
  EXPECT_EQ(bad_name.display(), "Ungültiger Bildverweis 'x.gif'");
  EXPECT_EQ(bad_name.debug(), "InvalidName(\"x.gif\")");
  const AssetImageError decode{AssetImageError::Decode{"bad"}};
  EXPECT_EQ(decode.debug(), "Decode(\"bad\")");
  const AssetImageError big{AssetImageError::TooLarge{3 * 1048576 - 1}};
  EXPECT_EQ(big.display(), "Bild ist zu groß (2 MB, höchstens 64 MB)");
}

}  // namespace
}  // namespace tavrin
