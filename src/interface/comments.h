// Page comments as the interface and the dispatcher decide about them: the author colours of
// markers and badges, the age shown in a comment's window, the text a save keeps, which markers
// stand on screen, the marker click, the new comment's id and the edits of a page's comment list.
// Plain functions over plain records; no toolkit.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/wall_clock.h"
#include "interface/badge.h"
#include "interface/colours.h"
#include "interface/ui_state.h"
#include "model/document.h"

namespace tavrin {


// How old a comment is, translated: "gerade eben" up to 59 s, then minutes, hours and days. A
// creation time in the future, or no clock, counts as now.
std::string comment_age_text(std::optional<uint64_t> now_secs, uint64_t created);

// The text "✔ Speichern" keeps: trimmed of white space at both ends; none when nothing is left.
std::optional<std::string> comment_text_to_save(std::string_view text);

// A marker is drawn while its point lies within the screen grown by 20 points.
bool comment_marker_on_screen(const UiRect& screen, float x, float y);

// A click on a marker: closes that comment's window when it was the open one, else opens it.
void click_comment_marker(std::optional<OpenComment>& open, uint64_t page_id, uint64_t comment_id);

// A new comment's id: the first 8 bytes of the device name's SHA-256 read as a little-endian
// number, turned left by 29 bits, XOR the time in nanoseconds; the low 53 bits, 0 made 1.
uint64_t new_comment_id(std::string_view device, WallTime now);

// The page a comment action works on: the first page with the id whose content is loaded.
Page* comment_page(Document& doc, uint64_t page_id);

// The edits of a page's comment list; each is true when a comment changed.
bool edit_comment_text(Page& page, uint64_t comment_id, std::string text);
bool set_comment_done_flag(Page& page, uint64_t comment_id, bool done);
// Removes every comment with the id, keeping the order of the others.
bool remove_comments(Page& page, uint64_t comment_id);

}  // namespace tavrin
