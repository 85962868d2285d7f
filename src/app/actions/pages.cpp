// The pages of the open notebook: history, navigation, inserting, deleting and restoring,
// moving, duplicating, bookmarks, titles, backgrounds and layout. The decisions are the page
// model's (page_actions.h); this file lends them the application.
#include "app/actions/effects.h"
#include "app/actions/handlers.h"
#include "app/page_navigation.h"
#include "app/text_layout.h"
#include "app/update_page_flags.h"
#include "i18n/i18n.h"
#include "import/import_files.h"
#include "import/pdf_pages.h"
#include "model/snapshot.h"

namespace tavrin::actions {

// Turns page actions into calls on the page model. Apart from loading all pages and inserting a
// PDF, each handler opens a PageScope on the application state and hands its target to one apply
// function, together with the action's values and whatever lies outside that target, such as the
// default background or the deleted page. Inserting a PDF takes its own path: it changes the
// document, then the manifest, queues both for saving, and only then moves the view.
void run(AppState& state, action::Undo&, ActionFrame&) {
  PageScope s(state);
  apply_undo(s.target);
}

void run(AppState& state, action::Redo&, ActionFrame&) {
  PageScope s(state);
  apply_redo(s.target);
}

void run(AppState& state, action::PreviousPage&, ActionFrame&) {
  PageScope s(state);
  apply_previous_page(s.target);
}

void run(AppState& state, action::NextPage&, ActionFrame&) {
  PageScope s(state);
  apply_next_page(s.target);
}

void run(AppState& state, action::GoToPage& a, ActionFrame&) {
  PageScope s(state);
  apply_go_to_page(s.target, a.index);
}

void run(AppState& state, action::NewPage&, ActionFrame&) {
  PageScope s(state);
  apply_new_page(s.target, state.settings.page_background);
}

void run(AppState& state, action::DeletePage&, ActionFrame&) {
  PageScope s(state);
  // The same deleted_page is passed here and to the restore action, which is how a removed page
  // finds its way back.
  apply_delete_page(s.target, state.notebook.deleted_page);
}

void run(AppState& state, action::RestoreDeletedPage&, ActionFrame&) {
  PageScope s(state);
  apply_restore_deleted_page(s.target, state.notebook.deleted_page);
}

void run(AppState& state, action::ToggleBookmark& a, ActionFrame&) {
  PageScope s(state);
  apply_toggle_bookmark(s.target, a.page_id);
}

void run(AppState& state, action::MovePage& a, ActionFrame&) {
  PageScope s(state);
  apply_move_page(s.target, a.delta);
}

void run(AppState& state, action::DuplicatePage&, ActionFrame&) {
  PageScope s(state);
  apply_duplicate_page(s.target);
}

// The pages are read on the page-load thread and arrive one by one; the frames go on meanwhile.
void run(AppState& state, action::LoadAllPages&, ActionFrame&) {
  request_all_notebook_pages(state);
  request_redraw(state);
}

void run(AppState& state, action::SetPageBackground& a, ActionFrame&) {
  PageScope s(state);
  // The default background is handed over beside the chosen one; it is the setting that new pages
  // and new notebooks start from.
  apply_set_page_background(s.target, a.background, state.settings.page_background);
}

void run(AppState& state, action::UnlockDamagedPage& a, ActionFrame&) {
  PageScope s(state);
  apply_unlock_damaged_page(s.target, a.page_id);
}

void run(AppState& state, action::SetPageTitle& a, ActionFrame&) {
  PageScope s(state);
  apply_set_page_title(s.target, a.page_id, a.title);
}

void run(AppState& state, action::SetLayout& a, ActionFrame&) {
  PageScope s(state);
  apply_set_layout(s.target, a.layout, LayoutFlags{state.page_form.endless_page, state.page_form.continuous_layout});
  // The canvas of this frame already lays the pages out in the new way.
  update_page_flags(state);
}

void run(AppState& state, action::InsertPdfPages& a, ActionFrame&) { insert_pdf_file(state, a.path); }

void insert_pdf_file(AppState& state, const std::string& path) {
  // An edit still in progress is completed first, so it belongs to its page before new pages are
  // inserted.
  finish_active_edit(state);
  // The index counts from 0 and the message from 1: with current = 2, the text says page 3. It is
  // read before go_to_page changes the current page.
  const size_t after = state.notebook.document.current + 1;
  // Both failures end here, before the manifest is touched or anything is queued for saving.
  auto fail = [&](const std::string& err) {
    error_toast(state, format_named(tr("PDF konnte nicht eingefügt werden: {err}"), {{"err", err}}));
    request_redraw(state);
  };
  Result<std::string, std::string> bytes = read_whole_import_file(path);
  if (!bytes) return fail(bytes.error());
  auto inserted = insert_pdf_pages(state.notebook.notebook_dir, state.notebook.document, *bytes, app_text_layouter());
  if (!inserted) return fail(inserted.error());
  // The range is half open. With first = 3 and end = 6, pages 3, 4 and 5 are queued and the
  // message counts 6 - 3 = 3.
  const auto [first, end] = *inserted;
  // The manifest must know the new pages before it is queued, or the saved list would lack them.
  sync_manifest_pages(state.notebook.manifest, state.notebook.document);
  for (size_t i = first; i < end; ++i) queue_page(state, state.notebook.document.pages[i]);
  queue_manifest(state);
  go_to_page(state, first, false);
  show_current_page_from_top(state);
  toast(state, format_named(tr("PDF eingefügt: {count} Seite(n) nach Seite {number}"),
                            {{"count", static_cast<uint64_t>(end - first)}, {"number", static_cast<uint64_t>(after)}}));
  request_redraw(state);
}

}  // namespace tavrin::actions
