// The eraser on the current page: whole strokes in three modes, or a partial eraser that cuts ink
// apart and keeps the pieces outside its circle. Every step that changes the page is one undo
// entry; the steps of one partial-eraser drag collapse into one StrokesErased entry while they
// follow each other within half a second.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>

#include "model/document.h"
#include "model/stroke.h"

namespace tavrin {

enum class EraserMode : uint8_t {
  All = 0,              // ink and shapes by their line, text boxes by their box; never pictures
  InkAndShapes = 1,     // neither text boxes nor pictures
  HighlighterOnly = 2,  // highlighter ink only
  Partial = 3,          // cuts ink; shapes and text boxes go whole; never pictures
};

// The hit margin the pointer code passes (page units), on top of the radius in whole-stroke modes.
inline constexpr float kEraserMargin = 12.0f;
// Partial steps at most this far apart extend the same history entry.
inline constexpr std::chrono::nanoseconds kEraseMergeWindow{500'000'000};

// Erases on the current page at (x, y); `now` is the monotonic time of the step. True when a
// stroke was removed or cut (an entry was pushed or extended); false leaves the page and its
// history untouched.
bool erase_at(Document& doc, EraserMode mode, float x, float y, float radius, float margin,
              std::chrono::steady_clock::time_point now);

// Whether the stroke's line comes within radius + margin of the point.
bool stroke_hit_circle(const Stroke& stroke, float x, float y, float radius, float margin);

// The parameters strictly between 0 and 1 at which a segment crosses a circle, ascending.
struct CircleHits {
  std::array<float, 2> t{};
  uint8_t count = 0;
  bool empty() const { return count == 0; }
  float front() const { return t[0]; }
  float back() const { return t[count - 1]; }
};
CircleHits segment_circle_hits(float cx, float cy, float r, float ax, float ay, float bx, float by);

}  // namespace tavrin
