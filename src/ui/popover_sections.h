// The small section bodies of the "Weitere Funktionen" popover: header and tabs, page export,
// page buttons and the delete confirmation, paper colour, page pattern and pattern colour
// choices, the two pressure rows, the zoom row, and the action list of a stylus button. Each
// draws into the area its caller opened and edits, pushes or raises a flag for the caller.
#pragma once

#include <cstdint>
#include <vector>

#include "model/page_records.h"
#include "ui/widgets.h"
#include "interface/action.h"
#include "settings/ui_settings.h"

namespace tavrin::ui {

void popover_header(bool& more_open);
void popover_tab_bar(MoreTab& more_tab);
void page_export_row(ActionList& actions, bool& more_open);

Response insert_pdf_pages_button(bool enabled);
Response new_page_button(bool enabled);
Response delete_page_button(bool enabled, uint64_t page_number);
void delete_page_confirm_row(ActionList& actions, bool& confirm_delete_page);

void paper_colour_choice(uint8_t& paper_theme, bool& changed);
void pattern_choice(float button_width, Background current, ActionList& actions);
void pattern_colour_choice(uint8_t paper_theme, uint8_t& pattern_colour, ActionList& actions);

void hardness_row(bool& changed, float& exponent);
void minimum_pressure_row(bool& changed, float& threshold);

void zoom_buttons(float zoom, ActionList& actions);
// The zoom as the middle button shows it: round(zoom × 100) and " %".
std::string zoom_percent_text(float zoom);

// One stylus button row's list of actions; a click on another action stores it in row `row`.
void stylus_button_action_picker(StylusAction current, std::vector<StylusButton>& buttons, size_t row, bool& changed);

}  // namespace tavrin::ui
