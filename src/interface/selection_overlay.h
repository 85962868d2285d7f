// What the frame paints over the canvas for the select tool: the rubber band while one is
// drawn, otherwise the box around the selected strokes of the current page with its rotate
// handle, corner handles and a label. Plain shapes in interface points, in painting order, with
// premultiplied colours; the interface's painter draws them as they come.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "editing/selection.h"
#include "interface/colours.h"
#include "interface/ui_state.h"
#include "render/viewport.h"

namespace tavrin {

struct OverlayShape {
  enum class Kind : uint8_t { Rect, Line, Circle, Text };
  Kind kind = Kind::Rect;
  // Rect: min and max corner. Line: from a to b. Circle: centre a. Text: centred on a.
  Vec2 a;
  Vec2 b;
  float radius = 0.0f;     // corner radius of a rectangle, radius of a circle
  bool filled = false;     // filled with `colour`, else outlined `thickness` wide
  float thickness = 0.0f;  // outlines and lines
  Rgba8 colour;            // premultiplied
  std::string text;        // Text only
  float text_size = 0.0f;  // points, proportional face
  friend bool operator==(const OverlayShape&, const OverlayShape&) = default;
};

// The label under the selection box, through tr and format_named.
std::string selection_label(size_t count);

// The shapes for this frame; none when no rubber band is drawn and no selected id is a stroke of
// the page. `pixels_per_point` is the window's scale factor.
std::vector<OverlayShape> selection_overlay(const Selection& selection, std::span<const Stroke> page_strokes,
                                            const Viewport& view, float pixels_per_point);

// What the tool bar's lock button shows: nothing selected on the page, or the selection's
// aspect lock (a picture locks it until the user toggles it).
AspectLock aspect_lock_of(const Selection& selection, std::span<const Stroke> page_strokes);

}  // namespace tavrin
