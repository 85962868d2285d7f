// One page of the open notebook in memory: its strokes, comments, geometry cache and history.
// Stored pages become pages through page_from_record (record_build.h).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "geometry/points.h"
#include "model/history.h"
#include "model/page_records.h"
#include "model/stroke.h"

namespace tavrin {

// The one definition of the sheets, in page units: an A4 page, the endless page, both also as
// Vec2, and the top-left corner of the A4 sheet centred on the endless page (what the view
// fits there and what the endless-page conversions move content to and from).
inline constexpr PageSize kA4PageSize{2100.0f, 2970.0f};
inline constexpr PageSize kEndlessPageSize{100000.0f, 100000.0f};
inline constexpr Vec2 kA4Extent{kA4PageSize[0], kA4PageSize[1]};
inline constexpr Vec2 kEndlessExtent{kEndlessPageSize[0], kEndlessPageSize[1]};
inline constexpr Vec2 kEndlessSheetCorner{48950.0f, 48515.0f};

struct Page {
  std::vector<Stroke> strokes;  // drawing order: later strokes lie on top
  std::vector<Comment> comments;
  // Geometry cache: the render vertices of all strokes, concatenated, and for each stroke the
  // first and the end index of its vertices. Valid while `geometry_dirty` is clear.
  std::vector<Vertex> vertices;
  std::vector<std::array<uint32_t, 2>> ranges;
  History history;
  std::optional<PdfBackground> pdf_background;
  std::optional<std::string> title;
  uint64_t id = 0;
  PageSize size = kA4PageSize;
  uint64_t revision = 0;  // incremented at each rebuild of the geometry cache
  bool bookmarked = false;
  bool geometry_dirty = false;  // strokes changed since the cache was built
  bool loaded = false;          // content is in memory (read from its file or made here)
  bool read_only = false;       // its file failed to load: never edited, never saved
  Background background = Background::Blank;
  uint8_t outline_level = 0;

  // A deep copy of every field, geometry cache and both history lists included.
  Page clone() const { return *this; }

  // A deep copy moved to another origin: strokes and comments move by (-dx, -dy), the size
  // becomes (width, height) and the geometry is marked dirty. This page is not changed.
  Page translated_copy(float dx, float dy, float width, float height) const;
};

// Rebuilds `vertices` and `ranges` from the strokes in list order when `geometry_dirty` is set,
// then clears the flag and increments `revision`. Does nothing when the flag is clear.
void rebuild_geometry_cache(Page& page);

// Moves a stroke's points, render vertices and shape by (dx, dy) and recomputes its box.
void translate_stroke(Stroke& stroke, float dx, float dy);

}  // namespace tavrin
