// Pictures and PDF files of a notebook, kept once per distinct content in its "assets" folder and
// named by the SHA-256 of the stored bytes: 64 lowercase hex digits, a dot and "png", "jpg" or
// "pdf". Pictures are limited to 64 MiB of file and 8000 x 8000 pixels (larger ones are scaled
// down); everything but a JPEG that fits is stored as PNG, encoded with fixed settings so that
// equal pixels give equal names. Files are written only through write_atomic.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "base/io_error.h"
#include "base/result.h"
#include "base/sha256.h"

namespace tavrin {

inline constexpr uint64_t kMaxPictureFileBytes = 64ull * 1024 * 1024;
inline constexpr uint32_t kMaxPictureSide = 8000;
inline constexpr std::string_view kAssetsFolder = "assets";

struct StoredPicture {
  std::string name;  // the asset file name
  uint32_t width = 0;
  uint32_t height = 0;
  friend bool operator==(const StoredPicture&, const StoredPicture&) = default;
};

struct AssetImageError {
  struct Decode { std::string message; };
  struct TooLarge { uint64_t size; };  // bytes of the refused input
  struct InvalidName { std::string name; };
  struct Io { IoError error; };

  using Variant = std::variant<Decode, TooLarge, InvalidName, Io>;
  Variant v;

  template <typename V, typename = decltype(Variant(std::declval<V>()))>
  AssetImageError(V variant) : v(std::move(variant)) {}

  template <typename V> bool is() const { return std::holds_alternative<V>(v); }
  template <typename V> const V* get_if() const { return std::get_if<V>(&v); }

  // The translated, filled message, e.g. "Bild ist zu groß (64 MB, höchstens 64 MB)".
  std::string display() const;
  // The variant name with its payload: Decode("..."), TooLarge(67108865), ...
  std::string debug() const;
};

// True exactly for 64 lowercase hex digits, a dot and "png", "jpg" or "pdf".
bool is_asset_file_name(std::string_view name);

// The 64 lowercase hex digits of a digest, most significant nibble first.
std::string hex_digest(const std::array<uint8_t, 32>& digest);

// Stores the bytes under their name with the extension. An existing regular file of that name
// and of the right size is trusted and left alone; anything else there is replaced.
Result<StoredPicture, AssetImageError> write_asset_file(const std::filesystem::path& assets_dir, std::string_view bytes,
                                                       std::string_view extension, uint32_t width, uint32_t height);
// Stores a PDF file unchanged; returns its asset name.
Result<std::string, AssetImageError> store_pdf_asset(const std::filesystem::path& assets_dir, std::string_view bytes);
// Stores a picture file of any supported format (PNG, JPEG, GIF, WebP, BMP).
Result<StoredPicture, AssetImageError> import_picture(const std::filesystem::path& assets_dir, std::string_view bytes);
// Stores 8-bit RGBA pixels (rows top to bottom) as PNG. Bytes after the picture are ignored.
Result<StoredPicture, AssetImageError> store_rgba_as_png(const std::filesystem::path& assets_dir, uint32_t width,
                                                         uint32_t height, std::span<const uint8_t> rgba);

}  // namespace tavrin
