// The effects the dispatcher's handlers share: toast, title, redraw, saving the settings, the
// page and manifest queues of the autosave, and the renderer's copy of the current page.
#pragma once

#include <string>

#include "app/app_state.h"
#include "editing/make_space.h"
#include "editing/page_actions.h"
#include "editing/picture_insert.h"
#include "model/save_status.h"

namespace tavrin::actions {

SaveStatus save_status(const AppState& state);

// The text is already translated and filled in; it replaces any earlier toast.
void toast(AppState& state, std::string text);
// The same for a failure: shown with the warning sign in the warning colour.
void error_toast(AppState& state, std::string text);
// An insertion's message, as a failure when it reports one.
void show_insert_message(AppState& state, InsertMessage message);
void update_title(AppState& state);
void request_redraw(AppState& state);
// Writes ui.json; a failure shows its own toast and leaves the settings changed in memory.
void save_settings(AppState& state);
// The tool's pen colour and width and its highlighter colour go into their active slots of the
// settings; a change is saved by the frame once no widget holds the pointer.
void store_tool_slots(AppState& state);
// Both do nothing while no autosave runs or it is switched off.
void queue_page(AppState& state, const Page& page);
void queue_manifest(AppState& state);
void sync_page(AppState& state, Page& page);
void clear_selection(AppState& state);
// Zoom by `factor` about the window centre (the user zoom stays within 0.25 ... 10); redraw.
void zoom_about_centre(AppState& state, float factor);
// User zoom 1 and no scroll, the camera rewritten.
void reset_zoom(AppState& state);
void finish_active_edit(AppState& state);

// The page actions' view of the application.
class AppPageHost final : public PageActionHost {
 public:
  explicit AppPageHost(AppState& state) : state_(state) {}

  void ensure_page_loaded(Document& doc, size_t index) override;
  void request_page_load(Document& doc, size_t index) override;
  void sync_renderer_page(Page& page) override { sync_page(state_, page); }
  void sync_manifest_pages(NotebookManifest& manifest, const Document& doc) override;
  void queue_page_save(const Page& page, const NotebookManifest& manifest) override;
  void request_manifest_save(const NotebookManifest& manifest) override;
  void finish_active_edit() override { actions::finish_active_edit(state_); }
  void clear_selection() override { actions::clear_selection(state_); }
  void update_title() override { actions::update_title(state_); }
  void request_redraw() override { actions::request_redraw(state_); }
  void set_toast(std::string text) override { toast(state_, std::move(text)); }
  void set_error_toast(std::string text) override { error_toast(state_, std::move(text)); }
  void save_settings() override { actions::save_settings(state_); }
  void reset_view() override;

 private:
  AppState& state_;
};

// The page actions' target: the open notebook with this host. Undo and redo step through made
// and closed space too: without the space steps such an entry would stay on top of its page's
// history and hold every step below it.
struct PageScope {
  explicit PageScope(AppState& state)
      : host(state), target{state.notebook.document, state.notebook.manifest, host, &space} {}
  PageScope(const PageScope&) = delete;
  PageScope& operator=(const PageScope&) = delete;
  AppPageHost host;
  SpaceChangeSteps space;
  PageActionTarget target;
};

}  // namespace tavrin::actions
