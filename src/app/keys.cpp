/*
 * Turns key presses and releases into changes of the application state. handle_key translates the
 * window's event into a logical key, handle_key_press describes the situation to route_key, and
 * the route it gets back either sets a flag or goes to run_shortcut. There a shortcut acts at once
 * or leaves a UiAction in the pending list for later. Quitting is passed back as a KeyOutcome,
 * since handle_key is the one holding the event loop.
 */
#include "app/keys.h"

#include "app/actions/effects.h"
#include "app/actions/selection_edits.h"
#include "app/quit.h"
#include "base/text.h"
#include "i18n/i18n.h"
#include "interface/notebook_tabs.h"
#include "platform/logical_key.h"
#include "interface/shortcuts.h"
#include "interface/toast.h"
#include "interface/tool_style.h"
#include "interface/action.h"
#include "interface/dialogs.h"
#include "interface/layout.h"

namespace tavrin {
namespace {

using namespace actions;

LiveStroke* live_stroke(AppState& state) { return state.canvas ? &state.canvas->live : nullptr; }

// Nothing of the action has happened when this returns, so a shortcut must not build on its
// effect.
void queue_action(AppState& state, UiAction action) {
  push_action(state.ui.pending_actions, std::move(action));
  request_redraw(state);
}

bool has_selection(const AppState& state) { return !state.editing.selection.ids.empty(); }

// The six transient panels and windows Escape closes together. The stamps, eraser and text
// colour panels are not among them (a press outside them closes them), nor is the search window
// (its own button does).
bool panels_open(const UiState& ui) {
  return ui.panels.pages_panel_open || ui.panels.pen_panel_open || ui.panels.highlighter_panel_open || ui.windows.library_open ||
         ui.windows.update_centre_open || ui.panels.more_open;
}
// Must clear each flag that panels_open reads. One left set would make panels_open true again at
// the next Escape, and escape_step could choose ClosePanels each time without getting further.
void close_panels(UiState& ui) {
  ui.panels.pages_panel_open = false;
  ui.panels.pen_panel_open = false;
  ui.panels.highlighter_panel_open = false;
  ui.windows.library_open = false;
  ui.windows.update_centre_open = false;
  ui.panels.more_open = false;
}

// One press takes one step: with a panel open and a selection, it takes two presses to be rid of
// both. Where nothing applies, no redraw is asked for.
void escape(AppState& state) {
  const EscapeContext context{state.ui.windows.quit_dialog.has_value(), panels_open(state.ui), state.editing.open_text.has_value(),
                              !state.editing.selection.ids.empty()};
  switch (escape_step(context)) {
    case EscapeStep::CloseQuitDialog: state.ui.windows.quit_dialog.reset(); break;
    case EscapeStep::ClosePanels: close_panels(state.ui); break;
    case EscapeStep::FinishTextEdit: state.editing.finish_text_edit = true; break;
    case EscapeStep::ClearSelection: clear_selection(state); break;
    case EscapeStep::Nothing: return;
  }
  request_redraw(state);
}

// toggled_tool works out the new tool from the present one and the key's, so the result need not
// be `tool`. The panel test below goes by the key, so it closes them whichever way the toggle
// went.
void toggle_tool(AppState& state, Tool tool) {
  select_tool(toggled_tool(state.ui.tools.tool, tool), state.ui, live_stroke(state));
  if (tool == Tool::Eraser || tool == Tool::Select || tool == Tool::Text) {
    // The pen's and the highlighter's panels belong to the tools being left.
    state.ui.panels.pen_panel_open = false;
    state.ui.panels.highlighter_panel_open = false;
  }
  update_title(state);
  request_redraw(state);
}

void pen_with_colour(AppState& state, const Rgba& colour) {
  select_pen_with_colour(colour, state.ui, live_stroke(state));
  store_tool_slots(state);
  update_title(state);
  request_redraw(state);
}

void show_page(AppState& state, size_t index) {
  PageScope s(state);
  // The selection belongs to the page being left, so it is cleared before the switch.
  clear_selection(state);
  switch_to_page(s.target, index);
}

void save_now(AppState& state) {
  SaveReport report{std::string(tr("Gespeichert")), false};
  // The prepared success text stands when there is no autosave to flush; otherwise the flush
  // decides the text and whether it is shown as an error.
  if (state.notebook.autosave) report = save_now_report(flush_autosave(*state.notebook.autosave));
  if (report.error) {
    set_error_toast(state.ui.overlays.toast, std::move(report.text), std::chrono::steady_clock::now());
  } else {
    toast(state, std::move(report.text));
  }
  update_title(state);
  request_redraw(state);
}

KeyOutcome run_shortcut(AppState& state, Shortcut shortcut) {
  UiState& ui = state.ui;
  switch (shortcut) {
    case Shortcut::NextTab:
    case Shortcut::PreviousTab:
      if (auto notebook = cycle_tab(state.settings.open_tabs, ui.library_view.active_notebook, shortcut == Shortcut::NextTab ? 1 : -1)) {
        queue_action(state, action::OpenNotebook{std::move(*notebook)});
      }
      break;
    // Needs at least one page: with none, size() - 1 would wrap to the largest size_t.
    case Shortcut::LastPage: show_page(state, state.notebook.document.pages.size() - 1); break;
    case Shortcut::FirstPage: show_page(state, 0); break;
    case Shortcut::PageDown:
      // A read-only view has nothing to append.
      if (ui.tools.read_only && state.notebook.document.current + 1 >= state.notebook.document.pages.size()) break;
      // From here PageDown is NextPage. The test above compares current + 1: of 5 pages, index 4
      // gives 5 >= 5 and stops in a read-only view, index 3 goes on.
      [[fallthrough]];
    case Shortcut::NextPage: {
      PageScope s(state);
      apply_next_page(s.target);
      break;
    }
    case Shortcut::PageUp: {
      PageScope s(state);
      apply_previous_page(s.target);
      break;
    }
    case Shortcut::Undo:
    case Shortcut::Redo: {
      PageScope s(state);
      shortcut == Shortcut::Undo ? apply_undo(s.target) : apply_redo(s.target);
      break;
    }
    case Shortcut::Escape: escape(state); break;
    case Shortcut::Save: save_now(state); break;
    case Shortcut::ToggleEraser: toggle_tool(state, Tool::Eraser); break;
    case Shortcut::ToggleSelect: toggle_tool(state, Tool::Select); break;
    case Shortcut::ToggleText: toggle_tool(state, Tool::Text); break;
    case Shortcut::ToggleShape: toggle_tool(state, Tool::Shape); break;
    // With a selection the colour keys act on it and leave the tool as it is.
    case Shortcut::Black:
      if (has_selection(state)) {
        recolour_selection(state, kKeyBlack, "Auswahl auf Schwarz umgefärbt");
      } else {
        pen_with_colour(state, kKeyBlack);
      }
      break;
    case Shortcut::Blue:
      if (has_selection(state)) {
        recolour_selection(state, kKeyBlue, "Auswahl auf Blau umgefärbt");
      } else {
        pen_with_colour(state, kKeyBlue);
      }
      break;
    case Shortcut::RedOrRotate:
      if (has_selection(state)) {
        rotate_selection(state);
      } else {
        pen_with_colour(state, kKeyRed);
      }
      break;
    case Shortcut::DeleteSelection: delete_selection(state); break;
    case Shortcut::Copy: copy_selection(state); break;
    case Shortcut::Paste:
      paste_copied(state, std::nullopt);
      update_title(state);
      request_redraw(state);
      break;
    case Shortcut::CycleBackground: {
      // Not an undoable change; saved with the page.
      Page& page = state.notebook.document.current_page();
      // Changed first, so that sync_page and touch_current_page both find the new background.
      page.background = next_background(page.background);
      sync_page(state, page);
      PageScope s(state);
      touch_current_page(s.target);
      update_title(state);
      request_redraw(state);
      break;
    }
    case Shortcut::ZoomReset:
      reset_zoom(state);
      request_redraw(state);
      break;
    // The two factors are inverses, so one step in and one out cancel: 1 x 1.15 / 1.15 = 1, apart
    // from rounding.
    case Shortcut::ZoomIn: zoom_about_centre(state, 1.15f); break;
    case Shortcut::ZoomOut: zoom_about_centre(state, 1.0f / 1.15f); break;
    case Shortcut::ToggleRuler:
      toggle_ruler(ui, state.settings.sidebar_side);
      request_redraw(state);
      break;
    case Shortcut::CloseTab:
      if (state.settings.open_tabs.size() >= 2) queue_action(state, action::CloseTab{state.notebook.manifest.id});
      break;
    case Shortcut::OpenSearch:
      // Comes first, so that it cannot undo the two flags set next. A stored query of nothing but
      // spaces starts no search.
      reset_overlay_state(ui);
      ui.windows.search_open = true;
      ui.windows.search_focus = true;
      // The hits of the stored query are found again: the notebooks may have changed meanwhile.
      if (!trim_unicode_space(ui.windows.search_query).empty()) queue_action(state, action::Search{});
      request_redraw(state);
      break;
    // The page is named by id, not by index, so the queued action still means this page if another
    // is current when it runs.
    case Shortcut::ToggleBookmark: queue_action(state, action::ToggleBookmark{state.notebook.document.current_page().id}); break;
    case Shortcut::Quit: return KeyOutcome::Quit;
    case Shortcut::ExportPdf: queue_action(state, action::ExportPdf{}); break;
    case Shortcut::InsertPicture:
      open_file_browser(ui, FileBrowserMode::Pictures);
      request_redraw(state);
      break;
    case Shortcut::None: break;
  }
  return KeyOutcome::Done;
}

}  // namespace

// Releases come here too, because letting go of Space matters. The decision lies in route_key;
// this gathers what it needs and carries out the answer.
KeyOutcome handle_key_press(AppState& state, const KeyPress& key, bool pressed) {
  KeyContext context;
  context.pressed = pressed;
  // gui may be null. This and text_box_edit are separate facts: a text box can be open on the page
  // while no field has the keyboard.
  context.ui_text_focus = state.gui && state.gui->text_input();
  context.text_box_edit = state.editing.open_text.has_value();
  context.read_only = state.ui.tools.read_only;
  context.mods = ShortcutModifiers{state.input.modifiers.control, state.input.modifiers.shift};
  const KeyRoute route = route_key(key, context);
  switch (route.kind) {
    case KeyRoute::Kind::Ignore: return KeyOutcome::Done;
    case KeyRoute::Kind::SpaceHeld: state.input.space_held = true; return KeyOutcome::Done;
    case KeyRoute::Kind::SpaceReleased:
      state.input.space_held = false;
      // The pan ends with Space even while the pointer's button is still down; otherwise it would
      // go on without its key.
      state.input.pointer_pan = false;
      return KeyOutcome::Done;
    case KeyRoute::Kind::RefocusTextBox:
      state.ui.tools.refocus_edit = true;
      request_redraw(state);
      return KeyOutcome::Done;
    case KeyRoute::Kind::Run: return run_shortcut(state, route.shortcut);
  }
  return KeyOutcome::Done;
}

void handle_key(AppState& state, const platform::KeyboardInput& input, platform::ActiveEventLoop& loop) {
  if (handle_key_press(state, platform::logical_key(input, state.input.modifiers.shift), input.pressed) ==
      KeyOutcome::Quit) {
    request_quit(state, loop);
  }
}

}  // namespace tavrin
