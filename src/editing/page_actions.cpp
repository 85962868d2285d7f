/*
 * Carries out the page, layout and history actions on the document and passes their effects to the
 * host. An action typically checks its target, changes the document, syncs the manifest's page
 * list, queues what has to be saved and ends with title, toast or redraw. doc.current is the state
 * they share: once it changes, current_page() means the new page, so the load, renderer and save
 * calls come after it. Refusals by the document show up as an empty or false result or an
 * unchanged page count, and end the action before anything is queued.
 */
#include "editing/page_actions.h"

#include <algorithm>
#include <limits>

#include "editing/endless_page.h"
#include "i18n/i18n.h"
#include "model/page_title.h"

namespace tavrin {
namespace {

// The German text is the lookup key, and the number is filled in after translation, so a
// translation has to keep the {number} placeholder.
std::string numbered(std::string_view german, uint64_t number) {
  return format_named(tr(german), {{"number", number}});
}

// Queues the listed pages and then the manifest.
void mark_pages_changed(PageActionTarget& t, const std::vector<uint64_t>& ids) {
  // The page list is synced before the loop because each queued page is handed over together with
  // the manifest. Ids that no longer belong to a page are skipped.
  t.host.sync_manifest_pages(t.manifest, t.doc);
  for (uint64_t id : ids) {
    if (const Page* p = find_page(t.doc, id)) t.host.queue_page_save(*p, t.manifest);
  }
  t.host.request_manifest_save(t.manifest);
}

void history_step(PageActionTarget& t, bool forward) {
  // The open edit is committed before the history is touched, so the step starts from a page that
  // already contains it.
  t.host.finish_active_edit();
  auto changed = forward ? redo(t.doc, t.space) : undo(t.doc, t.space);
  if (!changed) return;  // empty stack: nothing changed, no redraw
  t.host.clear_selection();
  t.host.sync_renderer_page(t.doc.current_page());
  mark_pages_changed(t, *changed);
  t.host.update_title();
  t.host.request_redraw();
}

// Accepts the values up to DotGrid, so an enumerator added behind it is rejected until this bound
// is moved. valid_layout depends on Endless in the same way.
bool valid_background(Background b) { return static_cast<uint8_t>(b) <= static_cast<uint8_t>(Background::DotGrid); }
bool valid_layout(Layout l) { return static_cast<uint8_t>(l) <= static_cast<uint8_t>(Layout::Endless); }

}  // namespace

void touch_current_page(PageActionTarget& t) {
  t.host.sync_manifest_pages(t.manifest, t.doc);
  t.host.queue_page_save(t.doc.current_page(), t.manifest);
}

// The index is not checked here: the caller has to pass one inside the list. Passing the current
// index is allowed and runs the whole sequence again.
void switch_to_page(PageActionTarget& t, size_t index) {
  t.doc.current = index;
  t.host.request_page_load(t.doc, index);
  t.host.sync_renderer_page(t.doc.current_page());
  t.manifest.current_page_index = index;
  t.host.sync_manifest_pages(t.manifest, t.doc);
  // Only the manifest changed (the current page): the page itself is written only when it is
  // edited, or when next-page has just made it.
  t.host.request_manifest_save(t.manifest);
  t.host.update_title();
  t.host.request_redraw();
}

void go_to_page(PageActionTarget& t, size_t index) {
  // Unlike switch_to_page, this leaves the current page untouched, without even a redraw.
  if (index >= t.doc.pages.size() || index == t.doc.current) return;
  t.host.clear_selection();
  t.doc.current = index;
  t.host.request_page_load(t.doc, index);
  t.host.sync_renderer_page(t.doc.current_page());
  t.host.sync_manifest_pages(t.manifest, t.doc);
  t.host.request_manifest_save(t.manifest);
  t.host.update_title();
  t.host.request_redraw();
}

void apply_undo(PageActionTarget& t) { history_step(t, false); }
void apply_redo(PageActionTarget& t) { history_step(t, true); }

void apply_previous_page(PageActionTarget& t) {
  t.host.clear_selection();
  // On the first page the whole switch still runs: the page is loaded if needed, the title
  // refreshed.
  switch_to_page(t, t.doc.current == 0 ? 0 : t.doc.current - 1);
}

void apply_next_page(PageActionTarget& t) {
  t.host.clear_selection();
  // The count tells an appended page from a mere step forward; only the appended one is queued
  // below.
  const size_t pages_before = t.doc.pages.size();
  t.doc.next_page();
  // Copied before switch_to_page queues the manifest, so that the saved counter covers an id just
  // used.
  t.manifest.next_page_id = t.doc.next_page_id;
  switch_to_page(t, t.doc.current);
  // A page appended at the end has no file yet.
  if (t.doc.pages.size() != pages_before) t.host.queue_page_save(t.doc.current_page(), t.manifest);
}

void apply_go_to_page(PageActionTarget& t, uint64_t index) {
  // Compared at 64 bits before the cast, so a large index cannot wrap into a valid one where
  // size_t is narrower.
  if (index >= t.doc.pages.size()) return;
  t.host.clear_selection();
  switch_to_page(t, static_cast<size_t>(index));
}

void apply_new_page(PageActionTarget& t, std::optional<Background> page_background) {
  if (shows_endless_page(t.doc)) return;
  const Background background = page_background.value_or(t.doc.current_page().background);
  const size_t pages_before = t.doc.pages.size();
  const size_t i = t.doc.insert_page_after_current(background);
  if (t.doc.pages.size() == pages_before) return;  // no page id is free: the frame says so
  t.host.sync_manifest_pages(t.manifest, t.doc);
  go_to_page(t, i);
  // Messages count from 1: index 2 is announced as page 3.
  t.host.set_toast(numbered("Seite {number} eingefügt", i + 1));
}

void apply_delete_page(PageActionTarget& t, std::optional<DeletedPage>& deleted) {
  // Read before the deletion, which can change doc.current. The record and the message both need
  // the old position.
  const size_t k = t.doc.current;
  std::optional<Page> removed = t.doc.delete_current_page();
  if (!removed) return;  // the only page stays, without a word
  t.host.clear_selection();
  t.host.request_page_load(t.doc, t.doc.current);
  t.host.sync_renderer_page(t.doc.current_page());
  t.host.sync_manifest_pages(t.manifest, t.doc);
  t.host.request_manifest_save(t.manifest);
  // The page's file stays on disk; only the record of the last deletion is kept.
  deleted = DeletedPage{t.manifest.id, k, std::move(*removed)};
  t.host.set_toast(numbered("Seite {number} gelöscht – im Menü ☰ wiederherstellbar", k + 1));
  t.host.update_title();
  t.host.request_redraw();
}

void apply_restore_deleted_page(PageActionTarget& t, std::optional<DeletedPage>& deleted) {
  if (!deleted) return;
  // Kept for its own notebook while another one is open.
  if (deleted->notebook != t.manifest.id) return;
  DeletedPage record = std::move(*deleted);
  // Emptied before the insertion, so one record restores one page and a repeated action finds
  // nothing.
  deleted.reset();
  t.host.clear_selection();
  // Clamping keeps a large stored index large where size_t is narrower, instead of letting the
  // cast wrap to a small one. The message uses the index insert_page returns, not the stored one.
  const size_t index = static_cast<size_t>(std::min<uint64_t>(record.index, std::numeric_limits<size_t>::max()));
  const size_t i = t.doc.insert_page(index, std::move(record.page));
  t.host.sync_renderer_page(t.doc.current_page());
  t.host.sync_manifest_pages(t.manifest, t.doc);
  t.host.queue_page_save(t.doc.current_page(), t.manifest);
  t.host.request_manifest_save(t.manifest);
  t.host.set_toast(numbered("Seite {number} wiederhergestellt", i + 1));
  t.host.update_title();
  t.host.request_redraw();
}

void apply_toggle_bookmark(PageActionTarget& t, uint64_t page_id) {
  Page* page = find_page(t.doc, page_id);
  if (page == nullptr || page->read_only) return;
  // The old state is kept because the message is chosen after the flag has been flipped.
  const bool was_set = page->bookmarked;
  page->bookmarked = !was_set;
  t.host.sync_manifest_pages(t.manifest, t.doc);
  t.host.queue_page_save(*page, t.manifest);
  t.host.set_toast(std::string(tr(was_set ? "Lesezeichen entfernt" : "Lesezeichen gesetzt")));
  t.host.request_redraw();
}

void apply_move_page(PageActionTarget& t, int64_t delta) {
  const uint64_t current = t.doc.current;
  uint64_t target = 0;
  // The two directions end differently. Going back stops at the first page: from index 2, a delta
  // of -5 gives target 0. Going forward past the end does nothing: from index 2 of 5 pages, a
  // delta of 4 gives 6, which the range check drops. An overflowing sum is held at UINT64_MAX and
  // dropped likewise.
  if (delta >= 0) {
    const uint64_t step = static_cast<uint64_t>(delta);
    target = step > UINT64_MAX - current ? UINT64_MAX : current + step;
  } else {
    // -(delta + 1) + 1 is |delta| without overflowing at the smallest value.
    const uint64_t back = static_cast<uint64_t>(-(delta + 1)) + 1;
    target = back >= current ? 0 : current - back;
  }
  if (target >= t.doc.pages.size()) return;
  if (!t.doc.move_page(t.doc.current, static_cast<size_t>(target))) return;
  t.host.sync_manifest_pages(t.manifest, t.doc);
  t.host.request_manifest_save(t.manifest);
  t.host.sync_renderer_page(t.doc.current_page());
  t.host.update_title();
  t.host.set_toast(numbered("Seite auf Position {number} verschoben", target + 1));
  t.host.request_redraw();
}

void apply_duplicate_page(PageActionTarget& t) {
  if (shows_endless_page(t.doc)) return;
  t.host.finish_active_edit();
  // Commit, load and copy have to stay in this order: the copy is made from the page in memory, so
  // the open edit and the file's content must both be there first.
  t.host.ensure_page_loaded(t.doc, t.doc.current);
  const size_t pages_before = t.doc.pages.size();
  const size_t i = duplicate_page(t.doc);
  // duplicate_page returns an index in either case, so the unchanged count is what reveals that no
  // copy was made.
  if (t.doc.pages.size() == pages_before) return;  // the ids are not there: the frame says so
  t.host.clear_selection();
  t.host.sync_manifest_pages(t.manifest, t.doc);
  touch_current_page(t);
  t.host.sync_renderer_page(t.doc.current_page());
  t.host.update_title();
  t.host.set_toast(numbered("Seite dupliziert (Seite {number})", i + 1));
  t.host.request_redraw();
}

void apply_set_page_background(PageActionTarget& t, Background background,
                               std::optional<Background>& page_background) {
  if (!valid_background(background) || !t.doc.current_page().loaded) return;
  // An empty setting differs from every background, so the first choice is saved even if it
  // matches the page. Choosing the same one again skips the settings write but still applies it to
  // the page.
  if (page_background != background) {
    page_background = background;
    t.host.save_settings();
  }
  t.doc.current_page().background = background;
  t.host.sync_renderer_page(t.doc.current_page());
  touch_current_page(t);
  t.host.update_title();
  t.host.request_redraw();
}

void apply_unlock_damaged_page(PageActionTarget& t, uint64_t page_id) {
  t.doc.page_map_remove(page_id);
  // It keeps the content it was given when its load failed.
  if (Page* page = find_page(t.doc, page_id)) page->read_only = false;
  touch_current_page(t);
  t.host.request_redraw();
}

void apply_set_page_title(PageActionTarget& t, uint64_t page_id, std::string_view title) {
  // A refused title ends here, with nothing queued and the window title left alone.
  if (!set_page_title(t.doc.pages, page_id, title)) return;
  if (const Page* page = find_page(t.doc, page_id)) {
    t.host.sync_manifest_pages(t.manifest, t.doc);
    t.host.queue_page_save(*page, t.manifest);
  }
  // No redraw: the sidebar that set it is being drawn anyway.
  t.host.update_title();
}

void apply_set_layout(PageActionTarget& t, Layout layout, LayoutFlags flags) {
  if (!valid_layout(layout)) return;
  // convert records that the page itself was rewritten, endless what the flag becomes. Endless to
  // endless sets only endless, endless to A4 only convert, pages to endless both, and a change
  // among the paged layouts neither.
  bool convert = false;
  bool endless = false;
  if (shows_endless_page(t.doc)) {
    if (layout == Layout::Endless) {
      endless = true;
    } else {
      // The conversion is tried before the manifest and the flags are written, so a refusal leaves
      // the layout as it was and only shows the error.
      if (!endless_page_to_a4(t.doc.pages[0], t.doc.pages.size())) {
        t.host.set_error_toast(std::string(tr("Zurück zu Seiten geht nur, solange alles im Startausschnitt liegt")));
        t.host.request_redraw();
        return;
      }
      convert = true;
    }
  } else if (layout == Layout::Endless) {
    if (!page_to_endless(t.doc.current_page(), t.doc.pages.size())) {
      t.host.set_error_toast(std::string(tr("Endlos geht nur bei einem Notizbuch mit einer einzigen Seite ohne PDF")));
      t.host.request_redraw();
      return;
    }
    convert = true;
    endless = true;
  }
  t.manifest.layout = layout;
  // flags is passed by value but holds references, so these assignments reach the interface's own
  // variables.
  flags.endless = endless;
  flags.continuous = layout == Layout::Continuous;
  // Without a conversion the page content is unchanged, so saving the manifest is enough and the
  // selection and view survive.
  if (!convert) {
    t.host.request_manifest_save(t.manifest);
    t.host.request_redraw();
    return;
  }
  // After a conversion the selection and the view still belong to the old page form, so both are
  // reset and the rewritten page is queued.
  t.host.clear_selection();
  t.host.sync_renderer_page(t.doc.current_page());
  t.host.reset_view();
  touch_current_page(t);
  t.host.request_redraw();
}

std::optional<size_t> restorable_page_number(const std::optional<DeletedPage>& deleted, std::string_view notebook_id) {
  // A record from another notebook counts as none here, matching apply_restore_deleted_page, which
  // would ignore it. A stored index of 0 yields 1.
  if (!deleted || deleted->notebook != notebook_id) return std::nullopt;
  return static_cast<size_t>(deleted->index) + 1;
}

}  // namespace tavrin
