#include "ui/frame.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

#include "ui/style.h"
#include "ui/tab_strip.h"
#include "ui/tool_panels.h"
#include "interface/layout.h"

namespace tavrin::ui {
namespace {

// Needs `toolbar_rect` already set for this frame, as it is dereferenced unchecked. The pivot
// tells which corner `pos` names: with `right_edge` set, `p.x` is the panel's right edge, so the
// panel grows leftwards without its width being known.
AreaSpec panel_area(const char* id, const FrameGeometry& frame, SidebarSide side, const UiRect& anchor, bool grows_up) {
  const PanelPlacement p = panel_placement(*frame.toolbar_rect, anchor, side == SidebarSide::Right, grows_up);
  AreaSpec spec;
  spec.id = id;
  spec.frame = panel_frame();
  spec.pos = ImVec2(p.x, p.y);
  spec.pivot = ImVec2(p.right_edge ? 1.0f : 0.0f, p.bottom_edge ? 1.0f : 0.0f);
  return spec;
}

// Places the tool bar column at the sidebar's edge and returns its rectangle. `anchors` is emptied
// first and refilled by tool_bar_column, so a button not drawn this frame leaves no anchor from an
// earlier one.
UiRect toolbar_area(UiState& ui, UiSettings& settings, const FrameInputs& in, ActionList& actions, ToolbarAnchors& anchors) {
  const UiRect& screen = ui.frame.screen_rect;
  const ToolbarLayout l = toolbar_layout(screen, in.page_form.continuous_layout, in.document.pages.size());
  AreaSpec spec;
  spec.id = "##toolbar";
  spec.frame = toolbar_frame();
  const bool right = settings.sidebar_side == SidebarSide::Right;
  if (right) {
    spec.pos = ImVec2(screen.max_x - l.edge_offset, screen.min_y + kToolbarMargin);
    spec.pivot = ImVec2(1.0f, 0.0f);
  } else {
    spec.pos = ImVec2(screen.min_x + l.edge_offset, screen.min_y + kToolbarMargin);
    spec.pivot = ImVec2(0.0f, 0.0f);
  }
  spec.min_size = ImVec2(l.width, l.height);
  spec.max_size = ImVec2(FLT_MAX, l.height);
  anchors = ToolbarAnchors{};
  begin_area(spec);
  tool_bar_column(l.available_height, l.button_size, ui, settings, actions, anchors, in);
  const std::optional<UiRect> drawn = end_area();
  if (drawn) return *drawn;
  // While the toolkit measures the new area it is where it will be, at its default size.
  const float left = right ? spec.pos.x - l.width : spec.pos.x;
  // On the right side `pos.x` is the right edge, so the width is taken off: with the edge at 990
  // and a width of 60 the rectangle runs from 930 to 990.
  return UiRect{left, spec.pos.y, left + l.width, spec.pos.y + l.height};
}

// Builds one record per open tab, in the order of `open_tabs`. The active notebook takes its title
// from the view state; the others are looked up in the library list, and one that is not listed
// there shows its directory name.
std::vector<TabRecord> tab_records(const UiState& ui, const std::vector<std::string>& open_tabs) {
  std::vector<TabRecord> tabs;
  for (const std::string& dir : open_tabs) {
    TabRecord t;
    t.dir_name = dir;
    if (dir == ui.library_view.active_notebook) {
      t.title = ui.library_view.active_title;
      t.active = true;
    } else {
      const auto it = std::find_if(ui.library_view.library_entries.begin(), ui.library_view.library_entries.end(),
                                   [&](const LibraryEntry& e) { return e.name == dir; });
      t.title = it != ui.library_view.library_entries.end() ? it->title : dir;
    }
    tabs.push_back(std::move(t));
  }
  return tabs;
}

}  // namespace

ActionList draw_ui(UiState& ui, UiSettings& settings, const FrameInputs& in, const FrameBodies& bodies) {
  ActionList actions = take_pending_actions(ui.pending_actions);
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  ui.frame.screen_rect = UiRect{vp->WorkPos.x, vp->WorkPos.y, vp->WorkPos.x + vp->WorkSize.x, vp->WorkPos.y + vp->WorkSize.y};

  // Overlays run before this pass rewrites the tool bar, tab strip and panel rectangles, so they
  // do not yet see this frame's values.
  if (bodies.overlays) bodies.overlays(ui, actions, in);

  ToolbarAnchors anchors;
  ui.frame.toolbar_rect = toolbar_area(ui, settings, in, actions, anchors);

  // Reset first, so that with fewer than two open tabs no strip rectangle remains.
  ui.frame.tab_strip_rect.reset();
  if (settings.open_tabs.size() >= 2) {
    const TabStripPlacement p =
        tab_strip_placement(*ui.frame.toolbar_rect, ui.frame.screen_rect, settings.sidebar_side == SidebarSide::Right);
    AreaSpec spec;
    spec.id = "##tab_strip";
    spec.frame = tab_strip_frame();
    spec.pos = ImVec2(p.left, p.top);
    spec.pivot = ImVec2(0.0f, 0.0f);
    bool manage = false;
    const std::vector<TabRecord> tabs = tab_records(ui, settings.open_tabs);
    begin_area(spec);
    tab_strip(p.width, tabs, actions, manage, in.now);
    const std::optional<UiRect> drawn = end_area();
    // An unmeasured strip gets a rectangle of its full width but no height.
    ui.frame.tab_strip_rect = drawn ? *drawn : UiRect{p.left, p.top, p.left + p.width, p.top};
    if (manage) {
      ui.windows.library_open = true;
      push_action(actions, action::RefreshLibrary{});
    }
  }

  std::optional<UiRect> last_panel;
  bool panel_drawn = false;
  // Draws one panel beside its anchor. Each call overwrites `last_panel`, so `panel_rect` ends up
  // describing the panel hosted last.
  auto host = [&](const char* id, const UiRect& anchor, bool grows_up, ImVec2 min_size, ImVec2 max_size,
                  const std::function<void()>& body) {
    AreaSpec spec = panel_area(id, ui.frame, settings.sidebar_side, anchor, grows_up);
    spec.min_size = min_size;
    spec.max_size = max_size;
    begin_area(spec);
    body();
    last_panel = end_area();
    if (!last_panel) {
      // Not measured yet: the anchor's corner stands for it, so a press there keeps it open.
      last_panel = UiRect{spec.pos.x, spec.pos.y, spec.pos.x, spec.pos.y};
    }
    panel_drawn = true;
  };

  // At most one tool panel.
  const ToolPanelChoice choice = choose_tool_panel(ui, anchors);
  if (choice.clear_text_colours) ui.panels.text_colours_open = false;
  // The margin is added on both sides so that the content keeps kToolPanelWidth; equal minimum and
  // maximum widths then fix the panel while its height stays free.
  const float pw = kToolPanelWidth + 2.0f * panel_frame().margin.x;
  const ImVec2 pmin(pw, 0.0f);
  const ImVec2 pmax(pw, FLT_MAX);
  // The anchors are dereferenced here, so choose_tool_panel must pick a panel only when its
  // button's anchor is set.
  switch (choice.panel) {
    case ToolPanel::Pen: host("##pen_panel", *anchors.pen, false, pmin, pmax, [&] { pen_settings_panel(ui, settings, actions); }); break;
    case ToolPanel::Eraser: host("##eraser_panel", *anchors.eraser, false, pmin, pmax, [&] { eraser_panel(ui, settings); }); break;
    case ToolPanel::Highlighter:
      host("##highlighter_panel", *anchors.highlighter, false, pmin, pmax, [&] { highlighter_panel(ui, settings, actions); });
      break;
    case ToolPanel::TextColours:
      host("##text_colour_panel", *anchors.text_colour, false, pmin, pmax, [&] { text_color_panel(ui, settings, actions); });
      break;
    case ToolPanel::None: break;
  }

  const ImVec2 any_min(0.0f, 0.0f);
  const ImVec2 any_max(FLT_MAX, FLT_MAX);
  if (ui.panels.stamps_panel_open && anchors.stamps && bodies.stamps_panel) {
    bool close = false;
    host("##stamps_panel", *anchors.stamps, false, any_min, any_max, [&] { bodies.stamps_panel(ui, actions, close); });
    if (close) ui.panels.stamps_panel_open = false;
  }
  if (ui.panels.more_open && anchors.more && bodies.more_popover) {
    host("##more_popover", *anchors.more, true, any_min, any_max, [&] { bodies.more_popover(ui, actions, in); });
  }
  if (ui.panels.pages_panel_open && anchors.pages && bodies.pages_panel) {
    // The pages button sits low in the column: the panel moves up as far as it must to stay
    // on the screen (with the height it had in the last frame).
    UiRect anchor = *anchors.pages;
    if (const ImGuiWindow* last = ImGui::FindWindowByName("##pages_panel"); last != nullptr) {
      const float overflow = anchor.min_y + last->Size.y - ui.frame.screen_rect.max_y;
      // Example: anchor top 500, last height 600 and screen bottom 1000 overflow by 100, so the
      // top moves to 400. The maximum stops the shift at the screen's top, even for a panel taller
      // than the screen.
      if (overflow > 0.0f) anchor.min_y = std::max(ui.frame.screen_rect.min_y, anchor.min_y - overflow);
    }
    host("##pages_panel", anchor, false, any_min, any_max, [&] { bodies.pages_panel(ui, actions, in); });
  }
  ui.frame.panel_rect = panel_drawn ? last_panel : std::nullopt;

  // A closed popover drops the pending confirmation, so it does not reappear on reopening.
  if (!ui.panels.more_open) ui.panels.confirm_delete_page = false;

  // A press outside the tool bar and the panel closes the panels.
  const ImGuiIO& io = ImGui::GetIO();
  bool pressed = false;
  for (int b = 0; b < ImGuiMouseButton_COUNT; ++b) pressed = pressed || io.MouseClicked[b];
  std::optional<std::pair<float, float>> pointer;
  if (ImGui::IsMousePosValid()) pointer = std::make_pair(io.MousePos.x, io.MousePos.y);
  // Runs after the panels were drawn, so a panel closed here disappears with the next frame.
  close_panels_on_outside_press(ui, pressed, pointer);

  draw_windows(ui, settings.sidebar_side, actions, in, bodies.windows);

  order_layers();
  ui.frame.drawn_windows = drawn_window_rects();
  // Asked last, once the pass has submitted its items.
  ui.frame.pointer_held_by_ui = ImGui::IsAnyItemActive();
  return actions;
}

}  // namespace tavrin::ui
