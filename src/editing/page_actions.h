// The actions on the pages of the open notebook: stepping through them, inserting, deleting and
// restoring, moving, duplicating, bookmarks, titles, backgrounds, layout and the undo history.
//
// Each runs to completion on the UI thread. Every payload names its target by value and is
// checked here, so an action that another action of the same frame made stale does nothing.
// Nothing here writes files: pages and the manifest are queued for the autosave.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "model/document.h"
#include "model/manifest_records.h"
#include "model/page.h"
#include "model/page_records.h"
#include "model/undo.h"

namespace tavrin {

// What the page actions reach beyond the document and the manifest.
class PageActionHost {
 public:
  virtual ~PageActionHost() = default;
  // Reads the page's file when it is not loaded yet, before returning. A failure is recorded by
  // the loader itself (the page becomes read-only, its damage is kept for the damage dialog)
  // and not reported.
  virtual void ensure_page_loaded(Document& doc, size_t index) = 0;
  // Asks for the page's file to be read off the UI thread when it is not loaded yet; until it
  // arrives the page stays a placeholder, drawn as paper and taking no edits.
  virtual void request_page_load(Document& doc, size_t index) = 0;
  virtual void sync_renderer_page(Page& page) = 0;
  virtual void sync_manifest_pages(NotebookManifest& manifest, const Document& doc) = 0;
  // Both do nothing while the autosave is switched off.
  virtual void queue_page_save(const Page& page, const NotebookManifest& manifest) = 0;
  virtual void request_manifest_save(const NotebookManifest& manifest) = 0;
  // Commits the text box or object being edited into its page.
  virtual void finish_active_edit() = 0;
  virtual void clear_selection() = 0;
  virtual void update_title() = 0;
  virtual void request_redraw() = 0;
  // The text is already translated and filled in; a refusal goes to set_error_toast.
  virtual void set_toast(std::string text) = 0;
  virtual void set_error_toast(std::string text) = 0;
  // Writes ui.json; a failure is shown by its own toast.
  virtual void save_settings() = 0;
  // User zoom 1 and no scroll, the camera rewritten.
  virtual void reset_view() = 0;
};

struct PageActionTarget {
  Document& doc;
  NotebookManifest& manifest;
  PageActionHost& host;
  PageSpaceSteps* space = nullptr;  // for undoing made or closed space
};

// The page removed last, kept so that it can be put back. At most one is held.
struct DeletedPage {
  std::string notebook;  // the manifest id of the notebook it came from
  uint64_t index = 0;    // its position when removed
  Page page;
};

// sync_manifest_pages, then the current page queued.
void touch_current_page(PageActionTarget& t);

// The switch to a page shared by the navigation actions: index set, page asked for, renderer
// and manifest brought along, the manifest queued, title, redraw. The page is not queued:
// turning to it changes nothing in it. The caller clears the selection first.
void switch_to_page(PageActionTarget& t, size_t index);

// Part of the storage layer's navigation: nothing when the index is out of range or already
// current; otherwise the selection cleared, the page made current and asked for, the renderer and
// the manifest's page list brought along, the manifest queued, title and redraw.
void go_to_page(PageActionTarget& t, size_t index);

void apply_undo(PageActionTarget& t);
void apply_redo(PageActionTarget& t);
void apply_previous_page(PageActionTarget& t);
// On the endless page it stays there: a notebook never gets a second endless page. A page
// appended on the last page is queued for saving.
void apply_next_page(PageActionTarget& t);
void apply_go_to_page(PageActionTarget& t, uint64_t index);
// Nothing on the endless page. `page_background` is the setting for new pages (none: the
// current page's background).
void apply_new_page(PageActionTarget& t, std::optional<Background> page_background);
void apply_delete_page(PageActionTarget& t, std::optional<DeletedPage>& deleted);
void apply_restore_deleted_page(PageActionTarget& t, std::optional<DeletedPage>& deleted);
void apply_toggle_bookmark(PageActionTarget& t, uint64_t page_id);
void apply_move_page(PageActionTarget& t, int64_t delta);
// Nothing on the endless page, for the same reason as apply_next_page. The page is read at once
// when it is still loading: its copy needs the content.
void apply_duplicate_page(PageActionTarget& t);
// `page_background` is the setting; it follows the choice and is saved when it changed. A page
// still loading keeps its background (its file would override it).
void apply_set_page_background(PageActionTarget& t, Background background,
                               std::optional<Background>& page_background);
void apply_unlock_damaged_page(PageActionTarget& t, uint64_t page_id);
void apply_set_page_title(PageActionTarget& t, uint64_t page_id, std::string_view title);

// The interface's layout flags, which SetLayout keeps in step with the manifest.
struct LayoutFlags {
  bool& endless;
  bool& continuous;
};
void apply_set_layout(PageActionTarget& t, Layout layout, LayoutFlags flags);

// The 1-based number of the page deleted last when it came from the notebook with this id.
std::optional<size_t> restorable_page_number(const std::optional<DeletedPage>& deleted, std::string_view notebook_id);

}  // namespace tavrin
