// Refreshes the page-form flags of the state from its document, manifest and settings.
#pragma once

#include "app/app_state.h"
#include "shell/page_flags.h"

namespace tavrin {

inline void update_page_flags(AppState& state) {
  const PageFlags f = page_flags(state.notebook.document, state.notebook.manifest, state.settings.continuous_scroll);
  state.endless_page = f.endless_page;
  state.continuous_layout = f.continuous_layout;
  state.can_switch_endless = f.can_switch_endless;
}

}  // namespace tavrin
