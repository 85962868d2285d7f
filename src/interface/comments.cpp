/*
 * Holds the rules behind page comments: how an age is worded, which text is kept, which window is
 * open and how the list of a page changes. An action first finds its page with `comment_page` and
 * then passes it to one of the edit functions, which report whether the id was found.
 */
#include "interface/comments.h"

#include <algorithm>
#include <bit>

#include "i18n/i18n.h"
#include "storage/assets.h"

namespace tavrin {

std::string comment_age_text(std::optional<uint64_t> now_secs, uint64_t created) {
  // The comparison also protects the unsigned subtraction, which would wrap to a huge age for a
  // later creation time.
  const uint64_t s = now_secs && *now_secs > created ? *now_secs - created : 0;
  if (s <= 59) return std::string(tr("gerade eben"));
  const auto filled = [](std::string_view templ, uint64_t n) {
    return format_named(tr(templ), {{"n", std::to_string(n)}});
  };
  // Division drops the remainder: 3599 s reads as 59 minutes, 86399 s as 23 hours.
  if (s <= 3599) return filled("vor {n} Min.", s / 60);
  if (s <= 86399) return filled("vor {n} Std.", s / 3600);
  return filled("vor {n} Tag(en)", s / 86400);
}

std::optional<std::string> comment_text_to_save(std::string_view text) {
  constexpr std::string_view kSpace = " \t\n\r\f\v";
  const size_t first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return std::nullopt;
  const size_t last = text.find_last_not_of(kSpace);
  return std::string(text.substr(first, last - first + 1));
}

bool comment_marker_on_screen(const UiRect& screen, float x, float y) {
  constexpr float kMargin = 20.0f;
  return x >= screen.min_x - kMargin && x <= screen.max_x + kMargin && y >= screen.min_y - kMargin &&
         y <= screen.max_y + kMargin;
}

void click_comment_marker(std::optional<OpenComment>& open, uint64_t page_id, uint64_t comment_id) {
  if (open && open->page_id == page_id && open->comment_id == comment_id) {
    open.reset();
  } else {
    open = OpenComment{page_id, comment_id};
  }
}

uint64_t new_comment_id(std::string_view device, WallTime now) {
  const std::array<uint8_t, 32> digest = sha256(device);
  uint64_t h = 0;
  // Runs from byte 7 down to byte 0, so byte 0 ends in the lowest bits.
  for (int i = 7; i >= 0; --i) h = (h << 8) | digest[static_cast<size_t>(i)];
  const uint64_t nanos = now.secs * 1000000000ull + now.nanos;  // wraps, as intended
  const uint64_t id = (std::rotl(h, 29) ^ nanos) & ((uint64_t{1} << 53) - 1);
  return id == 0 ? 1 : id;
}

Page* comment_page(Document& doc, uint64_t page_id) {
  for (size_t i = 0; i < doc.pages.size(); ++i) {
    // A page with the right id that is not loaded is passed over and the search goes on.
    if (doc.pages.id(i) == page_id && doc.pages.loaded(i)) return &doc.pages[i];
  }
  return nullptr;
}

// Stops at the first comment with the id, whereas `remove_comments` drops all that carry it.
bool edit_comment_text(Page& page, uint64_t comment_id, std::string text) {
  for (Comment& c : page.comments) {
    if (c.id == comment_id) {
      c.text = std::move(text);
      return true;
    }
  }
  return false;
}

bool set_comment_done_flag(Page& page, uint64_t comment_id, bool done) {
  for (Comment& c : page.comments) {
    if (c.id == comment_id) {
      c.done = done;
      return true;
    }
  }
  return false;
}

bool remove_comments(Page& page, uint64_t comment_id) {
  const size_t before = page.comments.size();
  std::erase_if(page.comments, [&](const Comment& c) { return c.id == comment_id; });
  return page.comments.size() != before;
}

}  // namespace tavrin
