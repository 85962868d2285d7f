/*
 * Draws the framed floating areas on top of Dear ImGui windows and settles which window covers
 * which. begin_area opens an undecorated window and splits its draw list, so that the contents
 * land in the upper channel; end_area paints the frame into the lower one and notes the window's
 * layer, and order_layers later restacks the noted windows. The area being drawn lives in
 * file-level state, so each begin_area needs its end_area before the next area starts. Two further
 * functions report window rectangles and layouts from ImGui's own window list, and TouchSpacing
 * counts its nesting for min_interact_size.
 */
#include "ui/style.h"

#include <imgui_internal.h>

#include <algorithm>

#include "interface/toast.h"

namespace tavrin::ui {
namespace {

// Carries what end_area needs from begin_area: the frame can only be painted once the contents are
// in, and by then the AreaSpec is out of reach.
struct OpenArea {
  ImGuiWindow* window = nullptr;
  ImDrawListSplitter splitter;
  FrameStyle frame;
  Layer layer = Layer::Foreground;
  bool appearing = false;
};

// The area being drawn (areas do not nest) and the areas of this frame by layer.
OpenArea open_area;
bool area_open = false;
std::vector<std::pair<ImGuiWindow*, Layer>> frame_areas;
// Starts at -1, which no ImGui frame count equals, so the first area ever drawn also begins a
// fresh list.
int frame_of_areas = -1;
// A depth rather than a flag: when an inner TouchSpacing ends, the outer one still keeps the
// minimum size in force.
int touch_depth = 0;

}  // namespace

ImU32 im_colour(Rgba8 premul) {
  // Undoes the multiplication by alpha: premul8(30, 30, 30, 30), the toolbar's outline, becomes
  // white at alpha 30, and without this step it would be painted as a nearly invisible dark grey.
  const Rgba8 c = straight_from_premultiplied(premul);
  return IM_COL32(c.r, c.g, c.b, c.a);
}

ImVec4 im_colour_vec(Rgba8 premul) { return ImGui::ColorConvertU32ToFloat4(im_colour(premul)); }

FrameStyle toolbar_frame() {
  return {{6, 6}, premul8(24, 24, 28, 225), 1.0f, premul8(30, 30, 30, 30), 14.0f, {0, 4}, 16.0f, premul8(0, 0, 0, 100)};
}
FrameStyle tab_strip_frame() {
  return {{6, 4}, premul8(24, 24, 28, 225), 1.0f, premul8(30, 30, 30, 30), 12.0f, {0, 3}, 12.0f, premul8(0, 0, 0, 90)};
}
FrameStyle panel_frame() {
  return {{14, 12}, rgb8(30, 30, 34), 1.0f, premul8(40, 40, 40, 40), 12.0f, {0, 6}, 16.0f, premul8(0, 0, 0, 120)};
}
FrameStyle dialog_frame() {
  return {{20, 16}, rgb8(30, 30, 34), 1.0f, premul8(40, 40, 40, 40), 14.0f, {0, 8}, 24.0f, premul8(0, 0, 0, 160)};
}
FrameStyle warning_frame() {
  return {{20, 16}, rgb8(44, 24, 26), 1.5f, rgb8(235, 87, 87), 14.0f, {0, 8}, 24.0f, premul8(0, 0, 0, 160)};
}
FrameStyle toast_frame(uint8_t opacity, bool error) {
  const ToastColours c = toast_colours(opacity, error);
  return {{20, 10}, c.fill, 1.0f, c.outline, 10.0f, {0, 4}, 16.0f, c.shadow};
}

void paint_frame(ImDrawList& dl, ImVec2 min, ImVec2 max, const FrameStyle& s) {
  // The shadow: layers from half the blur inside the offset rectangle to half outside, each
  // a share of the shadow's alpha, so it fades out over the blur width.
  if (s.shadow.a > 0 && s.shadow_blur > 0.0f) {
    constexpr int kLayers = 8;
    const Rgba8 share = scaled(s.shadow, 1.0f / kLayers);
    for (int i = 0; i < kLayers; ++i) {
      // With a blur of 16 the eight layers grow by -7, -5 and so on up to +7 points. Inside the
      // smallest all eight overlap, further out ever fewer do, and that makes the fade.
      const float grow = s.shadow_blur * ((i + 0.5f) / kLayers - 0.5f);
      const ImVec2 a(min.x + s.shadow_offset.x - grow, min.y + s.shadow_offset.y - grow);
      const ImVec2 b(max.x + s.shadow_offset.x + grow, max.y + s.shadow_offset.y + grow);
      // Corners grow with their layer, so radius 14 runs from 7 to 21 at a blur of 16. The lower
      // bound matters when half the blur exceeds the radius.
      dl.AddRectFilled(a, b, im_colour(share), std::max(s.radius + grow, 0.0f));
    }
  }
  dl.AddRectFilled(min, max, im_colour(s.fill), s.radius);
  if (s.outline_width > 0.0f && s.outline.a > 0) {
    // A stroke straddles its path, so the path moves inwards by half the width (0.75 for 1.5) and
    // the outline stays within the filled rectangle.
    const float h = s.outline_width / 2.0f;
    dl.AddRect(ImVec2(min.x + h, min.y + h), ImVec2(max.x - h, max.y - h), im_colour(s.outline), s.radius,
               ImDrawFlags_None, s.outline_width);
  }
}

namespace {

// The list of areas belongs to one frame; the first area of a new frame empties it.
void start_frame_areas() {
  ImGuiContext& g = *ImGui::GetCurrentContext();
  if (frame_of_areas != g.FrameCount) {
    frame_areas.clear();
    frame_of_areas = g.FrameCount;
  }
}

}  // namespace

// The order of registration counts: within one layer order_layers brings windows to the front in
// list order, so the one noted last ends up on top.
void place_in_layer(Layer layer) {
  start_frame_areas();
  frame_areas.emplace_back(ImGui::GetCurrentWindow(), layer);
}

bool begin_area(const AreaSpec& spec) {
  IM_ASSERT(!area_open);
  start_frame_areas();
  ImGui::SetNextWindowPos(spec.pos, ImGuiCond_Always, spec.pivot);
  ImGui::SetNextWindowSizeConstraints(spec.min_size, spec.max_size);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, spec.frame.margin);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, spec.frame.radius);
  // Lowers ImGui's own minimum window size, which would otherwise keep small areas larger than
  // their contents.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, ImVec2(1.0f, 1.0f));
  ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                           ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings |
                           ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoBackground |
                           ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse |
                           ImGuiWindowFlags_NoFocusOnAppearing;
  if (spec.no_inputs) flags |= ImGuiWindowFlags_NoInputs;
  const bool visible = ImGui::Begin(spec.id, nullptr, flags);
  // Begin has taken these values by now. Popping them here keeps them from reaching child windows
  // and pop-ups opened by the contents.
  ImGui::PopStyleVar(4);
  area_open = true;
  open_area.window = ImGui::GetCurrentWindow();
  open_area.frame = spec.frame;
  open_area.layer = spec.layer;
  open_area.appearing = ImGui::IsWindowAppearing();
  if (open_area.appearing && spec.front_when_appearing) ImGui::SetWindowFocus();
  // Channel 0 is kept free for the frame and everything the caller draws goes to channel 1.
  // Merging puts 0 before 1, so the frame lies underneath although it is painted last.
  open_area.splitter.Split(ImGui::GetWindowDrawList(), 2);
  open_area.splitter.SetCurrentChannel(ImGui::GetWindowDrawList(), 1);
  return visible;
}

std::optional<UiRect> end_area() {
  IM_ASSERT(area_open);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  ImGuiWindow* w = open_area.window;
  open_area.splitter.SetCurrentChannel(dl, 0);
  // The shadow reaches beyond the area's own rectangle.
  dl->PushClipRectFullScreen();
  paint_frame(*dl, w->Pos, ImVec2(w->Pos.x + w->Size.x, w->Pos.y + w->Size.y), open_area.frame);
  dl->PopClipRect();
  open_area.splitter.Merge(dl);
  // In the frame in which an area appears its size is not settled yet, so the caller gets no
  // rectangle instead of a misleading one.
  const bool measured = !open_area.appearing && !w->Hidden;
  const UiRect rect{w->Pos.x, w->Pos.y, w->Pos.x + w->Size.x, w->Pos.y + w->Size.y};
  frame_areas.emplace_back(w, open_area.layer);
  ImGui::End();
  area_open = false;
  if (!measured) return std::nullopt;
  return rect;
}

void order_layers() {
  ImGuiContext& g = *ImGui::GetCurrentContext();
  // When no window was registered in this frame, the list still holds those of an earlier one, and
  // they must not be raised again.
  if (frame_of_areas != g.FrameCount) frame_areas.clear();
  // Each raise puts a window above all others, so the highest layer has to come last. Middle is
  // left out on purpose: its windows keep the order ImGui gave them.
  for (Layer layer : {Layer::Foreground, Layer::Tooltip}) {
    for (auto& [w, l] : frame_areas) {
      if (l == layer) ImGui::BringWindowToDisplayFront(w);
    }
  }
  // The toolkit's own hover texts and pop-ups stay on top.
  std::vector<ImGuiWindow*> top;
  // Collected first and raised afterwards, because BringWindowToDisplayFront reorders g.Windows,
  // the very list this loop walks.
  for (ImGuiWindow* w : g.Windows) {
    if (w->Active && (w->Flags & (ImGuiWindowFlags_Tooltip | ImGuiWindowFlags_Popup)) &&
        !(w->Flags & ImGuiWindowFlags_ChildWindow)) {
      top.push_back(w);
    }
  }
  for (ImGuiWindow* w : top) ImGui::BringWindowToDisplayFront(w);
}

std::vector<UiRect> drawn_window_rects() {
  std::vector<UiRect> out;
  ImGuiContext& g = *ImGui::GetCurrentContext();
  for (ImGuiWindow* w : g.Windows) {
    if (!w->Active || w->Hidden || (w->Flags & ImGuiWindowFlags_ChildWindow)) continue;
    // ImGui's implicit "Debug" window is still active until the frame ends, yet never drawn.
    if (w->IsFallbackWindow) continue;
    // Windows that ignore input, such as areas opened with no_inputs, are left out, so the pointer
    // over one of them does not count as over a listed rectangle.
    if (w->Flags & ImGuiWindowFlags_NoInputs) continue;
    out.push_back(UiRect{w->Pos.x, w->Pos.y, w->Pos.x + w->Size.x, w->Pos.y + w->Size.y});
  }
  return out;
}

std::vector<float> window_layout() {
  std::vector<float> layout;
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  for (const ImGuiWindow* w : g.Windows) {
    if (!w->Active) continue;
    const ImVec2 start = w->DC.CursorStartPos;
    // Ten numbers per active window, child windows included, in stacking order, so two results
    // also differ when a window comes, goes or is restacked. The extents are taken relative to the
    // content's start, which keeps them unchanged when a window merely moves or scrolls.
    layout.insert(layout.end(), {w->Pos.x, w->Pos.y, w->SizeFull.x, w->SizeFull.y, w->ContentSize.x, w->ContentSize.y,
                                 w->DC.CursorMaxPos.x - start.x, w->DC.CursorMaxPos.y - start.y,
                                 w->DC.IdealMaxPos.x - start.x, w->DC.IdealMaxPos.y - start.y});
  }
  return layout;
}

TouchSpacing::TouchSpacing() {
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 8));
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(12, 8));
  // ImGui keeps the item width per window, so the object must be created and destroyed within the
  // same window.
  ImGui::PushItemWidth(200.0f);
  ++touch_depth;
}

TouchSpacing::~TouchSpacing() {
  --touch_depth;
  ImGui::PopItemWidth();
  ImGui::PopStyleVar(2);
}

ImVec2 min_interact_size() { return touch_depth > 0 ? ImVec2(40.0f, 36.0f) : ImVec2(0.0f, 0.0f); }

}  // namespace tavrin::ui
