/*
 * Connects the application state with the page rules and the page loader. A switch enters through
 * go_to_page, which lends the storage layer a CanvasPageNavigation; its callbacks act on the
 * canvas, the ruler and the selection and request the page's content. Requests go to the loader
 * or, when it cannot take them, are read on the spot. A later install_loaded_pages call moves the
 * finished pages into the document and refreshes the canvas and title if the current page was
 * among them.
 */
#include "app/page_navigation.h"

#include <cstdio>

#include "app/actions/effects.h"
#include "app/app_services.h"
#include "app/text_layout.h"
#include "model/page_sizes.h"
#include "render/view_limits.h"

namespace tavrin {

void CanvasPageNavigation::sync_renderer_page(Page& page) { state_.canvas->sync_renderer_page(page); }

void CanvasPageNavigation::set_hidden_stroke(std::optional<uint64_t> stroke_id) {
  state_.canvas->set_hidden_stroke(stroke_id);
}

CanvasView& CanvasPageNavigation::canvas_view() { return state_.canvas->view; }

void CanvasPageNavigation::update_camera() { gpu::update_camera(*state_.canvas); }

void CanvasPageNavigation::move_ruler(Vec2 offset) {
  // The interface's ruler is the one the canvas copies each frame; both move together.
  if (!state_.ui.overlays.ruler) return;
  state_.ui.overlays.ruler->centre_x += offset.x;
  state_.ui.overlays.ruler->centre_y += offset.y;
  // The canvas takes the interface's new centre instead of adding the offset itself, so the two
  // cannot drift apart: 100 moved by 12 is 112 in both.
  state_.canvas->ruler.centre = Vec2{state_.ui.overlays.ruler->centre_x, state_.ui.overlays.ruler->centre_y};
}

void CanvasPageNavigation::clear_selection() { actions::clear_selection(state_); }

// The document argument is ignored: the request works on the state's open notebook, which is also
// the document go_to_page below passes in.
void CanvasPageNavigation::load_page(Document&, size_t index) {
  request_notebook_page(state_, index, PageLoadPriority::Current);
}

// The namespace must be spelled out: inside the class the bare name finds this member, which does
// not take the state.
void AppPageSwitcher::go_to_page(size_t index, bool keep_view) { tavrin::go_to_page(state_, index, keep_view); }

void go_to_page(AppState& state, size_t index, bool keep_view) {
  // CanvasPageNavigation uses the canvas unchecked, so this test has to come before one is built.
  if (!state.notebook.autosave || !state.canvas || !state.window) return;
  CanvasPageNavigation canvas(state);
  const EditOutcome outcome =
      tavrin::go_to_page(index, keep_view, canvas, state.notebook.document, state.notebook.manifest, *state.notebook.autosave);
  apply_edit_outcome(state, outcome);
}

void show_current_page_from_top(AppState& state) {
  if (!state.canvas) return;
  // The scroll is set before follow_page runs, because that call is made only to record this view
  // in last_follow_view; its answer is dropped.
  state.canvas->view.viewport.scroll.y = 0.0f;
  gpu::update_camera(*state.canvas);
  const Document& doc = state.notebook.document;
  const PageStack stack = layout_pages(page_size_runs(doc), doc.current);
  (void)follow_page(state.last_follow_view, state.canvas->view, stack, doc.current, false);
}

namespace {

// Started once; a loader that could not start or has ended leaves the pages to be read at once.
bool loader_available(AppState& state) {
  // A failed start leaves the queue empty, so the next request tries again; a loader that started
  // and then ended is not replaced.
  if (!state.workers.page_loader.queue) {
    PageLoadedSignal delivered;
    if (state.window) delivered = [redraw = state.window->redraw_requester()] { redraw.request(); };
    auto started = start_page_loader(std::move(delivered), app_text_layouter());
    if (!started) {
      std::fprintf(stderr, "%s\n", started.error().c_str());
      return false;
    }
    state.workers.page_loader = std::move(started).value();
  }
  return page_loader_running(state.workers.page_loader);
}

}  // namespace

void request_notebook_page(AppState& state, size_t index, PageLoadPriority priority) {
  if (index >= state.notebook.document.pages.size() || state.notebook.document.pages.loaded(index)) return;
  const uint64_t id = state.notebook.document.pages.id(index);
  // The direct read also covers a running loader that turns the request down.
  if (loader_available(state) && request_page_load(state.workers.page_loader, state.notebook.notebook_dir, id, priority)) return;
  (void)load_notebook_page(state, state.notebook.document, index);
}

void request_all_notebook_pages(AppState& state) {
  // The tile view asks every frame while pages are missing: a page the loader already has (queued,
  // being read or waiting to be taken) costs only this look-up, not the queue's lock. A
  // background request never moves a queued job up, so skipping it changes nothing.
  const PageLoaderClient& loader = state.workers.page_loader;
  // Page ids can repeat between notebooks, so the outstanding ids count only while the loader's
  // directory is the open notebook's.
  const bool same_notebook = page_loader_running(loader) && loader.dir == state.notebook.notebook_dir;
  for (size_t i = 0; i < state.notebook.document.pages.size(); ++i) {
    const PageList& pages = state.notebook.document.pages;
    if (pages.loaded(i) || (same_notebook && loader.outstanding.count(pages.id(i)) != 0)) continue;
    request_notebook_page(state, i, PageLoadPriority::Background);
  }
}

bool install_loaded_pages(AppState& state) {
  if (!state.workers.page_loader.queue) return false;
  bool installed = false;
  bool current = false;
  for (PageLoadResult& result : take_loaded_pages(state.workers.page_loader)) {
    // A result asked for before a notebook switch is dropped here; its page id alone could match a
    // page of the new notebook.
    if (result.dir != state.notebook.notebook_dir) continue;
    const bool is_current = state.notebook.document.current_page().id == result.page_id;
    if (!install_loaded_page(state.notebook.notebook_dir, state.notebook.document, result.page_id, std::move(result.read))) continue;
    installed = true;
    // Remembered across the loop, so the canvas is synced once at the end: with pages 7 and 9
    // arriving and 9 current, both go in and one sync follows.
    current = current || is_current;
  }
  if (current && state.canvas) {
    actions::sync_page(state, state.notebook.document.current_page());
    if (state.window) refresh_window_title(state);
  }
  if (installed && state.window) state.window->request_redraw();
  return installed;
}

size_t keep_page_records_in_budget(AppState& state, std::span<const size_t> drawn) {
  OpenNotebook& nb = state.notebook;
  // With no text box open this stays empty, and an empty optional equals no id, so the test in the
  // predicate below then holds no page back.
  const std::optional<uint64_t> editing = state.editing.open_text ? std::optional<uint64_t>(state.editing.open_text->page_id) : std::nullopt;
  const Autosave* autosave = nb.autosave ? &*nb.autosave : nullptr;
  // Without an autosave nothing is known to be on disk: nothing is released.
  const PageHeld held = [&](uint64_t id) { return !autosave || autosave_holds_page(*autosave, id) || editing == id; };
  return tavrin::keep_page_records_in_budget(nb.page_records, nb.notebook_dir, nb.document, drawn, held).size();
}

void update_pointer_hover(AppState& state, float x_px, float y_px) {
  if (!state.canvas || !state.window) return;
  const PointerHoverState hover{state.notebook.document,        state.canvas->view.viewport, state.editing.selection, state.ui.tools.tool,
                                state.page_form.continuous_layout, static_cast<float>(state.window->scale_factor())};
  AppPageSwitcher switcher(state);
  tavrin::update_pointer_hover(hover, switcher, x_px, y_px);
}

}  // namespace tavrin
