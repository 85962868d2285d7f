// Going to another page of the open notebook from the shell: the canvas as the storage layer's
// page navigation, the page switch that the pointer's page-under-the-pointer rule and the
// frame's page-follow rule use, and the pages read off the UI thread by the page loader: asked
// for here, put into the document by the frame. UI thread only.
#pragma once

#include <cstddef>
#include <span>

#include "app/app_state.h"
#include "storage/page_loader.h"
#include "editing/pointer_page.h"
#include "editing/notebook_edits.h"

namespace tavrin {

class CanvasPageNavigation final : public PageNavigation {
 public:
  explicit CanvasPageNavigation(AppState& state) : state_(state) {}
  void sync_renderer_page(Page& page) override;
  void set_hidden_stroke(std::optional<uint64_t> stroke_id) override;
  CanvasView& canvas_view() override;
  void update_camera() override;
  void move_ruler(Vec2 offset) override;
  void clear_selection() override;
  void load_page(Document& doc, size_t index) override;

 private:
  AppState& state_;
};

class AppPageSwitcher final : public PageSwitcher {
 public:
  explicit AppPageSwitcher(AppState& state) : state_(state) {}
  void go_to_page(size_t index, bool keep_view) override;

 private:
  AppState& state_;
};

// Makes the page at `index` current (see the storage layer's go_to_page); nothing without an
// autosave, which start-up always creates.
void go_to_page(AppState& state, size_t index, bool keep_view);

// After the program itself made a page current (not the user's scrolling): the view shows that
// page from its top, and the continuous layout's page follow takes this view as seen, so that it
// does not hand the current page on to a neighbour the window's middle reaches on a short page.
void show_current_page_from_top(AppState& state);

// Asks the page loader (started on first use) for the page at `index` of the open notebook
// when it is a placeholder; it stays one until install_loaded_pages puts it in. Without a
// loader thread the page is read at once.
void request_notebook_page(AppState& state, size_t index, PageLoadPriority priority);

// Asks the page loader for every placeholder page of the open notebook, in page order, behind
// the pages on screen; each goes into the document when it has arrived, so the frames go on
// meanwhile. Without a loader thread the pages are read at once.
void request_all_notebook_pages(AppState& state);

// Puts the pages the loader has finished into the document, each only while its page is still
// a placeholder; the current page, when among them, goes to the canvas and the title. True
// when a page was put in.
bool install_loaded_pages(AppState& state);

// After the frame drew the pages at `drawn`: the pages left behind beyond the record budget give
// their content back to their files (render/page_records.h), except those the autosave holds
// and the one with an open text box. Returns how many pages gave theirs back.
size_t keep_page_records_in_budget(AppState& state, std::span<const size_t> drawn);

// In the continuous layout: the page under the window point (pixels) becomes current.
void update_pointer_hover(AppState& state, float x_px, float y_px);

}  // namespace tavrin
