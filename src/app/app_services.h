// The services one edit of the page model touches, made from the application state: the
// canvas as renderer, the autosave queue and the window.
#pragma once

#include "app/app_state.h"
#include "app/text_layout.h"
#include "autosave/model_link.h"
#include "storage/notebook_dir.h"
#include "model/model_services.h"
#include "interface/window_title.h"

namespace tavrin {

class WindowLink final : public WindowSink {
 public:
  explicit WindowLink(platform::Window& window) : window_(window) {}
  void set_title(const std::string& title) override { window_.set_title(title); }
  void request_redraw() override { window_.request_redraw(); }

 private:
  platform::Window& window_;
};

// Lives for one edit; holds references into the state.
struct EditServices {
  explicit EditServices(AppState& state)
      : autosave(*state.autosave), window(*state.window), services{*state.canvas, autosave, window} {}
  AutosaveModelLink autosave;
  WindowLink window;
  ModelServices services;
};

// The save status as the title shows it: Saved while autosave is switched off.
inline SaveStatus shown_save_status(const AppState& state) {
  if (!state.autosave || state.autosave->disabled) return SaveStatus::Saved;
  return state.autosave->status;
}

// Loads the page at `index` of the open notebook when it is not in memory yet; a failure is
// recorded in the document and leaves the page read-only.
inline Status<StorageError> load_notebook_page(const AppState& state, Document& doc, size_t index) {
  return ensure_page_loaded(state.notebook_dir, doc, index, app_text_layouter());
}

inline void refresh_window_title(AppState& state) {
  WindowLink link(*state.window);
  update_window_title(link, state.document, state.manifest, state.ui.tool, shown_save_status(state));
}

}  // namespace tavrin
