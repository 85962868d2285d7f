// Vector drawings of imported notebooks turned into pixels once, at the size they are drawn on
// the page (250 pixels per inch), for storing as a PNG picture. The SVG is parsed from memory
// with no base file, so it can never pull in files or URLs: only pictures embedded as data
// URLs are drawn. The text is size-checked before parsing and the pixels are bounded
// (1 .. 8000 per side) before anything is rendered.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace tavrin {

// Pixels per page unit: 250 per inch at 10 units per millimetre.
inline constexpr double kSvgPixelsPerUnit = 0.984252;
inline constexpr uint32_t kSvgMaxSide = 8000;

struct SvgPicture {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> rgba;  // straight alpha, rows from the top, width * height * 4 bytes
};

// The side in pixels of a drawn length in page units: rounded, then kept within 1 .. 8000;
// none for NaN.
std::optional<uint32_t> svg_pixel_side(float units);

// The SVG stretched to fill width x height page units (its aspect ratio is not kept); none
// when the text is too large, is not SVG the parser takes, or has no usable size.
std::optional<SvgPicture> render_svg_picture(std::string_view svg, float width_units, float height_units);

}  // namespace tavrin
