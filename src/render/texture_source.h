// Where the pixels of a texture key come from: a picture asset file of the notebook, asked of
// the picture decode thread, or a PDF page, asked of the PDF render thread; and what a picture
// file becomes as a texture, which that thread works out. Resolution runs on the UI thread (the
// clients are the UI thread's); picture_texture_levels on any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "render/pdf_render.h"
#include "render/picture_decode.h"

namespace tavrin {

// Pictures larger than this on either side are scaled down to fit before they become textures.
inline constexpr uint32_t kMaxPictureTextureSide = 2048;

struct TextureSourceContext {
  std::filesystem::path assets_dir;
  PdfRenderClient* pdf = nullptr;            // without one, PDF pages stay pending
  PictureDecodeClient* pictures = nullptr;   // without one, pictures stay pending
};

struct TextureSource {
  enum class Kind : uint8_t { Levels, Pending, Error };
  Kind kind = Kind::Pending;
  std::vector<MipLevel> levels;  // Levels: a decoded picture or a rendered PDF page, level 0 first
  std::string message;           // Error, translated
};

// A key "{asset}#{page}" with an optional "@{size}" is a PDF page, rendered at 2560 pixels or
// the given size; one that does not parse or names no valid asset file is refused as an invalid
// PDF reference. Any other key is a picture asset file in the assets directory, decoded by the
// picture thread; a name that is not an asset file name is refused before anything is asked, so
// a page file cannot point the reader outside the assets folder.
TextureSource resolve_pdf_background(std::string_view key, const TextureSourceContext& ctx);

// A picture file as texture levels: read (at most 64 MiB), decoded, scaled down to fit within
// 2048 x 2048 keeping its aspect, made RGBA and given its mip chain. Fails with the display text
// of the picture-asset error (a read or decoding failure).
Result<std::vector<MipLevel>, std::string> picture_texture_levels(const std::filesystem::path& file);

}  // namespace tavrin
