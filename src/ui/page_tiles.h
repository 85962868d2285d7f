// The tile view of the pages sidebar: the pages as small pictures in four columns, each painted
// anew from the page in memory while its tile is in view (interface/tile_view.h works out the
// shapes), with marks for the current page, the page under the pointer, a title, a bookmark, the
// page number and the initials of the people on that page. A click on a tile goes to the page
// and closes the sidebar; PDF pages without an image yet are asked for once per frame.
#pragma once

#include <imgui.h>

#include <string_view>

#include "interface/action.h"
#include "interface/tile_view.h"
#include "interface/ui_state.h"
#include "model/document.h"
#include "model/text_layout.h"

namespace tavrin::ui {

// Draws the grid at the cursor of the scroll area being drawn.
void tile_grid(const Document& doc, UiState& ui, const ThumbnailLook& look, ActionList& actions, const TextLayouter& layouter);

// A filled circle of radius 8 in the name's colour, ringed white, with its initial in white.
void draw_initial_badge(ImDrawList& dl, std::string_view name, ImVec2 centre);

}  // namespace tavrin::ui
