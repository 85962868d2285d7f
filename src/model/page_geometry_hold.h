// A page's geometry cache rebuilt while some of its strokes' render vertices live elsewhere
// only (the canvas's buffers hold them once uploaded): such a stroke stays released and its
// range takes the count the holder gives, so the cache matches what the holder has. Strokes
// the holder does not vouch for get their vertices back from their record, as in
// rebuild_geometry_cache(Page&).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "model/page.h"

namespace tavrin {

// For a stroke whose vertices were given back: their count where the holder keeps them
// unchanged, or none.
using HeldVertexCount = std::function<std::optional<uint32_t>(const Stroke&)>;

// rebuild_geometry_cache, except that a released stroke for which `held` names a count keeps
// no vertices and takes that count. An empty `held` vouches for none.
void rebuild_geometry_cache(Page& page, const HeldVertexCount& held);

// Gives back the render vertices of the strokes in the undo and redo lists; an undo or redo
// that brings one back marks the geometry dirty, and the rebuild makes them again.
void release_history_vertices(Page& page);

}  // namespace tavrin
