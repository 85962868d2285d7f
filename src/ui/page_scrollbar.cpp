/*
 * Paints the page separators and runs the page scrollbar, whose geometry is worked out anew in
 * each frame from the page stack and the view transform. Between frames only the grab in
 * `ui.overlays` survives: it is set on the press, used while the track is held and cleared
 * afterwards. Dragging does not move the view here; it queues a `ScrollTo` with the target. Both
 * overlays read the view transform without checking it, so it must be set before they are called.
 */
#include "ui/page_scrollbar.h"

#include <imgui.h>

#include "interface/page_scrollbar.h"
#include "ui/fonts.h"
#include "ui/page_tiles.h"
#include "ui/style.h"
#include "ui/widgets.h"

namespace tavrin::ui {
namespace {

// Relies on the numeric order of `PaperTheme`: values from 3 up get the light marks. Reordering
// the enum changes the colours.
bool dark_paper(PaperTheme paper) { return static_cast<uint8_t>(paper) >= 3; }

void page_label(const UiState& ui, SidebarSide side, const ScrollbarGeometry& g, const std::string& text, float pointer_y) {
  const bool sidebar_right = side == SidebarSide::Right;
  constexpr float kSize = 18.0f;
  ImFont* font = ui_font(kSize);
  const ImVec2 ts = font->CalcTextSizeA(kSize, FLT_MAX, 0.0f, text.c_str());
  float base = sidebar_right ? g.track_x : g.track_x + kScrollbarTrackWidth;
  // The label stands beside the tool bar if its rectangle is known, otherwise beside the track.
  // With the bar on the right starting at x 900 and a text 60 wide, the text begins at 900 - 8 -
  // 60 = 832.
  if (ui.frame.toolbar_rect) base = sidebar_right ? ui.frame.toolbar_rect->min_x : ui.frame.toolbar_rect->max_x;
  const float left = sidebar_right ? base - 8.0f - ts.x : base + 8.0f;
  const ImVec2 at(left, pointer_y - ts.y / 2.0f);
  // The tooltip layer: above every area.
  ImDrawList& dl = *ImGui::GetForegroundDrawList();
  dl.AddRectFilled(ImVec2(at.x - 10.0f, at.y - 6.0f), ImVec2(at.x + ts.x + 10.0f, at.y + ts.y + 6.0f),
                   im_colour(premul8(0, 0, 0, 190)), 8.0f);
  dl.AddText(font, kSize, at, im_colour(kWhite), text.c_str());
}

}  // namespace

void page_separators_overlay(const UiState& ui, PaperTheme paper, const PageStack& stack) {
  const Rgba8 colour = dark_paper(paper) ? premul8(140, 140, 140, 140) : premul8(0, 0, 0, 200);
  ImDrawList& dl = *ImGui::GetBackgroundDrawList();
  for (const PageSeparator& s : page_separators(stack, *ui.frame.view_transform, ui.frame.screen_rect)) {
    dl.AddLine(ImVec2(s.x0, s.y), ImVec2(s.x1, s.y), im_colour(colour), 1.5f);
  }
}

void page_scrollbar_overlay(UiState& ui, SidebarSide side, PaperTheme paper, ActionList& actions, const PageStack& stack, const Document& doc) {
  const ScrollbarGeometry g = page_scrollbar(stack, ui.frame.screen_rect, *ui.frame.view_transform, side == SidebarSide::Right);
  AreaSpec spec;
  spec.id = "##page_scrollbar";
  spec.pos = ImVec2(g.track_x, g.track_top);
  spec.pivot = ImVec2(0.0f, 0.0f);
  spec.layer = Layer::Middle;
  spec.frame.fill = premul8(0, 0, 0, 0);
  spec.min_size = ImVec2(kScrollbarTrackWidth, g.length);
  spec.max_size = spec.min_size;
  begin_area(spec);
  // One button spans the whole track, so a press beside the thumb starts a drag too.
  ImGui::InvisibleButton("##track", ImVec2(kScrollbarTrackWidth, g.length));
  const bool dragged = ImGui::IsItemActive();
  const bool hovered = ImGui::IsItemHovered();
  const ImGuiIO& io = ImGui::GetIO();
  const bool known = ImGui::IsMousePosValid();
  // Taken only in the frame of the press, so the drag keeps the same hold on the thumb. Without a
  // valid pointer position the middle of the thumb stands in.
  if (ImGui::IsItemActivated()) {
    ui.overlays.scrollbar_grab = scrollbar_grab(g, known ? io.MousePos.y : g.thumb_top + g.thumb / 2.0f);
  }
  const bool lit = hovered || dragged;
  // Half the thumb's width and also its corner radius: 6 pixels wide at rest, 10 when hovered or
  // dragged.
  const float w = lit ? 5.0f : 3.0f;
  const uint8_t a = lit ? 200 : 110;
  const Rgba8 colour = dark_paper(paper) ? premul8(a, a, a, a) : premul8(0, 0, 0, a);
  const float cx = g.track_x + kScrollbarTrackWidth / 2.0f;
  ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(cx - w, g.thumb_top), ImVec2(cx + w, g.thumb_top + g.thumb),
                                            im_colour(colour), w);
  if (!ui.overlays.presence_list.empty()) {
    // The page ids in document order, so index `i` here is page `i`.
    std::vector<uint64_t> ids;
    ids.reserve(doc.pages.size());
    for (size_t i = 0; i < doc.pages.size(); ++i) ids.push_back(doc.pages.id(i));
    for (const ScrollbarBadge& b : scrollbar_presence_badges(g, stack, ui.overlays.presence_list, ids)) {
      draw_initial_badge(*ImGui::GetWindowDrawList(), b.name, ImVec2(cx, b.y));
    }
  }
  (void)end_area();
  // The area is already closed here, so the early returns leave no window open.
  if (!dragged) {
    ui.overlays.scrollbar_grab.reset();
    return;
  }
  if (!known || !ui.overlays.scrollbar_grab) return;
  const float target = scrollbar_target(g, io.MousePos.y, *ui.overlays.scrollbar_grab);
  if (scrollbar_moves_view(g, target)) push_action(actions, action::ScrollTo{target});
  // The label names the page at the drag's target rather than at the present view, and appears
  // even if no scroll action was needed.
  if (const std::optional<std::string> text = scrollbar_page_label(stack, target)) {
    page_label(ui, side, g, *text, io.MousePos.y);
  }
}

}  // namespace tavrin::ui
