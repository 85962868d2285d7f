// The part of the window a frame draws again. A surface that keeps its pixels from one present
// to the next (a preserved back buffer, an offscreen texture) still shows the last frame: when
// that frame was the same ink cache, and only the live stroke and pieces of the interface (a
// text box's editor taking a key, a blinking caret) changed, the pixels outside what those
// cover now and covered then are right already, and the frame draws and composes that
// rectangle alone. Anything else draws the whole window.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace tavrin {

// Pixels of a target: x, y from its bottom-left corner (GL's way), width, height.
using PixelRect = std::array<int32_t, 4>;

// One piece of the interface's picture (a window of the toolkit): a number for what it paints
// (the same number, the same pixels) and the rectangle it may paint into.
struct UiPart {
  uint64_t picture = 0;
  PixelRect rect{};
  bool operator==(const UiPart&) const = default;
};

// What a frame put into the window.
struct ShownFrame {
  bool known = false;        // false: nothing presented since the surface was configured
  uint64_t ink_passes = 0;   // passes drawn into the ink cache when the frame copied it
  uint32_t ink_texture = 0;  // the cache's texture then (a page drawn ahead is swapped in)
  std::optional<uint64_t> ui_picture;  // the interface's picture (same number, same pixels); none: none drawn
  uint32_t width = 0;
  uint32_t height = 0;
  std::optional<PixelRect> live;  // what the live stroke covered; none: no live stroke
  // The interface's picture piece by piece, in painting order; empty: not known.
  std::vector<UiPart> ui_parts;
};

struct FrameDamageInputs {
  bool preserved = false;  // the surface keeps its pixels from one present to the next
  // The canvas of this frame is the ink cache, filled, with at most the live stroke over it (no
  // preview of a moved view, no selection drag).
  bool cache_and_live_only = false;
  ShownFrame shown;  // the last frame
  ShownFrame next;   // this one (`known` is not read)
};

// The rectangle to draw again; none: the whole window. A rectangle of no area: nothing changed.
std::optional<PixelRect> frame_damage(const FrameDamageInputs& in);

// The smallest rectangle holding both; one of no area counts as none.
PixelRect rect_union(const PixelRect& a, const PixelRect& b);

}  // namespace tavrin
