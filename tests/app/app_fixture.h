// An application state without window, canvas or autosave, with strokes on its one page and a
// storage root of its own, for the headless tests of the app layer.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "support/model_fakes.h"
#include "support/temp_dir.h"

namespace tavrin::test {

struct AppFixture {
  TempDir dir;
  AppState state;

  explicit AppFixture(std::vector<Stroke> strokes = {}) {
    // A copy would open the desktop's clipboard on a display the test run happens to have;
    // these tests see the program without one (the clipboard tests hand in a fake).
    ::unsetenv("DISPLAY");
    state.notebook.storage_root = dir / "root";
    state.notebook.notebook_dir = dir / "root" / "notebooks" / "nb";
    Page& page = state.notebook.document.current_page();
    page.loaded = true;
    uint64_t next = 1;
    for (const Stroke& s : strokes) next = std::max(next, s.id + 1);
    page.strokes = std::move(strokes);
    state.notebook.document.next_stroke_id = next;
  }

  Page& page() { return state.notebook.document.current_page(); }
  std::vector<uint64_t> page_ids() { return ids_of(page().strokes); }
  std::string toast() const { return state.ui.overlays.toast ? state.ui.overlays.toast->text : std::string(); }
  void select(std::vector<uint64_t> ids) { state.editing.selection.ids = std::move(ids); }
};

// Two short ink strokes side by side.
inline std::vector<Stroke> two_strokes() {
  return {ink(1, {{100, 100}, {200, 100}}), ink(2, {{300, 100}, {300, 200}})};
}

}  // namespace tavrin::test
