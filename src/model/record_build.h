// Stored records into runtime strokes and pages. Runs on the UI thread and on workers (page
// loading, stamps, recognition, export); keeps no state.
//
// A page is built within a budget of render vertices: an upper bound worked out from the
// samples refuses an outsized page before any geometry exists, and the vertices actually built
// are counted stroke by stroke, so no page takes more than the budget plus one stroke.
#pragma once

#include <atomic>
#include <cstdint>
#include <limits>
#include <optional>

#include "base/result.h"
#include "model/text_layout.h"
#include "model/page.h"
#include "model/page_records.h"
#include "model/stroke.h"

namespace tavrin {

// The most render vertices a loaded page may have: 32 million, 768 MB at 24 bytes each. A dense
// real page (2000 strokes of 100 samples) has about 6.4 million; five times that is still
// refused long before the machine runs out of memory.
inline constexpr uint64_t kMaxPageVertices = 32'000'000;

// The runtime stroke of a stored record: a text box (corrected to its typeset size when it was
// stored before its mathematics was typeset), a picture, or ink and shapes with their outline.
// Text and picture records with fewer than four samples become ink.
Stroke build_stroke(const StrokeData& record, const TextLayouter& text);

// An upper bound of the render vertices build_stroke gives an ink record, worked out from its
// samples the way the outlines are built (spans between corners, caps and joins; for dashes
// and dots the pieces its length allows). 0 for text boxes, pictures and shapes, whose
// geometry does not grow with their samples; they are counted while building.
uint64_t ink_vertex_bound(const StrokeData& record);

// ink_vertex_bound summed over the page's strokes, saturating.
uint64_t page_ink_vertex_bound(const PageData& record);

// The exact number of render vertices build_stroke gives an ink record when it can be told from
// the samples alone: a finished solid line of three samples or more whose spans between corners
// all hold three points or more. None for every other record.
std::optional<uint64_t> exact_ink_vertex_count(const StrokeData& record);

// From this many render vertices (48 MB) a page's ink is counted rather than made when it is
// loaded: as dense as the canvas draws it from its coarse levels, it is made stroke by stroke
// while it is uploaded, and never held whole.
inline constexpr uint64_t kCountedInkVertices = 1ull << 21;

struct PageBuildLimits {
  uint64_t max_vertices = kMaxPageVertices;
  const std::atomic<bool>* stop = nullptr;  // looked at before each stroke; none: never stops
  // A page whose ink bound passes this comes out with its cache's ranges made from the exact
  // counts, and the strokes counted give their vertices back at once (released, as the shown
  // page's strokes are once the canvas holds them); the other strokes are built as always.
  uint64_t count_ink_from = std::numeric_limits<uint64_t>::max();
  // The ink's render vertices are left to the page's first rebuild: the page comes out as the
  // geometry budget leaves a page far from the view (released), for pages written now and drawn
  // later, if ever. Text boxes and pictures are built as always.
  bool defer_ink_vertices = false;
};

enum class PageBuildRefusal : uint8_t { TooManyVertices, Stopped };

// page_from_record within the limits: TooManyVertices when the page's ink bound is above
// max_vertices (nothing is built) or the vertices built so far pass it; Stopped as soon as
// `stop` is seen set.
Result<Page, PageBuildRefusal> build_page(const PageData& record, const TextLayouter& text,
                                          const PageBuildLimits& limits);

// The render vertices of a stroke exactly as loading its stored record builds them (equal to
// build_stroke(stroke_to_record(stroke), ...).vertices): the outline of ink and shapes, none for
// text boxes and pictures. A stroke whose vertices were moved, scaled or recoloured directly gets
// what reopening the saved page would show.
std::vector<Vertex> stroke_render_vertices(const Stroke& stroke);

// The in-memory page of a stored page: strokes built in order, size limited to 100 ... 20000 per
// side (the endless page stays 100000 x 100000), empty history, geometry cache built, loaded.
// No budget: for pages already in memory elsewhere (stamps, merges, snapshots).
Page page_from_record(const PageData& record, const TextLayouter& text);

}  // namespace tavrin
