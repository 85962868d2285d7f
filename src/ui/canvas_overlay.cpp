#include "ui/canvas_overlay.h"

#include <imgui.h>

#include <algorithm>

#include "interface/layout.h"
#include "interface/make_space_band.h"
#include "render/viewport.h"
#include "ui/comments.h"
#include "ui/context_menu.h"
#include "ui/fonts.h"
#include "ui/math_label.h"
#include "ui/presence_list.h"
#include "ui/page_scrollbar.h"
#include "ui/ruler.h"
#include "ui/style.h"

namespace tavrin::ui {
namespace {

// A window that only paints: no frame, no input, never in front on its own.
constexpr ImGuiWindowFlags kPaintOnlyFlags =
    ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoInputs | ImGuiWindowFlags_NoBackground |
    ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoBringToFrontOnFocus |
    ImGuiWindowFlags_NoNav;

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

// The band on a window of its own in the foreground layer that takes no input.
void make_space_overlay(const MakeSpaceBand& band) {
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(vp->Pos, ImGuiCond_Always);
  ImGui::SetNextWindowSize(vp->Size, ImGuiCond_Always);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::Begin("##make_space_band", nullptr, kPaintOnlyFlags);
  ImGui::PopStyleVar(2);
  ImDrawList& dl = *ImGui::GetWindowDrawList();
  dl.PushClipRectFullScreen();
  const float top = std::min(band.y_start, band.y_end);
  const float bottom = std::max(band.y_start, band.y_end);
  dl.AddRectFilled(ImVec2(band.x0, top), ImVec2(band.x1, bottom), im_colour(band.fill));
  for (const float y : {band.y_start, band.y_end}) {
    dl.AddLine(ImVec2(band.x0, y), ImVec2(band.x1, y), im_colour(band.line), 2.0f);
  }
  constexpr float kSize = 14.0f;
  ImFont* font = ui_font(kSize);
  const ImVec2 ts = font->CalcTextSizeA(kSize, FLT_MAX, 0.0f, band.label.c_str());
  dl.AddText(font, kSize, ImVec2(band.x1 - 8.0f - ts.x, bottom + 4.0f), im_colour(band.line), band.label.c_str());
  dl.PopClipRect();
  place_in_layer(Layer::Foreground);
  ImGui::End();
}

// The pages the comment markers stand on: in a continuous notebook the pages of the stack that
// reach into the screen (with a marker's size to spare) and the page of a comment being written,
// else the current page alone. Found by bisection: the work of a frame does not grow with the
// page count.
std::vector<CommentPage> comment_pages(const Document& doc, const std::optional<PageStack>& stack,
                                       const ViewTransform& view, const UiRect& screen,
                                       const std::optional<uint64_t>& pending_page) {
  std::vector<CommentPage> pages;
  if (!stack) {
    if (!doc.pages.empty()) pages.push_back(CommentPage{&doc.current_page(), Vec2{}});
    return pages;
  }
  const size_t n = std::min(doc.pages.size(), stack_count(*stack));
  constexpr float kMarkerReach = 64.0f;  // screen pixels
  const float top = screen_to_page(view, screen.min_x, screen.min_y - kMarkerReach).y;
  const float bottom = screen_to_page(view, screen.min_x, screen.max_y + kMarkerReach).y;
  // The first page whose bottom edge is not above the screen; the stack runs downwards.
  size_t lo = 0, hi = n;
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    if (stack_offset(*stack, mid).y + stack_size(*stack, mid).y < top) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  for (size_t i = lo; i < n && stack_offset(*stack, i).y <= bottom; ++i) {
    pages.push_back(CommentPage{&doc.pages[i], stack_offset(*stack, i)});
  }
  if (pending_page) {
    const bool listed = std::any_of(pages.begin(), pages.end(), [&](const CommentPage& c) { return c.page->id == *pending_page; });
    for (size_t i = 0; i < n && !listed; ++i) {
      if (doc.pages.id(i) != *pending_page) continue;
      pages.push_back(CommentPage{&doc.pages[i], stack_offset(*stack, i)});
      break;
    }
  }
  return pages;
}

}  // namespace

void draw_overlays(UiState& ui, ActionList& actions, const OverlayInputs& in) {
  const Document& doc = in.document;
  // The offer can be accepted only in a frame that drew it.
  if (in.math_assist) in.math_assist->shown = false;
  draw_canvas_overlay(in.selection);
  presence_list(ui, doc, actions);
  if (!ui.frame.view_transform) {
    ui.overlays.scrollbar_grab.reset();
    return;
  }
  std::optional<PageStack> stack;
  if (in.continuous) {
    stack = layout_pages(page_size_runs(doc), doc.current);
    page_separators_overlay(ui, in.paper_theme, *stack);
  }
  if (stack && doc.pages.size() >= 2) {
    page_scrollbar_overlay(ui, in.sidebar_side, in.paper_theme, actions, *stack, doc);
  } else {
    ui.overlays.scrollbar_grab.reset();
  }
  std::optional<uint64_t> pending_page;
  if (ui.overlays.pending_comment) pending_page = ui.overlays.pending_comment->page_id;
  const std::vector<CommentPage> pages = comment_pages(doc, stack, *ui.frame.view_transform, ui.frame.screen_rect, pending_page);
  comment_overlays(ui, actions, pages, in.now_secs);
  if (in.make_space && in.make_space->active && in.make_space->page < doc.pages.size()) {
    const float width = doc.pages[in.make_space->page].size[0];
    make_space_overlay(make_space_band(*in.make_space, width, *ui.frame.view_transform));
  }
  ruler_overlay(ui);
  if (ui.tools.text_edit && in.text_editor) in.text_editor(ui);
  if (in.math_assist) math_label_overlay(ui, *in.math_assist, doc);
  context_menu_overlay(ui, actions, doc);
}

void draw_canvas_overlay(std::span<const OverlayShape> shapes) {
  if (shapes.empty()) return;
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  // A fixed size, so the toolkit shows the window in its first frame instead of measuring it.
  ImGui::SetNextWindowPos(vp->Pos, ImGuiCond_Always);
  ImGui::SetNextWindowSize(vp->Size, ImGuiCond_Always);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::Begin("##canvas_overlay", nullptr, kPaintOnlyFlags);
  ImGui::PopStyleVar(2);
  ImDrawList& dl = *ImGui::GetWindowDrawList();
  dl.PushClipRectFullScreen();
  for (const OverlayShape& s : shapes) paint(dl, s);
  dl.PopClipRect();
  place_in_layer(Layer::Foreground);
  ImGui::End();
}

}  // namespace tavrin::ui
