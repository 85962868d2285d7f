// Where the pixels of a texture key come from: a picture asset file of the notebook, read and
// decoded here, or a PDF page, asked of the PDF render thread. UI thread (the render client is
// the UI thread's).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "render/pdf_render.h"

namespace tavrin {

// Pictures larger than this on either side are scaled down to fit before they become textures.
inline constexpr uint32_t kMaxPictureTextureSide = 2048;

struct TextureSourceContext {
  std::filesystem::path assets_dir;
  PdfRenderClient* pdf = nullptr;  // without one, PDF pages stay pending
};

struct TextureSource {
  enum class Kind : uint8_t { Image, Levels, Pending, Error };
  Kind kind = Kind::Pending;
  uint32_t width = 0;  // Image: 8-bit RGBA, rows top to bottom
  uint32_t height = 0;
  std::vector<uint8_t> rgba;
  std::vector<MipLevel> levels;  // Levels: a rendered PDF page, level 0 first
  std::string message;           // Error, translated
};

// A key "{asset}#{page}" with an optional "@{size}" is a PDF page, rendered at 2560 pixels or
// the given size; one that does not parse or names no valid asset file is refused as an invalid
// PDF reference. Any other key is a picture asset file in the assets directory; a name that is
// not an asset file name is refused before anything is read, so a page file cannot point the
// reader outside the assets folder.
TextureSource resolve_pdf_background(std::string_view key, const TextureSourceContext& ctx);

}  // namespace tavrin
