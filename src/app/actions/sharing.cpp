// Synchronising now and sharing notebooks: each starts the work in the background and returns;
// the outcome comes back through the sync record, which the frame copies into the interface.
// The notebook files are saved first, so that the round or the share has them as they are.
#include "app/actions/effects.h"
#include "app/actions/handlers.h"
#include "sync/share_ops.h"

namespace tavrin::actions {
namespace {

// A failed save is reported by the autosave itself; the round takes what is on disk.
void save_before_sync(AppState& state) {
  if (state.notebook.autosave) (void)flush_autosave(*state.notebook.autosave);
}

}  // namespace

void run(AppState& state, action::SyncNow&, ActionFrame&) {
  save_before_sync(state);
  request_sync(state.workers.sync, 0);
  request_redraw(state);
}

// The share window looks at the sync view every frame: no redraw is needed.
void run(AppState& state, action::SearchSharees& a, ActionFrame&) { start_sharee_search(state.workers.sync, a.query); }

void run(AppState& state, action::CreateShare& a, ActionFrame&) {
  save_before_sync(state);
  start_create_share(state.workers.sync, a.notebook, std::move(a.share_with), a.is_group ? 1 : 0);
  request_redraw(state);
}

void run(AppState& state, action::DeleteShare& a, ActionFrame&) {
  start_delete_share(state.workers.sync, std::move(a.share_id));
  request_redraw(state);
}

}  // namespace tavrin::actions
