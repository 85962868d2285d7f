// One page of the open notebook in memory: its strokes, comments, geometry cache and history.
// Stored pages become pages through page_from_record (record_build.h).
//
// The render vertices live in the strokes, once: the geometry cache holds only where each
// stroke's run lies in their concatenation (gather_page_vertices makes it for an upload). A page
// far from the view gives its vertices back (release_page_geometry) and keeps its record; the
// next rebuild_geometry_cache makes them again as loading the page would.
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
  // Geometry cache: for each stroke the first and the end index of its vertices in the
  // concatenation of all strokes' vertices, and that concatenation's length. Valid while
  // `geometry_dirty` and `geometry_released` are clear.
  std::vector<std::array<uint32_t, 2>> ranges;
  uint64_t vertex_count = 0;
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
  // The strokes' vertices were given back (release_page_geometry); the cache is empty until
  // it is rebuilt. Unrelated to saving: the record is all there.
  bool geometry_released = false;
  // The content was in memory and was given back (release_page_record): the page is a
  // placeholder again, read anew when it is needed. Its history stays and belongs to the file's
  // content as last read or written, so it comes back only with that content.
  bool record_released = false;
  Background background = Background::Blank;
  uint8_t outline_level = 0;
  // 0 for a page read from its file or standing for one the manifest lists; for a page made in
  // this run (a new, duplicated or inserted page) a number unique in the process
  // (new_made_here_mark), which its saves carry: the file its first save creates is its own,
  // and a file it finds already there belongs to another page and is never replaced by it.
  uint64_t made_here = 0;

  // A deep copy of every field, geometry cache and both history lists included.
  Page clone() const { return *this; }

  // A deep copy moved to another origin: strokes and comments move by (-dx, -dy), the size
  // becomes (width, height) and the geometry is marked dirty. This page is not changed.
  Page translated_copy(float dx, float dy, float width, float height) const;
};

// A fresh mark for a page made in this run: never 0, never handed out twice in the process.
uint64_t new_made_here_mark();

// Rebuilds the cache from the strokes in list order when `geometry_dirty` or
// `geometry_released` is set, or a stroke's vertices were released (the canvas holds the shown
// page's on the GPU alone, and a copy of that page needs them back): strokes whose vertices
// were released get them back from their record first. Then clears both flags and increments
// `revision`. Does nothing otherwise.
void rebuild_geometry_cache(Page& page);

// Gives back the render vertices of the strokes, of the strokes in the undo and redo lists and
// the cache (`geometry_released` set, `vertex_count` 0); `revision` stays, the rebuild moves it
// on. Only a page that can_release_page_geometry is released; says whether it was.
bool release_page_geometry(Page& page);

// A loaded page whose cache is built and clean: strokes changed since the last build keep
// their vertices until the rebuild.
bool can_release_page_geometry(const Page& page);

// The bytes of render vertices the page's strokes hold by its cache (0 when released).
uint64_t page_geometry_bytes(const Page& page);

// The render vertices of all strokes concatenated in list order, as `ranges` index them; `out`
// keeps its storage between calls.
void gather_page_vertices(const Page& page, std::vector<Vertex>& out);

// The run [first, end) of that list written to `out`, taken from the strokes' own lists through
// `ranges` (which must be one per stroke); vertices a stroke lacks for its range are zero.
void copy_page_vertices(const Page& page, uint32_t first, uint32_t end, Vertex* out);

// A loaded, writable page whose history holds no change across pages (undoing one moves
// strokes on other pages and needs them all in memory): its content may leave memory, to be
// read from its file again. Whether it has unsaved changes is the caller's to know.
bool can_release_page_record(const Page& page);

// Makes the page a placeholder again: strokes, comments and the geometry cache go, `loaded` is
// cleared and `record_released` set. Id, title, size, background, bookmark, outline level, PDF
// background, revision and history stay. Only a page that can_release_page_record is released;
// says whether it was.
bool release_page_record(Page& page);

// The bytes release_page_record gives back, as the record budget counts them: the strokes with
// their points and text, the comments and the cache's ranges (not the render vertices, which
// the geometry budget counts, nor the history, which stays). 0 for a page not loaded.
uint64_t page_record_bytes(const Page& page);

// Moves a stroke's points, render vertices and shape by (dx, dy) and recomputes its box.
void translate_stroke(Stroke& stroke, float dx, float dy);

}  // namespace tavrin
