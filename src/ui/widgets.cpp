/*
 * Builds the shared widgets on top of immediate-mode ImGui. Text is run through drawable() before
 * it is measured or painted, so sizes belong to the string that appears. Interactive widgets
 * submit one item and then read it back with item_response(); hover_text() also looks at the last
 * submitted item, so both must follow their item before another is added. Fonts, colours and style
 * values are pushed and popped in pairs within a function, or for the length of a Row or WrapRow
 * object.
 */
#include "ui/widgets.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "i18n/i18n.h"
#include "ui/fonts.h"
#include "ui/style.h"
#include "ui/symbols.h"
#include "interface/text_forms.h"
#include "text/text_layout.h"

namespace tavrin::ui {
namespace {

ImVec2 max2(ImVec2 a, ImVec2 b) { return ImVec2(std::max(a.x, b.x), std::max(a.y, b.y)); }

// Also the theme's header colour in apply_theme, so selected buttons and headers look alike.
constexpr Rgba8 kSelectedFill = premul8(41, 72, 131, 230);
constexpr Rgba8 kSelectedOutline = premul8(82, 123, 190, 190);

}  // namespace

// The steps are ordered: the text is stripped, then converted for display, and the finished string
// is what gets noted. Callers measure and paint the returned string, not their argument, since the
// two can differ.
std::string drawable(std::string_view text) {
  std::string shown = visual_text(strip_emoji_presentation(text));
  note_drawn_text(shown);
  return shown;
}

// Describes the item submitted last. Hover is reported for disabled items too, so they can still
// show a hover text, and a middle click follows from hover alone. `clicked` is the caller's word,
// which is how button() keeps a disabled button from reporting one.
Response item_response(bool clicked) {
  Response r;
  r.clicked = clicked;
  r.hovered = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled);
  r.held = ImGui::IsItemActive();
  r.middle_clicked = r.hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Middle);
  r.min = ImGui::GetItemRectMin();
  r.max = ImGui::GetItemRectMax();
  return r;
}

// Belongs to the last submitted item. ForTooltip applies the tooltip rules of the style, whose
// default delay is the HoverDelayShort set in apply_theme.
void hover_text(std::string_view text) {
  if (text.empty()) return;
  if (ImGui::IsItemHovered(ImGuiHoveredFlags_ForTooltip)) {
    const std::string t = drawable(text);
    ImGui::PushFont(ui_font(13.0f));
    ImGui::BeginTooltip();
    // Wraps at 28 font heights, 364 pixels for a 13 pixel font. The wrap position belongs to the
    // tooltip window, so it is popped before EndTooltip().
    ImGui::PushTextWrapPos(ImGui::GetFontSize() * 28.0f);
    ImGui::TextUnformatted(t.data(), t.data() + t.size());
    ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
    ImGui::PopFont();
  }
}

namespace {

void label_in(ImFont* font, std::string_view text, Rgba8 colour) {
  const std::string t = drawable(text);
  ImGui::PushFont(font);
  ImGui::PushStyleColor(ImGuiCol_Text, im_colour(colour));
  // Unformatted output with an explicit end: a percent sign in the text is printed as it is.
  ImGui::TextUnformatted(t.data(), t.data() + t.size());
  ImGui::PopStyleColor();
  ImGui::PopFont();
}

// The font a button's text is drawn in: its size, or for a button of exact width a smaller
// built size at which the text fits between the frame's paddings.
ImFont* button_font(const ButtonStyle& style, std::string_view text, float width) {
  // Holds the function and not a font, because the search below asks for the same face in several
  // sizes.
  ImFont* (*const face)(float) = style.strong ? ui_bold_font : ui_font;
  ImFont* font = face(style.font_size);
  // Only a button of exact size has to shrink its text; the others grow around it. A width of zero
  // gives nothing to fit into.
  if (!style.exact_size || font == nullptr || width <= 0.0f) return font;
  const float room = width - 2.0f * ImGui::GetStyle().FramePadding.x;
  const auto fits = [&](ImFont* f) {
    return f->CalcTextSizeA(f->FontSize, FLT_MAX, 0.0f, text.data(), text.data() + text.size()).x <= room;
  };
  if (fits(font)) return font;
  // Walks the sizes from the back and takes the first that fits, which is the largest one only as
  // long as kUiSansSizes is in ascending order. With sizes 11, 13 and 16 and a wish for 16, it
  // tries 13 and then 11.
  for (auto it = kUiSansSizes.rbegin(); it != kUiSansSizes.rend(); ++it) {
    if (*it >= style.font_size) continue;
    ImFont* smaller = face(*it);
    if (smaller != nullptr && fits(smaller)) return smaller;
  }
  // Nothing fits: the smallest size is used, and the centred text runs over the button's edges.
  return face(kUiSansSizes.front());
}

}  // namespace

void label(std::string_view text, float size, Rgba8 colour) { label_in(ui_font(size), text, colour); }
void strong_label(std::string_view text, float size, Rgba8 colour) { label_in(ui_bold_font(size), text, colour); }

// Returns true when the text was wider than `width` and had to be cut, so the caller can offer the
// full text elsewhere. The space taken is `width` in both cases.
bool ellipsis_label(std::string_view text, float size, Rgba8 colour, float width) {
  const std::string t = drawable(text);
  ImGui::PushFont(ui_font(size));
  // Read before Dummy() moves the cursor. Dummy() is the layout item, and the text is then painted
  // over its place, so a following hover_text() refers to that area.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float height = ImGui::GetTextLineHeight();
  const bool cut = ImGui::CalcTextSize(t.data(), t.data() + t.size()).x > width;
  ImGui::Dummy(ImVec2(width, height));
  ImGui::PushStyleColor(ImGuiCol_Text, im_colour(colour));
  ImGui::RenderTextEllipsis(ImGui::GetWindowDrawList(), at, ImVec2(at.x + width, at.y + height), at.x + width,
                            at.x + width, t.data(), t.data() + t.size(), nullptr);
  ImGui::PopStyleColor();
  ImGui::PopFont();
  return cut;
}

void wrapped_label(std::string_view text, float width, Rgba8 colour) {
  const std::string t = drawable(text);
  ImGui::PushStyleColor(ImGuiCol_Text, im_colour(colour));
  // ImGui takes the wrap position in window coordinates, not as a width: with the cursor at 12 and
  // a width of 300 the text wraps at 312.
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
  ImGui::TextUnformatted(t.data(), t.data() + t.size());
  ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
}

// Submits an ImGui button without a visible label and paints the text over it. The font is pushed
// first, as the text size, the wanted size and the painting all depend on it.
Response button(std::string_view text, ImVec2 size, const ButtonStyle& style) {
  const std::string t = drawable(text);
  ImGui::PushFont(button_font(style, t, size.x));
  const ImVec2 pad = ImGui::GetStyle().FramePadding;
  const ImVec2 text_size = ImGui::CalcTextSize(t.data(), t.data() + t.size(), false);
  // An exact size is taken as given. Otherwise the largest value wins on each axis: a 50 by 16
  // text with padding 8 by 4 needs 66 by 24, and a larger requested size or touch minimum replaces
  // either number.
  const ImVec2 want = style.exact_size ? size
                                       : max2(max2(size, min_interact_size()),
                                              ImVec2(text_size.x + 2 * pad.x, text_size.y + 2 * pad.y));
  // Counts the pushed colours, so that one pop at the end undoes whichever branches ran.
  int colours = 0;
  // A frameless button ignores `fill`: it is transparent at rest and shows a faint wash on hover
  // and press.
  if (!style.frame) {
    ImGui::PushStyleColor(ImGuiCol_Button, IM_COL32(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, im_colour(premul8(18, 18, 18, 18)));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, im_colour(premul8(30, 30, 30, 30)));
    colours += 3;
  } else if (style.fill) {
    ImGui::PushStyleColor(ImGuiCol_Button, im_colour(*style.fill));
    colours += 1;
  }
  if (style.text_colour) {
    ImGui::PushStyleColor(ImGuiCol_Text, im_colour(*style.text_colour));
    ++colours;
  }
  // A negative rounding means the rounding of the current style; the pop below tests the same
  // condition.
  if (style.rounding >= 0.0f) ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, style.rounding);
  if (!style.enabled) ImGui::BeginDisabled();
  // The identity comes from the position (equal labels stay apart) and the label is painted
  // by us: the toolkit would read "##" in a label such as "###" as an identity marker.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  // A position of 10, 20 gives 70 + 2620 = 2690. A button that moves between press and release
  // counts as another one, and the press does not become a click.
  ImGui::PushID(static_cast<int>(at.x * 7 + at.y * 131));
  const bool clicked = ImGui::Button("##button", want);
  ImGui::PopID();
  const ImVec2 min = ImGui::GetItemRectMin();
  const ImVec2 max = ImGui::GetItemRectMax();
  // Centred, then rounded to whole pixels so the glyphs stay sharp: edges 10 and 110 with a text
  // 51 wide give 34.5, drawn at 35.
  const ImVec2 text_pos(std::round((min.x + max.x - text_size.x) / 2.0f), std::round((min.y + max.y - text_size.y) / 2.0f));
  // Must stay before EndDisabled(): the colour is fetched with the style's current alpha, which is
  // what dims the label of a disabled button.
  ImGui::GetWindowDrawList()->AddText(text_pos, ImGui::GetColorU32(ImGuiCol_Text), t.data(), t.data() + t.size());
  if (!style.enabled) ImGui::EndDisabled();
  if (style.rounding >= 0.0f) ImGui::PopStyleVar();
  ImGui::PopStyleColor(colours);
  ImGui::PopFont();
  // Painting and popping add no item, so the button is still the last one here.
  return item_response(clicked && style.enabled);
}

// A selected button changes only the resting fill and the text colour; hover and press keep the
// theme's fills. The outline is painted after button() returns, so it lies on top and can use the
// final rectangle.
Response selectable_button(std::string_view text, bool selected, ImVec2 size, float font_size, bool enabled,
                           bool exact_size) {
  ButtonStyle style;
  style.font_size = font_size;
  style.enabled = enabled;
  style.exact_size = exact_size;
  if (selected) {
    style.fill = kSelectedFill;
    style.text_colour = kWhite;
  }
  Response r = button(text, size, style);
  if (selected) {
    ImGui::GetWindowDrawList()->AddRect(r.min, r.max, im_colour(kSelectedOutline), ImGui::GetStyle().FrameRounding);
  }
  return r;
}

bool close_button() {
  ButtonStyle style;
  style.font_size = 16.0f;
  style.frame = false;
  style.exact_size = true;
  // Without padding, button_font() has the full 36 pixels for the symbol. The exact size keeps the
  // square at 36, which header_row counts on.
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(0, 0));
  const Response r = button(sym::kClose, ImVec2(36, 36), style);
  ImGui::PopStyleVar();
  hover_text(tr("Schließen (Esc)"));
  return r.clicked;
}

// The requested size of zero leaves the size to the text and its padding, but without exact_size
// it still grows to the touch minimum.
Response small_close_button() {
  ButtonStyle style;
  style.font_size = 12.0f;
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(4, 2));
  const Response r = button(sym::kClose, ImVec2(0, 0), style);
  ImGui::PopStyleVar();
  return r;
}

// Places the title and the close button by hand in a row 36 pixels high, then puts the cursor
// below it, whatever the two items did to the layout. Returns true when the close button was
// clicked.
bool header_row(std::string_view title, float size, bool strong) {
  const float row_height = 36.0f;
  const ImVec2 start = ImGui::GetCursorPos();
  const float right = ImGui::GetContentRegionMax().x;
  ImGui::PushFont(strong ? ui_bold_font(size) : ui_font(size));
  const float text_h = ImGui::GetTextLineHeight();
  ImGui::PopFont();
  ImGui::SetCursorPos(ImVec2(start.x, start.y + (row_height - text_h) / 2.0f));
  if (strong) strong_label(title, size, kWhite);
  else label(title, size, kWhite);
  // Right-aligned, but never left of the row's start when the region is narrower than the button.
  ImGui::SetCursorPos(ImVec2(std::max(right - 36.0f, start.x), start.y));
  const bool clicked = close_button();
  ImGui::SetCursorPos(ImVec2(start.x, start.y + row_height + ImGui::GetStyle().ItemSpacing.y));
  // The cursor was moved by hand; an empty item makes the window count the new position as
  // content.
  ImGui::Dummy(ImVec2(0, 0));
  return clicked;
}

bool panel_header(std::string_view title) {
  const bool clicked = header_row(title, 16.0f, true);
  space(4.0f);
  ImGui::Separator();
  space(6.0f);
  return clicked;
}

// Takes the German source text and translates it here, so callers must not pass it through tr()
// first.
void section_heading(std::string_view german) { label(tr(german), 10.5f, rgb8(160, 160, 160)); }

// Adds `amount` to the gap that is there anyway. The empty item advances by the item spacing, so
// that is taken off first: at 100 with spacing 8 and amount 4 the cursor goes to 96 and ends at
// 104.
void space(float amount) {
  ImGui::SetCursorPosY(ImGui::GetCursorPosY() + amount - ImGui::GetStyle().ItemSpacing.y);
  ImGui::Dummy(ImVec2(0, 0));
}

WrapRow::WrapRow(ImVec2 spacing) : spacing_x_(spacing.x) {
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, spacing);
}

WrapRow::~WrapRow() { ImGui::PopStyleVar(); }

// Call before each item with that item's width. It compares against the last submitted item, so
// nothing else may be submitted between two items of the row.
void WrapRow::next(float width) {
  if (first_) {
    first_ = false;
    return;
  }
  // Item rectangles are in screen coordinates and the content region is in window coordinates,
  // hence the window position is added.
  const float right = ImGui::GetWindowPos().x + ImGui::GetContentRegionMax().x;
  const float x = ImGui::GetItemRectMax().x + spacing_x_;
  // With the last item ending at 200 and spacing 8, an item 50 wide ends at 258 and stays if the
  // edge is at 258; one 60 wide starts a new line. The half pixel absorbs rounding.
  if (x + width <= right + 0.5f) ImGui::SameLine(0.0f, spacing_x_);
}

// Unlike WrapRow this never wraps. The spacing stays pushed until the object dies, so its scope
// should end with the row.
Row::Row(ImVec2 spacing) { ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, spacing); }
Row::~Row() { ImGui::PopStyleVar(); }
void Row::next() {
  if (!first_) ImGui::SameLine();
  first_ = false;
}

Response colour_swatch(const Rgba& colour, bool selected, std::string_view tooltip, float size) {
  // The identity is fixed, so several swatches in one window need a different ImGui ID pushed
  // around each.
  const bool clicked = ImGui::InvisibleButton("swatch", ImVec2(size, size));
  const Response r = item_response(clicked);
  // Painting is skipped for a swatch scrolled out of view; the response is filled either way.
  if (ImGui::IsItemVisible()) {
    ImDrawList& dl = *ImGui::GetWindowDrawList();
    const ImVec2 c((r.min.x + r.max.x) / 2.0f, (r.min.y + r.max.y) / 2.0f);
    const float rad = size / 2.0f - 4.0f;
    dl.AddCircleFilled(c, rad, im_colour(swatch_display_colour(colour)), 32);
    if (r.hovered) {
      dl.AddCircle(c, rad, im_colour(premul8(200, 200, 200, 200)), 32, 1.5f);
    } else {
      dl.AddCircle(c, rad, im_colour(premul8(110, 110, 110, 110)), 32, 1.0f);
    }
    // For a size of 24 the disc has radius 8 and this ring covers 10 to 12, so it leaves a gap
    // around the disc and ends at the item's edge.
    if (selected) dl.AddCircle(c, size / 2.0f - 1.0f, im_colour(kWhite), 32, 2.0f);
  }
  hover_text(tooltip);
  return r;
}

void spinner(float radius, Rgba8 colour) {
  const ImVec2 p = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(radius * 2, radius * 2));
  const ImVec2 c(p.x + radius, p.y + radius);
  const float t = static_cast<float>(ImGui::GetTime());
  const float start = t * 6.0f;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->PathArcTo(c, radius - 1.5f, start, start + 4.2f, 24);
  dl->PathStroke(im_colour(colour), ImDrawFlags_None, 2.5f);
}

// Paints straight into the given draw list and submits no item, so it takes no layout space and
// cannot be followed by hover_text().
void painter_text_centered(ImDrawList& dl, std::string_view text, float size, Rgba8 colour, ImVec2 centre) {
  const std::string t = drawable(text);
  ImFont* font = ui_font(size);
  // With a null font the draw list falls back to the current one, so its size is used for
  // measuring and painting alike.
  const float px = font != nullptr ? size : ImGui::GetFontSize();
  const ImVec2 ts = font != nullptr ? font->CalcTextSizeA(px, FLT_MAX, 0.0f, t.data(), t.data() + t.size())
                                    : ImGui::CalcTextSize(t.data(), t.data() + t.size());
  dl.AddText(font, px, ImVec2(std::round(centre.x - ts.x / 2.0f), std::round(centre.y - ts.y / 2.0f)),
             im_colour(colour), t.data(), t.data() + t.size());
}

void apply_theme(ImGuiStyle& style) {
  // Has to come first, as it sets every colour; the lines below replace some of them and the rest
  // keep ImGui's dark values.
  ImGui::StyleColorsDark(&style);
  style.FrameRounding = 6.0f;
  style.GrabRounding = 6.0f;
  style.WindowRounding = 12.0f;
  style.PopupRounding = 8.0f;
  style.ChildRounding = 6.0f;
  style.ScrollbarRounding = 6.0f;
  style.ScrollbarSize = 10.0f;
  style.GrabMinSize = 14.0f;
  style.HoverDelayShort = 0.35f;
  ImVec4* c = style.Colors;
  c[ImGuiCol_Text] = im_colour_vec(rgb8(230, 230, 230));
  c[ImGuiCol_TextDisabled] = im_colour_vec(rgb8(120, 120, 120));
  c[ImGuiCol_PopupBg] = im_colour_vec(rgb8(36, 36, 40));
  c[ImGuiCol_Border] = im_colour_vec(premul8(40, 40, 40, 40));
  c[ImGuiCol_FrameBg] = im_colour_vec(rgb8(20, 20, 23));
  c[ImGuiCol_FrameBgHovered] = im_colour_vec(rgb8(36, 36, 42));
  c[ImGuiCol_FrameBgActive] = im_colour_vec(rgb8(44, 44, 52));
  c[ImGuiCol_Button] = im_colour_vec(rgb8(52, 52, 58));
  c[ImGuiCol_ButtonHovered] = im_colour_vec(rgb8(66, 66, 74));
  c[ImGuiCol_ButtonActive] = im_colour_vec(rgb8(80, 80, 90));
  c[ImGuiCol_SliderGrab] = im_colour_vec(rgb8(94, 137, 200));
  c[ImGuiCol_SliderGrabActive] = im_colour_vec(rgb8(120, 160, 220));
  c[ImGuiCol_Separator] = im_colour_vec(rgb8(60, 60, 66));
  c[ImGuiCol_Header] = im_colour_vec(kSelectedFill);
  c[ImGuiCol_HeaderHovered] = im_colour_vec(rgb8(50, 85, 150));
  c[ImGuiCol_CheckMark] = im_colour_vec(rgb8(255, 255, 255));
}

}  // namespace tavrin::ui
