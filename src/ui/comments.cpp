/*
 * Draws the comment markers of the given pages, the window of the open comment and the editor, all
 * from state kept in `ui.overlays`. Each frame, comment_overlays first walks the pages, drawing
 * markers and taking their clicks, and remembers the open comment and the editor's place. It then
 * draws the window and after it the editor, so an edit begun in the window reaches the editor in
 * the same frame. Comments are never changed here: buttons push actions, while opening, closing
 * and the typed text live in the overlay state.
 */
#include "ui/comments.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <string>

#include "i18n/i18n.h"
#include "interface/comments.h"
#include "interface/layout.h"
#include "ui/fonts.h"
#include "ui/style.h"
#include "ui/text_field.h"
#include "ui/widgets.h"

namespace tavrin::ui {
namespace {

constexpr float kMarkerFont = 15.0f;
constexpr float kWindowWidth = 280.0f;
constexpr Rgba8 kDoneGlyph = premul8(160, 160, 160, 160);
constexpr Rgba8 kAgeGrey = rgb8(150, 150, 150);

// The comment a marker click left open, with where its marker stands.
struct HeldComment {
  // A copy, so the window's body does not depend on the page's comment list after the marker loop.
  Comment comment;
  uint64_t page_id = 0;
  UiRect marker;
};

// A speech bubble whose square bottom-left corner sits on the comment's point; true on a click.
bool marker(const Comment& c, uint64_t page_id, ImVec2 at, UiRect& rect) {
  // Both ids go into the name, since the comment id alone would not tell two pages apart if it
  // occurred on both: comment 7 on page 3 becomes "##comment_3_7".
  const std::string id = "##comment_" + std::to_string(page_id) + "_" + std::to_string(c.id);
  AreaSpec spec;
  spec.id = id.c_str();
  spec.pos = at;
  spec.pivot = ImVec2(0.0f, 1.0f);
  spec.layer = Layer::Middle;
  spec.frame.fill = premul8(0, 0, 0, 0);
  begin_area(spec);
  const std::string glyph = drawable(c.done ? "✔" : "💬");
  ImFont* font = ui_font(kMarkerFont);
  const ImVec2 ts = font->CalcTextSizeA(kMarkerFont, FLT_MAX, 0.0f, glyph.c_str());
  const ImVec2 size(ts.x + 12.0f, ts.y + 8.0f);
  // The invisible button takes the click and reserves the space; the bubble is then painted over
  // exactly its rectangle, so what is seen is what can be hit.
  const bool clicked = ImGui::InvisibleButton("##marker", size);
  const ImVec2 min = ImGui::GetItemRectMin();
  const ImVec2 max = ImGui::GetItemRectMax();
  const Rgba8 base = badge_colour(c.author);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(min, max, im_colour(premultiplied_at(base.r, base.g, base.b, c.done ? 90 : 235)), 10.0f,
                    ImDrawFlags_RoundCornersTopLeft | ImDrawFlags_RoundCornersTopRight |
                        ImDrawFlags_RoundCornersBottomRight);
  painter_text_centered(*dl, glyph, kMarkerFont, c.done ? kDoneGlyph : kWhite,
                        ImVec2((min.x + max.x) / 2.0f, (min.y + max.y) / 2.0f));
  // Handed back so that the caller can place the comment's window beside the marker and count the
  // marker as part of it.
  rect = UiRect{min.x, min.y, max.x, max.y};
  (void)end_area();
  return clicked;
}

// A press of any pointer button at a known position outside the rectangle.
bool pressed_outside(const UiRect& r) {
  const ImGuiIO& io = ImGui::GetIO();
  // Without a valid pointer the toolkit reports a position far outside every rectangle, which
  // would otherwise count as a press outside.
  if (!ImGui::IsMousePosValid()) return false;
  bool pressed = false;
  // MouseClicked is set only in the frame a button goes down, so holding or releasing it does not
  // count.
  for (int b = 0; b < ImGuiMouseButton_COUNT; ++b) pressed = pressed || io.MouseClicked[b];
  return pressed && !r.contains(io.MousePos.x, io.MousePos.y);
}

// The smallest rectangle around both, including any gap between them: a marker from x 10 to 40 and
// a window from 46 to 340 give 10 to 340, so a press in the gap from 40 to 46 is still inside.
UiRect bounding(const UiRect& a, const UiRect& b) {
  return UiRect{std::min(a.min_x, b.min_x), std::min(a.min_y, b.min_y), std::max(a.max_x, b.max_x),
                std::max(a.max_y, b.max_y)};
}

// The field takes the keyboard as the editor opens, for a new comment and for a change alike:
// keys typed into it must not reach the shortcuts. A new comment keeps asking while it is empty.
void comment_field(std::string& text, float width) {
  const std::string hint(tr("z. B. Hier fehlt ein Schritt"));
  TextFieldOptions field;
  field.hint = hint;
  field.width = width;
  field.margin = ImGui::GetStyle().FramePadding;
  field.lines = 3.0f;
  field.focus_on_appear = true;
  field.focus_while_empty = true;
  (void)text_field("##comment_text", text, field);
}

}  // namespace

void comment_popup(const Comment& comment, uint64_t page_id, std::optional<uint64_t> now_secs, UiState& ui,
                   ActionList& actions) {
  TouchSpacing spacing;
  // An empty item of full width keeps the window from shrinking around a short comment.
  ImGui::Dummy(ImVec2(kWindowWidth, 0.0f));
  {
    // The inner scope ends this row before the text, which then starts below it; the buttons get a
    // row of their own.
    Row row(ImGui::GetStyle().ItemSpacing);
    row.next();
    label(comment.author, 14.0f, badge_colour(comment.author));
    row.next();
    label(comment_age_text(now_secs, comment.created), 11.0f, kAgeGrey);
  }
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + kWindowWidth);
  label(comment.text, 14.0f, kWhite);
  ImGui::PopTextWrapPos();
  space(4.0f);
  Row row(ImGui::GetStyle().ItemSpacing);
  row.next();
  if (button(comment.done ? tr("↺ Wieder offen") : tr("✔ Erledigt")).clicked) {
    push_action(actions, action::SetCommentDone{page_id, comment.id, !comment.done});
    // Only the open state is cleared. The comment passed in stays valid for the rest of the body,
    // so the remaining buttons are still drawn in this frame.
    ui.overlays.open_comment.reset();
  }
  row.next();
  // The click is stored first so that the hover text directly follows its button; the state
  // changes after that.
  const bool edit = button("✏").clicked;
  hover_text(tr("Bearbeiten"));
  if (edit) {
    // Takes over the comment's text and point, so the editor starts with the present wording and
    // is anchored at the marker. Anything pending before is replaced.
    ui.overlays.pending_comment = PendingComment{true, comment.id, comment.text, page_id, Vec2{comment.x, comment.y}};
    ui.overlays.open_comment.reset();
  }
  row.next();
  const bool remove = button("🗑").clicked;
  hover_text(tr("Kommentar löschen"));
  if (remove) {
    push_action(actions, action::DeleteComment{page_id, comment.id});
    ui.overlays.open_comment.reset();
  }
}

bool comment_editor(PendingComment& pending, ActionList& actions) {
  TouchSpacing spacing;
  label(tr("💬 Kommentar"), 16.0f, kWhite);
  comment_field(pending.text, kWindowWidth);
  // No value means there is nothing to save. That disables the button, and the check beside the
  // click guards the dereferences below.
  const std::optional<std::string> text = comment_text_to_save(pending.text);
  bool close = false;
  Row row(ImGui::GetStyle().ItemSpacing);
  row.next();
  ButtonStyle save;
  save.enabled = text.has_value();
  if (button(tr("✔ Speichern"), ImVec2(0, 0), save).clicked && text) {
    // An edit is addressed by the comment's id and sends no position; a new comment has no id yet
    // and sends its point on the page.
    if (pending.is_edit) {
      push_action(actions, action::EditComment{*text, pending.page_id, pending.comment_id});
    } else {
      push_action(actions, action::AddComment{*text, pending.page_id, pending.page_point});
    }
    close = true;
  }
  row.next();
  if (button(tr("Abbrechen")).clicked) close = true;
  return close;
}

void comment_overlays(UiState& ui, ActionList& actions, std::span<const CommentPage> pages,
                      std::optional<uint64_t> now_secs) {
  // Dereferenced unchecked: the caller must have made sure there is a view transform, as
  // draw_overlays does by returning early.
  const ViewTransform& view = *ui.frame.view_transform;
  std::optional<ImVec2> editor_anchor;
  std::optional<HeldComment> held;
  for (const CommentPage& shown : pages) {
    const Page& page = *shown.page;
    if (ui.overlays.pending_comment && ui.overlays.pending_comment->page_id == page.id) {
      const Vec2 p = ui.overlays.pending_comment->page_point;
      // The page's offset is added before the view is applied. A point (100, 50) on a page at
      // offset (0, 1200) is transformed as (100, 1250).
      const Vec2 s = page_to_screen(view, Vec2{p.x + shown.offset.x, p.y + shown.offset.y});
      editor_anchor = ImVec2(s.x, s.y);
    }
    for (const Comment& c : page.comments) {
      const Vec2 s = page_to_screen(view, Vec2{c.x + shown.offset.x, c.y + shown.offset.y});
      // A skipped marker can never become `held`, so scrolling the open comment's marker off the
      // screen also closes its window.
      if (!comment_marker_on_screen(ui.frame.screen_rect, s.x, s.y)) continue;
      UiRect rect;
      // The click is handled before the test for the open comment, so a comment it opens gets its
      // window in this same frame.
      if (marker(c, page.id, ImVec2(s.x, s.y), rect)) click_comment_marker(ui.overlays.open_comment, page.id, c.id);
      if (ui.overlays.open_comment && ui.overlays.open_comment->page_id == page.id && ui.overlays.open_comment->comment_id == c.id) {
        held = HeldComment{c, page.id, rect};
      }
    }
  }
  // A comment that is not on screen has no window.
  if (!held) ui.overlays.open_comment.reset();

  if (held) {
    AreaSpec spec;
    spec.id = "##comment_window";
    spec.pos = ImVec2(held->marker.max_x + 6.0f, held->marker.min_y);
    spec.frame = panel_frame();
    begin_area(spec);
    comment_popup(held->comment, held->page_id, now_secs, ui, actions);
    const std::optional<UiRect> drawn = end_area();
    // The marker counts as inside: a press on it is left to the marker's own click handling
    // instead of closing the window here.
    const UiRect around = drawn ? bounding(held->marker, *drawn) : held->marker;
    // While the window is still being measured its rectangle is unknown; a press then waits.
    if ((drawn && pressed_outside(around)) || ImGui::IsKeyPressed(ImGuiKey_Escape)) ui.overlays.open_comment.reset();
  }

  if (ui.overlays.pending_comment) {
    const UiRect& r = ui.frame.screen_rect;
    // Falls back to the middle of the screen when the comment's page is not among the pages given.
    const ImVec2 at = editor_anchor.value_or(ImVec2((r.min_x + r.max_x) / 2.0f, (r.min_y + r.max_y) / 2.0f));
    AreaSpec spec;
    spec.id = "##comment_editor";
    spec.pos = ImVec2(at.x + 8.0f, at.y + 8.0f);
    spec.frame = panel_frame();
    begin_area(spec);
    // The editor works on a copy. The typed text is written back below only while the editor stays
    // open; closing it drops the copy, and a save has by then pushed its action.
    PendingComment edited = *ui.overlays.pending_comment;
    const bool close = comment_editor(edited, actions);
    (void)end_area();
    if (close || ImGui::IsKeyPressed(ImGuiKey_Escape)) {
      ui.overlays.pending_comment.reset();
    } else if (ui.overlays.pending_comment) {
      ui.overlays.pending_comment->text = std::move(edited.text);
    }
  }
}

}  // namespace tavrin::ui
