// Which strokes of the shown page may keep their render vertices on the GPU alone: once the
// canvas has uploaded a page, its ink strokes give their CPU copy back and the canvas notes,
// per stroke id, where its buffers hold them and a fingerprint of what they were made from.
// A later upload of the same page takes a stroke's vertices back from the buffers only while
// its fingerprint is unchanged; any edit (moved points, another colour or width) changes it,
// and the stroke's vertices are made again from its record. Decisions without a GPU; the
// canvas (gpu/canvas_renderer.h) carries them out.
#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>

#include "model/stroke.h"
#include "render/page_render_data.h"

namespace tavrin {

// A stroke whose vertices the canvas's buffers hold: its range in the page's vertex list as
// last uploaded, and the fingerprint of the stroke then.
struct HeldStroke {
  VertexRange range{};
  uint64_t fingerprint = 0;
  friend bool operator==(const HeldStroke&, const HeldStroke&) = default;
};

// The held strokes of one page, by stroke id.
struct HeldStrokes {
  uint64_t page_id = 0;
  std::unordered_map<uint64_t, HeldStroke> strokes;
};

// A 64-bit hash of everything a stroke's render vertices are made from: its points, colour,
// width, line style, fill and whether its samples are finished.
uint64_t stroke_vertex_fingerprint(const Stroke& stroke);

// An ink stroke with vertices on the CPU: recognised shapes (few vertices, their geometry
// follows the shape record), text boxes and pictures keep theirs.
bool may_hold_on_gpu_only(const Stroke& stroke);

// The vertex count of a stroke whose vertices were given back, when the held strokes have it
// unchanged (same id, same fingerprint); none otherwise, and for a stroke that holds its own.
std::optional<uint32_t> held_vertex_count(const HeldStrokes& held, const Stroke& stroke);

}  // namespace tavrin
