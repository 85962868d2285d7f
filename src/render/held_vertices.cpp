/*
 * Decides when a stroke's vertices may live in GPU buffers alone and when they can be taken back
 * from there. The fingerprint mixes the stroke's fields in a fixed order, and held_vertex_count
 * gives a count only if it equals the one stored with the range. A field that shapes the vertices
 * but is missing from the hash would let stale ones be reused.
 */
#include "render/held_vertices.h"

#include <bit>

namespace tavrin {

namespace {

// FNV-1a's prime over 64-bit words, then a final avalanche: the inputs are whole numbers.
struct Hasher {
  uint64_t h = 0xcbf29ce484222325ull;
  void add(uint64_t v) { h = (h ^ v) * 0x100000001b3ull; }
  void add(float f) { add(static_cast<uint64_t>(std::bit_cast<uint32_t>(f))); }
  void add(double d) { add(std::bit_cast<uint64_t>(d)); }
  uint64_t done() const {
    uint64_t x = h;
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdull;
    x ^= x >> 33;
    return x;
  }
};

void add_colour(Hasher& hs, const Rgba& c) {
  for (const float f : c) hs.add(f);
}

}  // namespace

uint64_t stroke_vertex_fingerprint(const Stroke& s) {
  Hasher hs;
  hs.add(static_cast<uint64_t>(s.points.size()));
  for (const StrokePoint& p : s.points) {
    // x takes the upper 32 bits and y the lower, so swapping them gives another word.
    hs.add((static_cast<uint64_t>(std::bit_cast<uint32_t>(p.x)) << 32) | std::bit_cast<uint32_t>(p.y));
    hs.add(p.t);
    hs.add(p.p);
  }
  add_colour(hs, s.color);
  hs.add(s.width);
  hs.add(static_cast<uint64_t>(s.finalized));
  hs.add(static_cast<uint64_t>(s.line_style));
  hs.add(static_cast<uint64_t>(s.fill_style));
  hs.add(static_cast<uint64_t>(s.fill_color.has_value()));
  if (s.fill_color) add_colour(hs, *s.fill_color);
  hs.add(static_cast<uint64_t>(s.shape.has_value()) | (static_cast<uint64_t>(s.has_box()) << 1));
  return hs.done();
}

bool may_hold_on_gpu_only(const Stroke& s) {
  return !s.vertices.empty() && !s.vertices_released && !s.shape && !s.has_box();
}

std::optional<uint32_t> held_vertex_count(const HeldStrokes& held, const Stroke& s) {
  if (!s.vertices_released || s.shape || s.has_box()) return std::nullopt;
  const auto it = held.strokes.find(s.id);
  // A reversed range would wrap in the unsigned subtraction below; {8, 8} passes and counts 0.
  if (it == held.strokes.end() || it->second.range[1] < it->second.range[0]) return std::nullopt;
  // Hashing walks all the points, so the cheap tests come first.
  if (it->second.fingerprint != stroke_vertex_fingerprint(s)) return std::nullopt;
  return it->second.range[1] - it->second.range[0];
}

}  // namespace tavrin
