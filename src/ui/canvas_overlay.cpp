#include "ui/canvas_overlay.h"

#include <imgui.h>

#include "ui/fonts.h"
#include "ui/style.h"

namespace tavrin::ui {
namespace {

ImVec2 im(Vec2 v) { return ImVec2(v.x, v.y); }

void paint(ImDrawList& dl, const OverlayShape& s) {
  const ImU32 colour = im_colour(s.colour);
  switch (s.kind) {
    case OverlayShape::Kind::Rect:
      if (s.filled) {
        dl.AddRectFilled(im(s.a), im(s.b), colour, s.radius);
      } else {
        dl.AddRect(im(s.a), im(s.b), colour, s.radius, ImDrawFlags_None, s.thickness);
      }
      break;
    case OverlayShape::Kind::Line: dl.AddLine(im(s.a), im(s.b), colour, s.thickness); break;
    case OverlayShape::Kind::Circle:
      if (s.filled) {
        dl.AddCircleFilled(im(s.a), s.radius, colour);
      } else {
        dl.AddCircle(im(s.a), s.radius, colour, 0, s.thickness);
      }
      break;
    case OverlayShape::Kind::Text: {
      ImFont* font = ui_font(s.text_size);
      const char* begin = s.text.data();
      const char* end = begin + s.text.size();
      const ImVec2 size = font->CalcTextSizeA(s.text_size, FLT_MAX, 0.0f, begin, end);
      dl.AddText(font, s.text_size, ImVec2(s.a.x - size.x * 0.5f, s.a.y - size.y * 0.5f), colour, begin, end);
      break;
    }
  }
}

}  // namespace

void draw_canvas_overlay(std::span<const OverlayShape> shapes) {
  if (shapes.empty()) return;
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  // A fixed size, so the toolkit shows the window in its first frame instead of measuring it.
  ImGui::SetNextWindowPos(vp->Pos, ImGuiCond_Always);
  ImGui::SetNextWindowSize(vp->Size, ImGuiCond_Always);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoInputs |
                                     ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoSavedSettings |
                                     ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoBringToFrontOnFocus |
                                     ImGuiWindowFlags_NoNav;
  ImGui::Begin("##canvas_overlay", nullptr, flags);
  ImGui::PopStyleVar(2);
  ImDrawList& dl = *ImGui::GetWindowDrawList();
  dl.PushClipRectFullScreen();
  for (const OverlayShape& s : shapes) paint(dl, s);
  dl.PopClipRect();
  place_in_layer(Layer::Foreground);
  ImGui::End();
}

}  // namespace tavrin::ui
