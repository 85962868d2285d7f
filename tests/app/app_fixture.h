// An application state without window, canvas or autosave, with strokes on its one page and a
// storage root of its own, for the headless tests of the app layer.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "gpu/canvas_renderer.h"
#include "gpu/device.h"
#include "gpu/surface.h"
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

// A canvas of w × h pixels on Mesa's surfaceless EGL, for the tests of input and views; none,
// with the reason in `why`, where there is no such EGL here.
inline std::unique_ptr<gpu::Canvas> offscreen_canvas(uint32_t w, uint32_t h, std::string& why) {
  auto instance = gpu::create_instance(gpu::Platform::Surfaceless, nullptr);
  if (!instance) {
    why = instance.error();
    return nullptr;
  }
  auto made = gpu::create_canvas(std::move(instance).value(), gpu::create_offscreen_surface(), w, h);
  if (!made) {
    why = made.error().text;
    return nullptr;
  }
  return std::move(made).value();
}

// Two short ink strokes side by side.
inline std::vector<Stroke> two_strokes() {
  return {ink(1, {{100, 100}, {200, 100}}), ink(2, {{300, 100}, {300, 200}})};
}

}  // namespace tavrin::test
