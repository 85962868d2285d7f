// The interface's map of rendered PDF pages for the pages sidebar's thumbnails, by the page key
// "{asset}#{page}" (pdf_page_key): no entry means not asked for yet, an entry without texture
// that the image could not be made. The frame writes it; the tiles read it.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace tavrin {

using UiTextureId = uint64_t;  // the toolkit's name of a texture
using PdfThumbnailMap = std::map<std::string, std::optional<UiTextureId>>;

}  // namespace tavrin
