// Frames and floating areas: the frame styles of the interface (fill, inner margin, corner
// radius, outline, shadow), the floating area that hosts a body at a fixed anchor inside such a
// frame, the drawing layers, and the one conversion of our premultiplied colours into the
// painter's.
#pragma once

#include <imgui.h>

#include <optional>
#include <vector>

#include "interface/colours.h"
#include "interface/ui_state.h"

namespace tavrin::ui {

// The painter takes straight alpha; every premultiplied colour of ours goes through here.
ImU32 im_colour(Rgba8 premul);
ImVec4 im_colour_vec(Rgba8 premul);

struct FrameStyle {
  ImVec2 margin;  // inner margin: left = right, top = bottom
  Rgba8 fill;
  float outline_width = 0.0f;
  Rgba8 outline;
  float radius = 0.0f;
  ImVec2 shadow_offset;
  float shadow_blur = 0.0f;
  Rgba8 shadow;
};

FrameStyle toolbar_frame();
FrameStyle tab_strip_frame();
FrameStyle panel_frame();
FrameStyle dialog_frame();
FrameStyle warning_frame();
FrameStyle toast_frame(uint8_t opacity, bool error);

// Paints a frame's shadow, fill and outline around a rectangle.
void paint_frame(ImDrawList& dl, ImVec2 min, ImVec2 max, const FrameStyle& style);

// Drawing layers, lowest first. Windows of the middle layer stack as the toolkit stacks them;
// foreground areas always stand over them and the tooltip layer over everything.
enum class Layer : uint8_t { Middle, Foreground, Tooltip };

// Where an area stands: the screen point and which point of the area sits on it (0,0 top-left,
// 1,0 top-right, 0.5,0 top centre, 0.5,0.5 centre, 0.5,1 bottom centre).
struct AreaSpec {
  const char* id = "";  // the area's fixed identity
  ImVec2 pos;
  ImVec2 pivot;
  FrameStyle frame;
  Layer layer = Layer::Foreground;
  ImVec2 min_size{0.0f, 0.0f};
  ImVec2 max_size{FLT_MAX, FLT_MAX};
  bool no_inputs = false;
  // Comes in front of the other areas of its layer each time it appears (not only the first).
  bool front_when_appearing = false;
};

// Opens the area; always pair with end_area. Returns whether its contents are visible.
bool begin_area(const AreaSpec& spec);
// Closes it, paints its frame behind the contents and returns its rectangle (none while the
// toolkit is still measuring a new area).
std::optional<UiRect> end_area();

// Puts the toolkit window being drawn (between its Begin and End) into a layer, as begin_area
// does for areas, for windows that are not areas.
void place_in_layer(Layer layer);

// Puts the areas of this frame into their layers; call once after the last area.
void order_layers();

// Every root window the toolkit drew in the current frame (areas, windows, tooltips, popups).
std::vector<UiRect> drawn_window_rects();

// The places and sizes of the toolkit's windows after the frame just rendered, with the extent
// of what this frame put in each. A window fits itself to its contents one frame late (it is
// sized by what the frame before it held), so a frame whose contents changed leaves the same
// places and sizes behind: the extent is what tells that the next frame will differ. While
// two frames' layouts differ, more frames must come.
std::vector<float> window_layout();

// The spacing every dialog, window body and tool panel sets at its start: item spacing 8 × 8,
// button margin 12 × 8, minimum interactive size 40 × 36, slider width 200. Restored on scope end.
class TouchSpacing {
 public:
  TouchSpacing();
  ~TouchSpacing();
  TouchSpacing(const TouchSpacing&) = delete;
  TouchSpacing& operator=(const TouchSpacing&) = delete;
};

// The minimum interactive size in force (40 × 36 inside TouchSpacing, else 0).
ImVec2 min_interact_size();

}  // namespace tavrin::ui
