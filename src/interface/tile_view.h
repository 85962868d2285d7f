// The tile view of the pages sidebar worked out without the toolkit: which pages it lists, how
// tall its tiles are, and the shapes a page's thumbnail is painted with (paper, the PDF page
// behind it, pictures as quads, text lines as bars, ink as thinned polylines), built anew from
// the page in memory for each tile that is in view. Also the colours of the person badges and
// their initials, and the text of a row of the contents view. Nothing is kept between frames
// but the PDF page images of the preview map.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "interface/colours.h"
#include "interface/badge.h"
#include "interface/pdf_thumbnails.h"
#include "model/document.h"
#include "model/text_layout.h"
#include "settings/ui_settings.h"

namespace tavrin {

inline constexpr float kTileWidth = 66.0f;
inline constexpr float kTileNumberStrip = 18.0f;  // the page number's strip at the bottom
inline constexpr float kTileSpacing = 8.0f;        // between columns and between rows
inline constexpr size_t kTileColumns = 4;
// The ink points one thumbnail keeps at most, about (plus each stroke's first and last).
inline constexpr size_t kThumbnailInkPoints = 1500;

// The indices of the pages the view lists: the bookmarked ones, or all; in notebook order.
std::vector<size_t> tile_entries(const Document& doc, bool bookmarks_only);

// The height of every tile: the number strip plus the tile width times the tallest page ratio
// of the document (each height / max(width, 1), held to 0.3 ... 2; A4's when none is above 0).
float tile_height(const Document& doc);

// A point on the screen, in points.
struct TilePoint {
  float x = 0.0f;
  float y = 0.0f;
  friend bool operator==(const TilePoint&, const TilePoint&) = default;
};

// How the thumbnail shows the page: the paper colour, and whether dark ink is lifted.
struct ThumbnailLook {
  uint8_t paper_theme = 0;
  bool adapt_ink = true;
};
// The look the settings give (paper_theme, adapt_ink_colors).
ThumbnailLook thumbnail_look(const UiSettings& settings);

enum class PdfThumbnailState : uint8_t { Missing, Failed, Ready };

struct ThumbnailPdf {
  std::array<TilePoint, 4> corners;  // top-left, top-right, bottom-right, bottom-left
  PdfThumbnailState state = PdfThumbnailState::Missing;
  UiTextureId texture = 0;  // Ready
};
struct ThumbnailBar {
  TilePoint from;
  TilePoint to;
  float thickness = 0.0f;
  Rgba8 colour;  // premultiplied
};
// One ink stroke: its kept points are points[first, first + count) of the thumbnail's list; a
// single point is drawn as a dot of radius width / 2.
struct ThumbnailInk {
  uint32_t first = 0;
  uint32_t count = 0;
  float width = 0.0f;
  Rgba8 colour;  // premultiplied
};

// The shapes of one thumbnail, painted in this order: paper, PDF page, pictures, text bars, ink.
struct ThumbnailShapes {
  TilePoint page_min;  // the page rectangle P
  TilePoint page_max;
  Rgba8 paper;
  std::optional<ThumbnailPdf> pdf;
  std::vector<std::array<TilePoint, 4>> pictures;
  std::vector<ThumbnailBar> bars;
  std::vector<ThumbnailInk> ink;
  std::vector<TilePoint> points;
};

// The thumbnail of `page` in the tile whose top-left corner is `tile_min` (tile height
// `tile_h`): the page fitted into the picture area above the number strip, centred across and
// at the top. `pdf_images` tells what the PDF page behind it shows.
void thumbnail_shapes(const Page& page, TilePoint tile_min, float tile_h, const ThumbnailLook& look,
                      const TextLayouter& layouter, const PdfThumbnailMap& pdf_images, ThumbnailShapes& out);

// The displayed paper colour of a paper theme 0 ... 4, opaque.
Rgba8 thumbnail_paper(uint8_t paper_theme);
// A stored colour lifted for dark paper: with the lift on and paper 3 or 4, max(0, 1 − max − min)
// added to red, green and blue; alpha unchanged.
Rgba ink_for_paper(const Rgba& colour, const ThumbnailLook& look);
// Every byte of a premultiplied colour times f, to the nearest integer.
Rgba8 faded(Rgba8 premul, float f);


// A row of the contents view: the page number right-aligned in three places, three spaces, two
// spaces per outline level (four levels at most), "★ " when bookmarked, the title or "–".
std::string contents_row_text(const Page& page, size_t index);

}  // namespace tavrin
