// Page comments: adding, editing, marking done and deleting. Comments keep no undo history.
#include "app/actions/comments.h"

#include <string>

#include "app/actions/effects.h"
#include "app/actions/handlers.h"
#include "i18n/i18n.h"
#include "interface/comments.h"
#include "storage/paths.h"

namespace tavrin::actions {
namespace {

// A notebook another instance holds is open read-only: its comments cannot be saved, and the
// user is told so instead of seeing a change that would be lost. Else the page to change.
Page* writable_comment_page(AppState& state, uint64_t page_id) {
  // Only a switched-off autosave refuses the change. With no autosave at all the page is still
  // handed out and changed, and queue_page then has nothing to queue it on.
  if (state.notebook.autosave && state.notebook.autosave->disabled) {
    error_toast(state, std::string(tr("Schreibgeschützt – Kommentar nicht gespeichert")));
    request_redraw(state);
    return nullptr;
  }
  // Null when the id finds no page. Callers test for it and return at once, so nothing is queued
  // and no redraw is asked for.
  return comment_page(state.notebook.document, page_id);
}

// Called last, once the change is made, so that the page handed to the autosave already holds it.
void saved_and_shown(AppState& state, const Page& page) {
  queue_page(state, page);
  request_redraw(state);
}

}  // namespace

// The comment is built completely before it is appended, so the page never holds one without id,
// author or text.
void add_page_comment(AppState& state, uint64_t page_id, std::string text, Vec2 position) {
  Page* page = writable_comment_page(state, page_id);
  if (page == nullptr) return;
  // One clock reading serves both the id and the creation time, so the two cannot disagree.
  const WallTime now = system_wall_clock().now();
  const std::string device = device_name();
  Comment c;
  c.id = new_comment_id(device, now);
  // The user name decides only the author shown. The id is made from the device name either way,
  // so setting or changing the user name does not alter how ids are formed.
  c.author = state.ui.overlays.user_name ? *state.ui.overlays.user_name : device;
  c.created = now.secs;
  c.x = position.x;
  c.y = position.y;
  c.text = std::move(text);
  page->comments.push_back(std::move(c));
  saved_and_shown(state, *page);
}

void edit_page_comment(AppState& state, uint64_t page_id, std::string text, uint64_t comment_id) {
  Page* page = writable_comment_page(state, page_id);
  if (page == nullptr) return;
  (void)edit_comment_text(*page, comment_id, std::move(text));
  saved_and_shown(state, *page);
}

// The wanted state is passed in rather than flipped here, so the same request run twice ends in
// the same state.
void set_comment_done(AppState& state, uint64_t page_id, uint64_t comment_id, bool done) {
  Page* page = writable_comment_page(state, page_id);
  if (page == nullptr) return;
  (void)set_comment_done_flag(*page, comment_id, done);
  saved_and_shown(state, *page);
}

void delete_page_comment(AppState& state, uint64_t page_id, uint64_t comment_id) {
  Page* page = writable_comment_page(state, page_id);
  if (page == nullptr) return;
  (void)remove_comments(*page, comment_id);
  saved_and_shown(state, *page);
}

// The text is moved out of the action, which apply_action discards afterwards. The frame stays
// unnamed because comments need neither the thumbnail list nor the event loop.
void run(AppState& state, action::AddComment& a, ActionFrame&) {
  add_page_comment(state, a.page_id, std::move(a.text), a.position);
}
void run(AppState& state, action::EditComment& a, ActionFrame&) {
  edit_page_comment(state, a.page_id, std::move(a.text), a.comment_id);
}
void run(AppState& state, action::SetCommentDone& a, ActionFrame&) {
  set_comment_done(state, a.page_id, a.comment_id, a.done);
}
void run(AppState& state, action::DeleteComment& a, ActionFrame&) {
  delete_page_comment(state, a.page_id, a.comment_id);
}

}  // namespace tavrin::actions
