// Real picture and PDF files made by the tests with the codecs themselves (libpng, libjpeg,
// giflib, libwebp; BMP written by hand) and a PDF normalised by the qpdf command line.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace tavrin::test {

// Deterministic RGBA pixels: a gradient with a few opaque and translucent bands.
std::vector<uint8_t> pattern_rgba(uint32_t width, uint32_t height, bool opaque = false);

std::string png_file(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgba);
std::string png_grey_file(uint32_t width, uint32_t height);
// A JPEG of `components` (1 grey, 3 RGB) written by libjpeg at `quality`, optionally
// progressive; `row(y)` gives the pixels of row y (width × components bytes).
std::string jpeg_encode(uint32_t width, uint32_t height, int components, int quality, bool progressive,
                        const std::function<const uint8_t*(uint32_t y)>& row);
// A JPEG of one colour (cheap to make at any size), quality 90.
std::string jpeg_file(uint32_t width, uint32_t height, uint8_t r = 40, uint8_t g = 120, uint8_t b = 200);
// A GIF with a four-colour palette; stripes of width 3.
std::string gif_file(uint32_t width, uint32_t height);
std::string webp_lossless_file(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgba);
// A 24-bit bottom-up BMP of the pattern's colour channels.
std::string bmp_file(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgba);

// Headers that claim a picture of the given size, with almost no pixel data behind them.
std::string png_claiming(uint32_t width, uint32_t height);
std::string jpeg_claiming(uint16_t width, uint16_t height);
std::string gif_claiming(uint16_t width, uint16_t height);

// A PDF of `pages` blank A4 pages: written by hand and rewritten by `qpdf` in `dir`. Empty when
// qpdf fails.
std::string qpdf_normalised_pdf(const std::filesystem::path& dir, int pages);

}  // namespace tavrin::test
