/*
 * Keeps the ruler in page coordinates and paints it in screen coordinates. The pointer is followed
 * first and the painting reads the ruler after that, so a drag shows in the same frame. The paint
 * steps share the draw list and the view transform, and run from the body up to the handle, later
 * ones covering earlier ones. The drag mode and the grab point stay in the UI state from one frame
 * to the next.
 */
#include "ui/ruler.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "base/floats.h"
#include "interface/layout.h"
#include "interface/ruler.h"
#include "ui/fonts.h"
#include "ui/style.h"
#include "ui/widgets.h"

namespace tavrin::ui {
namespace {

constexpr Rgba8 kBodyFill = premul8(138, 144, 152, 165);
constexpr Rgba8 kBodyOutline = premul8(47, 55, 71, 200);
constexpr Rgba8 kInk = rgb8(45, 52, 66);
constexpr Rgba8 kLabelFill = premul8(35, 60, 112, 220);
constexpr Rgba8 kHandleTurning = rgb8(70, 120, 210);
constexpr Rgba8 kHandleResting = premul8(31, 55, 102, 200);

Vec2 plus(Vec2 p, Vec2 d, float k) { return Vec2{p.x + d.x * k, p.y + d.y * k}; }

struct Painter {
  ImDrawList& dl;
  const ViewTransform& view;
  ImVec2 at(Vec2 page) const {
    const Vec2 s = page_to_screen(view, page);
    return ImVec2(s.x, s.y);
  }
};

// The pointer's part: a press grabs, a held button drags, a release lets go.
void follow_pointer(UiState& ui) {
  const ImGuiIO& io = ImGui::GetIO();
  const bool known = ImGui::IsMousePosValid();
  // Press and drag both work with this page position, so they compare with the ruler's own
  // coordinates at whatever zoom the view has.
  const Vec2 p = screen_to_page(*ui.frame.view_transform, io.MousePos.x, io.MousePos.y);
  // Presses on the tool bar, panels and windows stay theirs.
  if (ImGui::IsMouseClicked(ImGuiMouseButton_Left) && known && !ImGui::IsWindowHovered(ImGuiHoveredFlags_AnyWindow)) {
    const RulerPress press = ruler_press(*ui.overlays.ruler, p);
    ui.overlays.ruler_drag = press.mode;
    ui.overlays.ruler_grab = press.grab;
  }
  if (!ImGui::IsMouseDown(ImGuiMouseButton_Left)) {
    // Motion that reached the toolkit in the frame of the release still counts: on a slow frame
    // the last stretch of the drag comes together with the release.
    if (ImGui::IsMouseReleased(ImGuiMouseButton_Left) && known && ui.overlays.ruler_drag != RulerDrag::None) {
      drag_ruler(*ui.overlays.ruler, ui.overlays.ruler_drag, ui.overlays.ruler_grab, p);
    }
    // Cleared after the last drag step above, which still needs the mode. It is done in every
    // frame with the button up, not just in the one of the release.
    ui.overlays.ruler_drag = RulerDrag::None;
  } else if (known) {
    // This runs in the frame of the press too. While the pointer has no valid position the ruler
    // stays put and the mode is kept, so the drag goes on once the pointer is back.
    drag_ruler(*ui.overlays.ruler, ui.overlays.ruler_drag, ui.overlays.ruler_grab, p);
  }
}

void paint_body(const Painter& pt, const UiRuler& r, Vec2 a, Vec2 n) {
  const Vec2 c{r.centre_x, r.centre_y};
  const float l = kRulerBodyHalfLength;
  const float w = kRulerBodyHalfWidth;
  // The corners go round the body in order; swapping two neighbours would make the quad cross
  // itself.
  const ImVec2 q[4] = {pt.at(plus(plus(c, a, -l), n, -w)), pt.at(plus(plus(c, a, l), n, -w)),
                       pt.at(plus(plus(c, a, l), n, w)), pt.at(plus(plus(c, a, -l), n, w))};
  pt.dl.AddQuadFilled(q[0], q[1], q[2], q[3], im_colour(kBodyFill));
  pt.dl.AddQuad(q[0], q[1], q[2], q[3], im_colour(kBodyOutline), 1.0f);
}

// Ticks stand 10 page units apart, so tick 10 lies 100 units from the centre, the distance between
// two numbers. A tick without a length at this zoom is left out.
void paint_ticks(const Painter& pt, const UiRuler& r, Vec2 a, Vec2 n) {
  const Vec2 c{r.centre_x, r.centre_y};
  const ImU32 ink = im_colour(kInk);
  for (int i = -kRulerTickRange; i <= kRulerTickRange; ++i) {
    const std::optional<float> len = ruler_tick_length(i, pt.view.scale);
    if (!len) continue;
    const Vec2 along = plus(c, a, 10.0f * static_cast<float>(i));
    for (const float side : {-1.0f, 1.0f}) {
      const Vec2 edge = plus(along, n, side * kRulerBodyHalfWidth);
      // The minus sign turns the tick inwards from its edge: on side -1 it runs towards the
      // positive normal, on side 1 towards the negative one.
      pt.dl.AddLine(pt.at(edge), pt.at(plus(edge, n, -side * *len)), ink, 1.0f);
    }
  }
}

// Text at `top_left`, turned by the angle about that corner.
void turned_text(ImDrawList& dl, const std::string& text, float size, Rgba8 colour, ImVec2 top_left, float angle) {
  // The draw list is shared, so the vertex count before the text marks where its own vertices
  // begin; what was drawn earlier must not turn.
  const int first = dl.VtxBuffer.Size;
  dl.AddText(ui_font(size), size, top_left, im_colour(colour), text.c_str());
  const float cs = std::cos(angle);
  const float sn = std::sin(angle);
  for (int i = first; i < dl.VtxBuffer.Size; ++i) {
    ImVec2& v = dl.VtxBuffer[i].pos;
    const float dx = v.x - top_left.x;
    const float dy = v.y - top_left.y;
    // A quarter turn takes the offset (10, 0) to (0, 10), which is clockwise on the screen, where
    // y grows downwards.
    v = ImVec2(top_left.x + dx * cs - dy * sn, top_left.y + dx * sn + dy * cs);
  }
}

void paint_numbers(const Painter& pt, const UiRuler& r, Vec2 a, Vec2 n) {
  if (!ruler_numbers_shown(pt.view.scale)) return;
  const Vec2 c{r.centre_x, r.centre_y};
  const float size = ruler_number_size(pt.view.scale);
  for (int k = 0; k <= 26; ++k) {
    const std::string text = std::to_string(k);
    const float w = ui_font(size)->CalcTextSizeA(size, FLT_MAX, 0.0f, text.c_str()).x;
    const ImVec2 s = pt.at(plus(plus(c, n, -110.0f), a, 100.0f * static_cast<float>(k) - 1300.0f));
    // The text turns about its top left corner, so that corner is moved back by half the text's
    // width along the axis to centre the number on its tick.
    turned_text(pt.dl, text, size, kInk, ImVec2(s.x - 0.5f * w * a.x, s.y - 0.5f * w * a.y), r.angle);
  }
}

void paint_angle_label(const Painter& pt, const UiRuler& r) {
  const std::string text = ruler_angle_label(r.angle);
  constexpr float kSize = 13.0f;
  const ImVec2 t = ui_font(kSize)->CalcTextSizeA(kSize, FLT_MAX, 0.0f, text.c_str());
  const ImVec2 m = pt.at(Vec2{r.centre_x, r.centre_y});
  // The padding is 7 pixels left and right and 3 above and below: a text 30 wide gets a box 44
  // wide. The label stays upright and keeps its size at any zoom.
  const ImVec2 half((t.x + 14.0f) / 2.0f, (t.y + 6.0f) / 2.0f);
  pt.dl.AddRectFilled(ImVec2(m.x - half.x, m.y - half.y), ImVec2(m.x + half.x, m.y + half.y), im_colour(kLabelFill),
                      9.0f);
  painter_text_centered(pt.dl, text, kSize, kWhite, m);
}

void paint_handle(const Painter& pt, const UiRuler& r, bool turning) {
  const ImVec2 h = pt.at(ruler_handle_centre(r));
  // Zoomed far out, the handle still gets a radius of 10. Its arrow then has size 11, and from a
  // radius of about 18.2 upwards it stays at 20.
  const float radius = fmax_nan(kRulerHandleRadius * pt.view.scale, 10.0f);
  pt.dl.AddCircleFilled(h, radius, im_colour(turning ? kHandleTurning : kHandleResting));
  pt.dl.AddCircle(h, radius, im_colour(kWhite), 0, 1.0f);
  painter_text_centered(pt.dl, "⟳", clamp_f(1.1f * radius, 10.0f, 20.0f), kWhite, h);
}

}  // namespace

void ruler_overlay(UiState& ui) {
  // The pointer and paint steps dereference both optionals without a check of their own and rely
  // on this one.
  if (!ui.overlays.ruler || !ui.frame.view_transform) return;
  follow_pointer(ui);
  const UiRuler& r = *ui.overlays.ruler;
  const Painter pt{*ImGui::GetBackgroundDrawList(), *ui.frame.view_transform};
  const Vec2 a = ruler_axis(r);
  const Vec2 n = ruler_normal(r);
  paint_body(pt, r, a, n);
  paint_ticks(pt, r, a, n);
  paint_numbers(pt, r, a, n);
  paint_angle_label(pt, r);
  paint_handle(pt, r, ui.overlays.ruler_drag == RulerDrag::Rotate);
}

}  // namespace tavrin::ui
