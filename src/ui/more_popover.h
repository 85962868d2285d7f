// The further-functions area: the status corner that hosts it (heading, tabs, a scroll area per
// tab, and the save and update status row), and the popover's content: the page tab, the paper
// tab and the app tab with its settings sections and the stylus buttons panel. Panels read the
// settings and push actions; only the learned stylus buttons are edited in place (then saved by
// an action). They never write files.
#pragma once

#include "model/document.h"
#include "ui/frame_inputs.h"
#include "interface/action.h"
#include "interface/ui_state.h"

namespace tavrin::ui {

// The area's body: called while ui.panels.more_open is set and the toolbar drew its button.
void save_status_indicator(UiState& ui, UiSettings& settings, ActionList& actions, const FrameInputs& in);

// The selected tab's content.
void more_functions_popover(UiState& ui, UiSettings& settings, ActionList& actions, const FrameInputs& in);

// A heading of the popover: space 8, the text (already translated) at 10.5 points, space 2.
void popover_heading(std::string_view text);

// The app tab ("⚙ App") and its sections.
void app_tab(UiState& ui, UiSettings& settings, ActionList& actions);
void stylus_buttons_section(UiState& ui, std::vector<StylusButton>& buttons, ActionList& actions);
void handwriting_section(UiState& ui, ActionList& actions);
void storage_section(UiState& ui, bool custom_storage, ActionList& actions);
void nextcloud_section(UiState& ui, ActionList& actions);
void sidebar_side_choice(SidebarSide side, ActionList& actions);
void language_choice(const std::optional<Language>& language, ActionList& actions);

}  // namespace tavrin::ui
