// The lines between the pages of a continuous notebook and its page scrollbar: a track along
// the tool bar's screen edge whose thumb shows where the view is and scrolls the notebook when
// dragged, with the page label beside the pointer meanwhile.
#pragma once

#include "interface/action.h"
#include "interface/ui_state.h"
#include "model/document.h"
#include "render/viewport.h"

namespace tavrin::ui {

// On the background layer; lines off the screen are left out.
void page_separators_overlay(const UiState& ui, PaperTheme paper, const PageStack& stack);

// The track along the tool bar's edge (`side`), the thumb, the badges of the other people present and, while dragged, `ScrollTo`
// and the label. Clears the grab when the track is not dragged. Needs a toolkit frame and a view
// transform.
void page_scrollbar_overlay(UiState& ui, SidebarSide side, PaperTheme paper, ActionList& actions, const PageStack& stack, const Document& doc);

}  // namespace tavrin::ui
