/*
 * Turns picture files, raw pixels and PDF bytes into files named after their content. The three
 * storing functions check their input and end in write_asset_file, pictures that need encoding by
 * way of store_as_png. The name is computed from the final bytes, so scaling and encoding have to
 * come first. Failures travel back as an AssetImageError, which carries both a translated message
 * and a debug form.
 */
#include "storage/assets.h"

#include <cmath>
#include <system_error>

#include "i18n/i18n.h"
#include "media/image_codec.h"
#include "storage/atomic_write.h"

namespace tavrin {

namespace {

bool is_lower_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// Scaling (when needed), PNG encoding and storing: the common end of both picture imports.
Result<StoredPicture, AssetImageError> store_as_png(const std::filesystem::path& assets_dir, const Image& image) {
  // Declared outside the branch because source may point to it until the end of the function.
  Image scaled;
  const Image* source = &image;
  if (image.width > kMaxPictureSide || image.height > kMaxPictureSide) {
    const auto [w, h] = fit_within(image.width, image.height, kMaxPictureSide);
    scaled = resize_image(image, w, h);
    source = &scaled;
  }
  Result<std::string, std::string> png = encode_png(*source);
  if (!png) return make_error(AssetImageError{AssetImageError::Decode{std::move(png).error()}});
  // The size reported is that of the stored picture, after any scaling, not that of the input.
  return write_asset_file(assets_dir, *png, "png", source->width, source->height);
}

}  // namespace

// Picks the message by the type held in the variant. The last branch stands for Io, so a new
// alternative needs a branch of its own here and in debug().
std::string AssetImageError::display() const {
  return std::visit(
      [](const auto& e) -> std::string {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, Decode>) {
          return format_named(tr("Bild kann nicht gelesen werden: {msg}"), {NamedArg("msg", e.message)});
        } else if constexpr (std::is_same_v<E, TooLarge>) {
          // Whole MiB, rounded down: 100,000,000 bytes are shown as 95.
          return format_named(tr("Bild ist zu groß ({size} MB, höchstens {max} MB)"),
                              {NamedArg("size", e.size / (1024 * 1024)),
                               NamedArg("max", kMaxPictureFileBytes / (1024 * 1024))});
        } else if constexpr (std::is_same_v<E, InvalidName>) {
          return format_named(tr("Ungültiger Bildverweis '{name}'"), {NamedArg("name", e.name)});
        } else {
          return format_named(tr("Ein-/Ausgabefehler: {e}"), {NamedArg("e", e.error.display())});
        }
      },
      v);
}

std::string AssetImageError::debug() const {
  return std::visit(
      [](const auto& e) -> std::string {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, Decode>) {
          return "Decode(" + debug_quote(e.message) + ")";
        } else if constexpr (std::is_same_v<E, TooLarge>) {
          return "TooLarge(" + std::to_string(e.size) + ")";
        } else if constexpr (std::is_same_v<E, InvalidName>) {
          return "InvalidName(" + debug_quote(e.name) + ")";
        } else {
          return "Io(" + e.error.debug() + ")";
        }
      },
      v);
}

bool is_asset_file_name(std::string_view name) {
  // 64 digits, the dot and three letters make 68. The length is tested first, so the fixed
  // positions read below exist.
  if (name.size() != 68 || name[64] != '.') return false;
  for (size_t i = 0; i < 64; ++i) {
    if (!is_lower_hex(name[i])) return false;
  }
  const std::string_view ext = name.substr(65);
  return ext == "png" || ext == "jpg" || ext == "pdf";
}

std::string hex_digest(const std::array<uint8_t, 32>& digest) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(64);
  for (uint8_t b : digest) {
    // High nibble first: the byte 0xa7 becomes "a7", and a small one such as 0x05 keeps its
    // leading zero.
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 0x0f]);
  }
  return out;
}

Result<StoredPicture, AssetImageError> write_asset_file(const std::filesystem::path& assets_dir, std::string_view bytes,
                                                       std::string_view extension, uint32_t width, uint32_t height) {
  std::string name = hex_digest(sha256(bytes));
  name += '.';
  name += extension;
  // The digest part always fits the pattern, so this in effect checks the extension: "gif" or
  // "PNG" is refused before the disk is touched.
  if (!is_asset_file_name(name)) return make_error(AssetImageError{AssetImageError::InvalidName{name}});
  const std::filesystem::path path = assets_dir / name;
  // Trust an existing file only when it can be what we would write: a regular file (not a link)
  // of the same size. A truncated file left by another program, or a directory or link planted
  // under the name, is replaced.
  std::error_code ec;
  const std::filesystem::file_status st = std::filesystem::symlink_status(path, ec);
  bool trusted = false;
  if (!ec && std::filesystem::is_regular_file(st)) {
    // If the size cannot be read, trusted stays false and the file is written again; a missing
    // file takes the same path.
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    trusted = !ec && size == bytes.size();
  }
  if (!trusted) {
    Status<IoError> written = write_atomic(path, bytes);
    if (!written) return make_error(AssetImageError{AssetImageError::Io{std::move(written).error()}});
  }
  return StoredPicture{std::move(name), width, height};
}

Result<std::string, AssetImageError> store_pdf_asset(const std::filesystem::path& assets_dir, std::string_view bytes) {
  // A PDF has no pixel size here, so width and height are passed as 0 and dropped with the rest of
  // the result.
  Result<StoredPicture, AssetImageError> stored = write_asset_file(assets_dir, bytes, "pdf", 0, 0);
  if (!stored) return make_error(std::move(stored).error());
  return std::move(stored->name);
}

Result<StoredPicture, AssetImageError> import_picture(const std::filesystem::path& assets_dir, std::string_view bytes) {
  // Refuses oversized input before any decoding work; exactly 64 MiB is still accepted.
  if (bytes.size() > kMaxPictureFileBytes) {
    return make_error(AssetImageError{AssetImageError::TooLarge{static_cast<uint64_t>(bytes.size())}});
  }
  Result<Image, std::string> decoded = decode_image(bytes, kDecodeByteLimit);
  if (!decoded) return make_error(AssetImageError{AssetImageError::Decode{std::move(decoded).error()}});
  const Image& image = *decoded;
  // A JPEG within the limits keeps its original bytes, which avoids a second lossy or larger
  // encoding; it was decoded only to prove it readable and to learn its size. A JPEG with a side
  // of 8001 goes on to be scaled and becomes a PNG.
  if (detect_image_format(bytes) == ImageFormat::Jpeg && image.width <= kMaxPictureSide &&
      image.height <= kMaxPictureSide) {
    return write_asset_file(assets_dir, bytes, "jpg", image.width, image.height);
  }
  return store_as_png(assets_dir, image);
}

Result<StoredPicture, AssetImageError> store_rgba_as_png(const std::filesystem::path& assets_dir, uint32_t width,
                                                         uint32_t height, std::span<const uint8_t> rgba) {
  uint64_t need = 0;
  // Four bytes per pixel: 2 x 3 pixels need 24 bytes. The product can exceed 64 bits, as with 2^31
  // x 2^31 pixels, and a wrapped value would let a short buffer pass the size test.
  if (__builtin_mul_overflow(static_cast<uint64_t>(width), static_cast<uint64_t>(height), &need) ||
      __builtin_mul_overflow(need, uint64_t{4}, &need) || rgba.size() < need) {
    return make_error(AssetImageError{AssetImageError::Decode{std::string(tr("Pixeldaten passen nicht zur Bildgröße"))}});
  }
  Image image;
  image.width = width;
  image.height = height;
  image.channels = 4;
  // Copies exactly the bytes needed, so the pixel buffer matches width, height and channels.
  image.pixels.assign(rgba.begin(), rgba.begin() + static_cast<std::ptrdiff_t>(need));
  return store_as_png(assets_dir, image);
}

}  // namespace tavrin
