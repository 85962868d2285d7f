// The framed rows of the library window: a card with an outline and a fill behind its
// contents, buttons laid out from its right edge leftwards and vertically centred, and a
// clickable text block in the space left of them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "interface/colours.h"

namespace tavrin::ui {

struct CardStyle {
  Rgba8 fill;
  Rgba8 outline;
  float outline_width = 1.0f;
  ImVec2 margin{10.0f, 8.0f};  // left = right, top = bottom
  float radius = 8.0f;
};

// Between construction and destruction the caller draws the contents; the destructor paints
// the frame behind them and leaves the cursor below the card.
class Card {
 public:
  Card(float width, const CardStyle& style);
  ~Card();
  Card(const Card&) = delete;
  Card& operator=(const Card&) = delete;
  ImVec2 inner_min() const { return inner_min_; }
  float inner_width() const { return inner_width_; }

 private:
  CardStyle style_;
  ImVec2 top_;
  ImVec2 inner_min_;
  float width_;
  float inner_width_;
  ImDrawListSplitter layers_;
};

struct RowButton {
  std::string text;
  float font_size = 16.0f;
  std::optional<Rgba8> colour;
  std::string tip;  // translated
  bool clicked = false;
};

// The width `button` gives a label at that size (in the bold face when strong): its text and
// margins, at least the touch minimum.
float button_width(std::string_view text, float font_size, bool strong = false);

// The row's height for buttons of these sizes.
float row_button_height();

// Draws the buttons from `right` leftwards at `top`; returns the x where the leftmost begins.
float right_aligned_buttons(std::vector<RowButton>& buttons, float right, float top);

// An invisible click area with the pointing-hand cursor while hovered; true when clicked.
bool click_area(const char* id, ImVec2 min, ImVec2 size);

}  // namespace tavrin::ui
