// Decoding and encoding pictures: PNG, JPEG, GIF (first frame), WebP (still) and BMP in, PNG out.
//
// Every decoder reads the picture's size from its header and refuses a picture whose pixels
// would need more than the caller's byte limit before it allocates them, so a small file that
// claims a huge picture (from an import, the clipboard or a sync download) costs nothing.
// Errors are the codec's own messages (English, not translated). No state; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"

namespace tavrin {

enum class ImageFormat : uint8_t { Png, Jpeg, Gif, WebP, Bmp };

// A decoded picture: 8 bits per channel, rows top to bottom without padding. `channels` is the
// picture's own layout: 1 grey, 2 grey and alpha, 3 RGB, 4 RGBA.
struct Image {
  uint32_t width = 0;
  uint32_t height = 0;
  uint8_t channels = 4;
  std::vector<uint8_t> pixels;  // width × height × channels bytes
};

// The most a decoded picture may take.
inline constexpr uint64_t kDecodeByteLimit = 512ull * 1024 * 1024;

// The format by the file's first bytes, or none.
std::optional<ImageFormat> detect_image_format(std::string_view bytes);

// Decodes the whole picture. Fails with the codec's message for an unknown format, damaged data,
// or a picture of more than `byte_limit` decoded bytes (checked from the header first).
Result<Image, std::string> decode_image(std::string_view bytes, uint64_t byte_limit = kDecodeByteLimit);

// The size of a w x h picture scaled down to fit max_side x max_side, aspect kept, each side at
// least 1; the size itself when it fits.
std::pair<uint32_t, uint32_t> fit_within(uint32_t w, uint32_t h, uint32_t max_side);

// Resamples the picture to the given size (each side at least 1).
Image resize_image(const Image& image, uint32_t width, uint32_t height);

// Encodes the picture as PNG with fixed settings (compression level, filters, strategy, no time
// or text chunks), so the same pixels always give the same bytes.
Result<std::string, std::string> encode_png(const Image& image);

}  // namespace tavrin
