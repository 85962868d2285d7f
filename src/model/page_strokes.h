// The edits of a page's strokes that record one undo entry each, and the one rule by which
// an entry's strokes are found on the page again.
//
// Matching by id: strokes are found on the page by id alone. Ids are unique when they come
// from the document's counter, but a file written elsewhere may repeat one. So that replace,
// undo and redo never act on different strokes, all of them use one rule: the strokes of a list
// that share an id are matched, in list order, with the LAST as many strokes of that id on the
// page, in page order (a single stroke matches the last stroke with its id). The last ones are
// the ones most recently put there: new strokes and strokes that come back are appended.
// Surplus list strokes find nothing and are skipped.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "model/page.h"
#include "model/stroke.h"

namespace tavrin {

// For each stroke of `list`, the index of its match in `strokes` (rule above), or none.
std::vector<std::optional<size_t>> match_strokes(std::span<const Stroke> strokes,
                                                 std::span<const Stroke> list);
// The last stroke with the id, or none.
std::optional<size_t> find_stroke(std::span<const Stroke> strokes, uint64_t id);

// Removes the matches of `list`; the other strokes keep their order.
void remove_matching_strokes(std::vector<Stroke>& strokes, std::span<const Stroke> list);
// Replaces each match of a stroke of `list` by a copy of that stroke, in place.
void replace_matching_strokes(std::vector<Stroke>& strokes, std::span<const Stroke> list);

// Records StrokeAdded and appends the stroke (the caller gave it its id).
void add_stroke(Page& page, Stroke stroke);
// Records StrokesAdded and appends the strokes in order; an empty list records nothing.
void add_strokes(Page& page, std::vector<Stroke> strokes);
// Records StrokeChanged and puts `stroke` in the place of the stroke with the id; when no
// stroke has the id, nothing happens (the redo list stays).
void update_stroke(Page& page, uint64_t id, Stroke stroke);
// Replaces the matches of `after` by copies and records StrokesReplaced; when either list is
// empty nothing happens.
void replace_strokes(Page& page, std::vector<Stroke> before, std::vector<Stroke> after);

}  // namespace tavrin
