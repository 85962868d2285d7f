/*
 * Draws rows whose height is known only once their contents are laid out. The card's constructor
 * splits the window's draw list and sends the contents to the upper channel; its destructor
 * measures them, paints the frame into the lower channel and merges the two. The button helpers
 * work apart from the card and share one width rule, so a caller can reckon with a button's size
 * before it is drawn.
 */
#include "ui/row_card.h"

#include <algorithm>

#include "ui/fonts.h"
#include "ui/style.h"
#include "ui/widgets.h"

namespace tavrin::ui {
float button_width(std::string_view text, float font_size, bool strong) {
  const std::string t = drawable(text);
  ImGui::PushFont(strong ? ui_bold_font(font_size) : ui_font(font_size));
  const float w = ImGui::CalcTextSize(t.data(), t.data() + t.size()).x + 2.0f * ImGui::GetStyle().FramePadding.x;
  ImGui::PopFont();
  return std::max(w, min_interact_size().x);
}

Card::Card(float width, const CardStyle& style) : style_(style), width_(width) {
  top_ = ImGui::GetCursorScreenPos();
  inner_min_ = ImVec2(top_.x + style.margin.x, top_.y + style.margin.y);
  inner_width_ = std::max(width - 2.0f * style.margin.x, 1.0f);
  layers_.Split(ImGui::GetWindowDrawList(), 2);
  layers_.SetCurrentChannel(ImGui::GetWindowDrawList(), 1);
  ImGui::SetCursorScreenPos(inner_min_);
  ImGui::BeginGroup();
}

Card::~Card() {
  ImGui::EndGroup();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const float bottom = ImGui::GetItemRectMax().y + style_.margin.y;
  const ImVec2 max(top_.x + width_, bottom);
  layers_.SetCurrentChannel(dl, 0);
  dl->AddRectFilled(top_, max, im_colour(style_.fill), style_.radius);
  if (style_.outline_width > 0.0f) {
    dl->AddRect(top_, max, im_colour(style_.outline), style_.radius, ImDrawFlags_None, style_.outline_width);
  }
  layers_.Merge(dl);
  // The cursor goes back to the corner and one item of the card's full size is placed there, so
  // the layout moves on by the margins too and not just by the group.
  ImGui::SetCursorScreenPos(top_);
  ImGui::Dummy(ImVec2(width_, bottom - top_.y));
}

float row_button_height() { return min_interact_size().y; }

// The first button in the vector stands rightmost. With `right` 300, a gap of 8 and widths 50 and
// 40 the buttons begin at 250 and 202, and 202 is returned; an empty vector returns 308.
float right_aligned_buttons(std::vector<RowButton>& buttons, float right, float top) {
  const float gap = ImGui::GetStyle().ItemSpacing.x;
  float x = right;
  for (RowButton& b : buttons) {
    const float w = button_width(b.text, b.font_size);
    x -= w;
    ImGui::SetCursorScreenPos(ImVec2(x, top));
    ButtonStyle style;
    style.font_size = b.font_size;
    style.text_colour = b.colour;
    b.clicked = button(b.text, ImVec2(w, row_button_height()), style).clicked;
    if (!b.tip.empty()) hover_text(b.tip);
    x -= gap;
  }
  return x + gap;
}

// Sizes below 1 are raised to 1, because the toolkit asserts on an invisible button without
// extent.
bool click_area(const char* id, ImVec2 min, ImVec2 size) {
  ImGui::SetCursorScreenPos(min);
  const bool clicked = ImGui::InvisibleButton(id, ImVec2(std::max(size.x, 1.0f), std::max(size.y, 1.0f)));
  if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  return clicked;
}

}  // namespace tavrin::ui
