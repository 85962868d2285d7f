// The live stroke as the pen moves: ruler snapping at pen-down, One Euro filtering, the
// 0.3-unit minimum step, thinning and the re-tessellation of the whole stroke on every accepted
// sample. Everything here works on the plain `LiveStroke` record; the canvas uploads the
// vertices afterwards (gpu/canvas_renderer.h) into a buffer that grows by live_buffer_capacity.
#pragma once

#include <cstdint>

#include "ink/live_stroke.h"
#include "geometry/vocabulary.h"

namespace tavrin {

// The ruler as the interface last showed it (angle in radians). Its edges lie 160 units on
// either side of its centre line.
struct Ruler {
  bool visible = false;
  Vec2 centre;
  float angle = 0.0f;
  friend bool operator==(const Ruler&, const Ruler&) = default;
};

// The line a stroke is held to for its whole length, decided when the pen goes down.
struct SnapLine {
  bool active = false;
  Vec2 point;
  Vec2 direction;  // unit vector along the line
  friend bool operator==(const SnapLine&, const SnapLine&) = default;
};

// The snap for a pen put down at (x, y): within 1360 units along the visible ruler and within 60
// units of one of its edges, the stroke's centre runs half a stroke width outside that edge.
SnapLine ruler_snap(const Ruler& ruler, float width_mm, float x, float y);

// (x, y) projected on the snap line.
Vec2 project_on_snap(const SnapLine& snap, float x, float y);

// Starts a stroke at a sample (page units, pressure after the pressure curve, seconds): the
// samples are emptied, the filter reset, the snap decided, the sample stored and filtered. A
// pressure that is not finite is filtered as clamp_f gives it (NaN as 0), so the point still
// shows where the pen is; a position that is not finite starts nothing, and the next sample
// starts the stroke instead.
void begin_live_stroke(LiveStroke& live, SnapLine& snap, const Ruler& ruler, float x, float y, float pressure,
                       double time);

// Adds a sample; starts a stroke when none is live. The input is stored when it lies at least
// 0.3 units from the last stored input, and the filter always advances; returns true when the
// filtered point lies at least 0.3 units from the last shown one and was added (the stroke must
// then be re-tessellated and uploaded).
bool extend_live_stroke(LiveStroke& live, SnapLine& snap, const Ruler& ruler, float x, float y, float pressure,
                        double time);

// Re-tessellates the whole stroke: its filtered samples thinned (simplify_stroke_points), the
// corners found and the outline made in its line style, every position in the live colour.
void tessellate_live_stroke(LiveStroke& live);

// The live buffer's vertex capacity after a tessellation of n vertices: unchanged while n fits,
// otherwise twice the need and at least 4096, so a long stroke reallocates only a few times.
uint64_t live_buffer_capacity(uint64_t capacity, uint64_t n);

inline constexpr uint64_t kLiveBufferVertices = 4096;  // the live buffer's starting capacity

}  // namespace tavrin
