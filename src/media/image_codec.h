// Decoding and encoding pictures: PNG, JPEG, GIF (first frame), WebP (still) and BMP in, PNG out.
//
// Every decoder reads the picture's size from its header and, before it allocates the pixels,
// refuses a picture that would need more than the caller's byte limit, or one far larger than
// its file could hold (more pixels per file byte than the format's best compression gives). So
// a small file that claims a huge picture (from an import, the clipboard or a sync download)
// costs neither memory nor time. Work that grows without pixels is capped too: a JPEG may have
// at most 500 scans, and of a GIF only the first frame is read. Errors are the codec's own
// messages (English, not translated). No state; any thread.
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

// Pictures of at most this many pixels (2048 x 2048) are never refused for the size of their
// file: small pictures cost little whatever their file claims.
inline constexpr uint64_t kPlausibleAtAnyFileSizePixels = 2048ull * 2048;

// The most scans a JPEG may have; real progressive files have about ten.
inline constexpr int kMaxJpegScans = 500;

// The format by the file's first bytes, or none.
std::optional<ImageFormat> detect_image_format(std::string_view bytes);

// Whether a file of `file_bytes` bytes may hold a picture of width x height pixels when its
// format packs at most `max_pixels_per_byte` pixels into one byte of file: always for up to
// kPlausibleAtAnyFileSizePixels pixels, otherwise only within that ratio.
bool plausible_picture_size(uint64_t width, uint64_t height, uint64_t file_bytes, uint64_t max_pixels_per_byte);

// Decodes the whole picture. Fails with the codec's message for an unknown format, damaged data,
// a picture of more than `byte_limit` decoded bytes or one out of proportion to its file (both
// checked from the header, before the pixels are allocated), or a JPEG of too many scans.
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
