// Our small widget kit over the toolkit: coloured labels at a size, buttons that respect the
// touch minimum, selectable buttons, the close buttons and header rows, section headings,
// spaces, hover texts, a wrapping row, a spinner and a few painter helpers. Texts given here
// are drawn as they are (callers translate); variation selectors are removed before drawing.
#pragma once

#include <imgui.h>

#include <string>
#include <string_view>

#include "interface/colours.h"
#include "interface/ui_state.h"

namespace tavrin::ui {

// What the toolkit reported for one widget in this frame.
struct Response {
  bool clicked = false;         // primary button or keyboard activation
  bool middle_clicked = false;
  bool hovered = false;
  bool held = false;            // pressed and not yet released
  ImVec2 min;
  ImVec2 max;
  UiRect rect() const { return {min.x, min.y, max.x, max.y}; }
};

// The response of the last submitted item (hover and middle click; `clicked` as given).
Response item_response(bool clicked);

// The hover text of the last item, shown while the pointer rests on it (also when disabled).
void hover_text(std::string_view text);

// A label at `size` points in a colour, on one line (line breaks in the text still break it).
void label(std::string_view text, float size, Rgba8 colour);
// The same in the bold face: a strong text.
void strong_label(std::string_view text, float size, Rgba8 colour);
inline constexpr Rgba8 kWhite = rgb8(255, 255, 255);
// A label at the default size that wraps at `width` points from where it starts.
void wrapped_label(std::string_view text, float width, Rgba8 colour);
// A label at `size` points on one line `width` points wide, cut with an ellipsis when longer.
// True when it was cut.
bool ellipsis_label(std::string_view text, float size, Rgba8 colour, float width);

// A framed button, at least `size` and the touch minimum; disabled buttons are dimmed and
// never report a click.
struct ButtonStyle {
  float font_size = 14.0f;
  bool frame = true;
  bool enabled = true;
  std::optional<Rgba8> text_colour;
  std::optional<Rgba8> fill;
  float rounding = -1.0f;  // negative: the theme's
  bool exact_size = false;  // exactly `size`, below the touch minimum if need be;
                            // a text too wide for it is drawn smaller until it fits
  bool strong = false;      // the text in the bold face
};
Response button(std::string_view text, ImVec2 size = {0, 0}, const ButtonStyle& style = {});

// A button that shows whether its choice is selected (highlighted fill).
Response selectable_button(std::string_view text, bool selected, ImVec2 size = {0, 0}, float font_size = 14.0f,
                           bool enabled = true, bool exact_size = false);

// A circular colour button of edge length `size` (disc of radius size/2 − 4, a white ring when
// selected); its identity comes from the caller's ID stack.
Response colour_swatch(const Rgba& colour, bool selected, std::string_view tooltip, float size);

// "🗙" without a frame, 16 points, 36 × 36, hover "Schließen (Esc)"; true when clicked.
bool close_button();
// A small framed "🗙".
Response small_close_button();

// A heading row: the title at `size` points in white (bold when strong), `close_button` at the
// row's right end. True when the close button was clicked.
bool header_row(std::string_view title, float size, bool strong = false);
// The heading of a window body: `header_row` at 16 points, strong, then space 4, a separator,
// space 6.
bool panel_header(std::string_view title);

// A section heading: the German text through tr, 10.5 points, (160, 160, 160).
void section_heading(std::string_view german);

// Vertical space of `amount` points before the next item.
void space(float amount);

// Lays items out left to right and starts a new line where the next one would not fit.
class WrapRow {
 public:
  explicit WrapRow(ImVec2 spacing);
  ~WrapRow();
  WrapRow(const WrapRow&) = delete;
  WrapRow& operator=(const WrapRow&) = delete;
  // Call before each item with its width.
  void next(float width);

 private:
  bool first_ = true;
  float spacing_x_ = 0.0f;
};

// A horizontal row with its own item spacing (x between items, y of the row).
class Row {
 public:
  explicit Row(ImVec2 spacing);
  ~Row();
  Row(const Row&) = delete;
  Row& operator=(const Row&) = delete;
  // Call before each item of the row.
  void next();

 private:
  bool first_ = true;
};

// A turning arc that shows work in progress.
void spinner(float radius, Rgba8 colour);

// Text centred on a point, on one line.
void painter_text_centered(ImDrawList& dl, std::string_view text, float size, Rgba8 colour, ImVec2 centre);

// The drawn form of a text: without U+FE0F, right-to-left and joined text in the visual order
// and forms the toolkit draws from left to right (visual_text). Its characters beyond the atlas
// are noted (note_drawn_text), so that the atlas comes to hold them.
std::string drawable(std::string_view text);

// Installs the interface's theme into the toolkit's style.
void apply_theme(ImGuiStyle& style);

}  // namespace tavrin::ui
