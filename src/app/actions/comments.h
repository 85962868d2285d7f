// The four comment operations the comment actions run, each on the page named by its id (the
// first loaded page with it, not necessarily the current one). A notebook open read-only shows
// "Schreibgeschützt – Kommentar nicht gespeichert" and changes nothing; a missing page is
// silent. Otherwise the page is queued for saving and a redraw asked for.
#pragma once

#include <cstdint>
#include <string>

#include "app/app_state.h"

namespace tavrin::actions {

// The author is `UiState.user_name` when set, else the device name; the id comes from the
// device and the wall clock.
void add_page_comment(AppState& state, uint64_t page_id, std::string text, Vec2 position);
// Queued also when the comment is no longer there.
void edit_page_comment(AppState& state, uint64_t page_id, std::string text, uint64_t comment_id);
void set_comment_done(AppState& state, uint64_t page_id, uint64_t comment_id, bool done);
// Removes every comment with the id.
void delete_page_comment(AppState& state, uint64_t page_id, uint64_t comment_id);

}  // namespace tavrin::actions
