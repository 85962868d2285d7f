// Refreshes the page-form flags of the state from its document, manifest and settings.
#pragma once

#include "app/app_state.h"
#include "shell/page_flags.h"

namespace tavrin {

inline void update_page_flags(AppState& state) {
  state.page_form = page_flags(state.notebook.document, state.notebook.manifest, state.settings.continuous_scroll);
}

}  // namespace tavrin
