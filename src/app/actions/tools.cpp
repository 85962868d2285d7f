// Tools and their style: the current tool, pen and highlighter colours and widths, line and
// fill style, and the view-only mode.
#include "app/actions/effects.h"
#include "app/actions/handlers.h"
#include "app/actions/selection_edits.h"
#include "autosave/notebook_access.h"
#include "i18n/i18n.h"
#include "interface/tool_style.h"

namespace tavrin::actions {

void run(AppState& state, action::SelectTool& a, ActionFrame&) {
  select_tool(a.tool, state.ui, state.canvas ? &state.canvas->live : nullptr);
  update_title(state);
  request_redraw(state);
}

void run(AppState& state, action::ToggleReadOnly& a, ActionFrame&) {
  if (!a.on && state.ui.tools.view_only_share) {
    // Shared for viewing only: the owner's notebook cannot be written to from here.
    error_toast(state, view_only_share_notice(*state.ui.tools.view_only_share));
    request_redraw(state);
    return;
  }
  state.ui.tools.read_only = a.on;
  if (a.on) {
    finish_active_edit(state);
    clear_selection(state);
    // The ruler goes, with a drag of it; the canvas reads the ruler from here each frame.
    state.ui.overlays.ruler.reset();
    state.ui.overlays.ruler_drag = RulerDrag::None;
    toast(state, std::string(tr("Nur ansehen – 👁 erneut tippen, um zu schreiben")));
  }
  update_title(state);
  request_redraw(state);
}

void run(AppState& state, action::SetColor& a, ActionFrame&) {
  if (!state.editing.selection.ids.empty()) recolour_selection(state, a.colour, "Auswahl umgefärbt");
  set_tool_colour(a.colour, state.ui, state.canvas ? &state.canvas->live : nullptr);
  store_tool_slots(state);
  request_redraw(state);
}

void run(AppState& state, action::SetWidth& a, ActionFrame&) {
  set_tool_width(a.width_mm, state.ui, state.canvas ? &state.canvas->live : nullptr);
  store_tool_slots(state);
  request_redraw(state);
}

void run(AppState& state, action::SetLineStyle& a, ActionFrame&) {
  set_line_style(a.style, state.ui, state.canvas ? &state.canvas->live : nullptr);
  request_redraw(state);
}

void run(AppState& state, action::SetFillStyle& a, ActionFrame&) {
  state.ui.tools.fill_style = a.style;  // for shapes drawn later
  request_redraw(state);
}

}  // namespace tavrin::actions
