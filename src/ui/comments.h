// Page comments over the canvas: a marker per comment on the pages shown, the open comment's
// window (author, age, text; done or reopen, edit, delete) and the editor that writes a new
// comment or changes one. The bodies push the comment actions; the dispatcher changes the page.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "interface/action.h"
#include "interface/ui_state.h"
#include "model/page.h"

namespace tavrin::ui {

// A page whose comments are shown, with its top-left corner in the current page's units.
struct CommentPage {
  const Page* page = nullptr;
  Vec2 offset;
};

// Markers, the open comment's window and the editor. `now_secs` is the wall clock in seconds
// (none when it cannot be read). Needs a toolkit frame and a view transform.
void comment_overlays(UiState& ui, ActionList& actions, std::span<const CommentPage> pages,
                      std::optional<uint64_t> now_secs);

// The open comment's window body; clears `ui.overlays.open_comment` when one of its buttons closes it.
void comment_popup(const Comment& comment, uint64_t page_id, std::optional<uint64_t> now_secs, UiState& ui,
                   ActionList& actions);

// The editor's body: heading, the text field (editing `pending.text`) and its buttons. True
// when it asks to close (saved or cancelled).
bool comment_editor(PendingComment& pending, ActionList& actions);

}  // namespace tavrin::ui
