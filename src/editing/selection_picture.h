// The picture of a copied selection that goes to the desktop's clipboard: the selected strokes
// of a page on a transparent background, without paper pattern or PDF page, framed by their
// common box padded by half the widest line plus 4 units, at 150 dots per inch. The picture is
// capped in pixels (a selection across the endless page scales down instead of allocating
// gigabytes). The picture is the PDF export's one-page rendering of a page cut to that frame, so
// ink, text boxes and pictures look as they do in an exported page. No state; any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <utility>

#include "base/result.h"
#include "geometry/vocabulary.h"
#include "media/image_codec.h"
#include "model/page.h"

namespace tavrin {

inline constexpr float kCopyPictureDpi = 150.0f;
// The most pixels a copied picture has (16 megapixels, 64 MiB of RGBA).
inline constexpr uint64_t kCopyPictureMaxPixels = 4096ull * 4096;

// The page rectangle the picture shows (page units).
struct PictureFrame {
  Vec2 origin;
  Vec2 size;
};

// The frame of the selected strokes; none when no selected stroke is on the page or the padded
// box's smaller side is below 1 unit.
std::optional<PictureFrame> selection_picture_frame(const Page& page, std::span<const uint64_t> ids);

// The pixel size of a frame at 150 dpi, scaled down to at most kCopyPictureMaxPixels; each
// side at least 1.
std::pair<uint32_t, uint32_t> selection_picture_pixels(Vec2 frame_size);

// The RGBA picture (straight alpha) of the selected strokes, or none as for the frame; pictures
// are read from `assets_dir`. The error is a display text: the page's PDF could not be built or
// rasterised.
Result<std::optional<Image>, std::string> render_selection_picture(const Page& page, std::span<const uint64_t> ids,
                                                                   const std::filesystem::path& assets_dir);

}  // namespace tavrin
