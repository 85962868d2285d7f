/*
 * Hands out page and stroke ids for a document and edits its page list: adding, inserting,
 * deleting, moving and duplicating pages while `current` stays a valid index. Ids come from the
 * document's two counters, and once a counter has reached its end, from a downward search for
 * values that neither the pages nor the undo and redo histories in memory hold. When that search
 * fails too, the operation leaves the page list unchanged and a process-wide flag is raised, which
 * `take_ids_exhausted_notice` reads and clears. Building a document from existing pages first
 * lifts both counters past the ids found there, so later ids do not collide with them.
 */
#include "model/document.h"

#include <algorithm>
#include <atomic>
#include <type_traits>

#include "model/new_ids.h"

namespace tavrin {

namespace {

// Shared by all documents of the process, so a raised flag does not tell which document ran out.
std::atomic<bool> ids_exhausted{false};

// Declared ahead because the two functions call each other: a page change entry can carry whole
// saved histories, whose entries are walked in turn.
void add_history_ids(const History& history, std::vector<uint64_t>& out);

void add_stroke_ids(const std::vector<Stroke>& strokes, std::vector<uint64_t>& out) {
  for (const Stroke& s : strokes) out.push_back(s.id);
}

// Collects every stroke id an entry mentions. Duplicates may land in `out`; `largest_free_ids`
// tolerates them.
void add_entry_ids(const HistoryEntry& entry, std::vector<uint64_t>& out) {
  std::visit(
      [&out](const auto& e) {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, HistoryEntry::StrokeAdded>) {
          out.push_back(e.stroke.id);
        } else if constexpr (std::is_same_v<E, HistoryEntry::StrokesAdded> ||
                             std::is_same_v<E, HistoryEntry::StrokesRemoved>) {
          add_stroke_ids(e.strokes, out);
        } else if constexpr (std::is_same_v<E, HistoryEntry::StrokeChanged>) {
          // Both states count as used, since undo or redo can bring either one back.
          out.push_back(e.before.id);
          out.push_back(e.after.id);
        } else if constexpr (std::is_same_v<E, HistoryEntry::StrokesReplaced>) {
          add_stroke_ids(e.before, out);
          add_stroke_ids(e.after, out);
        } else if constexpr (std::is_same_v<E, HistoryEntry::StrokesErased>) {
          add_stroke_ids(e.removed, out);
          add_stroke_ids(e.added, out);
        } else if constexpr (std::is_same_v<E, HistoryEntry::PagesChanged>) {
          if (!e.change) return;
          for (const StrokeMove& m : e.change->moves) {
            out.push_back(m.before.id);
            out.push_back(m.after.id);
          }
          for (const auto& [page_id, saved] : e.change->saved_histories) add_history_ids(saved, out);
        }
      },
      entry.v);
}

void add_history_ids(const History& history, std::vector<uint64_t>& out) {
  for (const HistoryEntry& e : history.undo) add_entry_ids(e, out);
  for (const HistoryEntry& e : history.redo) add_entry_ids(e, out);
}

// `count` ids: the counter's values while it can go on, then the largest ids not in use; none
// (and the document told) when there are not enough.
std::optional<std::vector<uint64_t>> take_ids(Document& doc, uint64_t& counter, size_t count,
                                              std::vector<uint64_t> (*in_use)(const Document&)) {
  std::vector<uint64_t> ids;
  ids.reserve(count);
  while (ids.size() < count && counter != UINT64_MAX) ids.push_back(counter++);
  // Example: with the counter at UINT64_MAX - 2 and four ids wanted, the loop yields UINT64_MAX -
  // 2 and UINT64_MAX - 1 and stops. The other two come from the search, which starts at
  // UINT64_MAX, a value the counter itself never gives out.
  if (ids.size() < count) {
    std::vector<uint64_t> used = in_use(doc);
    // The ids just taken from the counter are not in the document yet, so `in_use` cannot report
    // them; without this line the search could give them out a second time.
    used.insert(used.end(), ids.begin(), ids.end());
    std::optional<std::vector<uint64_t>> free = largest_free_ids(std::move(used), count - ids.size());
    if (!free) {
      ids_exhausted = true;
      return std::nullopt;
    }
    ids.insert(ids.end(), free->begin(), free->end());
  }
  return ids;
}

// `front()` needs a non-empty list, which holds because both callers ask for exactly one id.
std::optional<uint64_t> take_one(std::optional<std::vector<uint64_t>> ids) {
  if (!ids) return std::nullopt;
  return ids->front();
}

std::vector<uint64_t> page_ids_in_use(const Document& doc) {
  std::vector<uint64_t> ids;
  ids.reserve(doc.pages.size());
  for (size_t i = 0; i < doc.pages.size(); ++i) ids.push_back(doc.pages.id(i));
  return ids;
}

std::vector<uint64_t> stroke_ids_in_use(const Document& doc) {
  std::vector<uint64_t> ids;
  // Only pages in memory hold strokes or history here.
  for (size_t i = 0; i < doc.pages.size(); ++i) {
    const Page* p = doc.pages.body_if_any(i);
    if (!p) continue;
    add_stroke_ids(p->strokes, ids);
    add_history_ids(p->history, ids);
  }
  return ids;
}

}  // namespace

// Walks down from UINT64_MAX beside the sorted used ids, so each used id is passed once. Example:
// used {MAX, MAX, MAX - 2} and count 2 give MAX - 1 and MAX - 3; the second MAX is skipped by the
// inner loop. A count of 0 gives an empty list, not a failure.
std::optional<std::vector<uint64_t>> largest_free_ids(std::vector<uint64_t> used, size_t count) {
  std::sort(used.begin(), used.end());
  std::vector<uint64_t> free;
  free.reserve(count);
  uint64_t candidate = UINT64_MAX;
  auto it = used.rbegin();
  while (free.size() < count) {
    while (it != used.rend() && *it > candidate) ++it;
    if (it != used.rend() && *it == candidate) {
      ++it;
    } else {
      free.push_back(candidate);
    }
    // Stops at 1, so 0 is never given out and the candidate cannot wrap around.
    if (candidate == 1) break;
    --candidate;
  }
  if (free.size() < count) return std::nullopt;
  return free;
}

// Reading and clearing are one atomic step, so a notice is reported once; several failures before
// the call merge into one.
bool take_ids_exhausted_notice() { return ids_exhausted.exchange(false); }

std::optional<uint64_t> take_page_id(Document& doc) { return take_one(take_page_ids(doc, 1)); }
std::optional<uint64_t> take_stroke_id(Document& doc) { return take_one(take_stroke_ids(doc, 1)); }

std::optional<std::vector<uint64_t>> take_page_ids(Document& doc, size_t count) {
  return take_ids(doc, doc.next_page_id, count, page_ids_in_use);
}

std::optional<std::vector<uint64_t>> take_stroke_ids(Document& doc, size_t count) {
  return take_ids(doc, doc.next_stroke_id, count, stroke_ids_in_use);
}

// All ids are obtained before the first stroke is touched, so on failure the strokes keep their
// old ids.
bool give_new_stroke_ids(Document& doc, std::vector<Stroke>& strokes) {
  const std::optional<std::vector<uint64_t>> ids = take_stroke_ids(doc, strokes.size());
  if (!ids) return false;
  for (size_t i = 0; i < strokes.size(); ++i) strokes[i].id = (*ids)[i];
  return true;
}

// The caller gives it its id.
Page Document::fresh_page(Background background) {
  Page p;
  p.id = 0;
  // An empty page list has no current page to copy the size from, hence A4.
  p.size = current < pages.size() ? pages[current].size : kA4PageSize;
  p.loaded = true;
  p.background = background;
  p.made_here = new_made_here_mark();
  return p;
}

Document Document::create() {
  Document doc;
  doc.append_page(Background::Grid5mm);
  return doc;
}

Document Document::from_pages(std::vector<Page> pages, size_t current, uint64_t next_stroke_id,
                              uint64_t next_page_id) {
  return from_page_list(PageList(std::move(pages)), current, next_stroke_id, next_page_id);
}

Document Document::from_page_list(PageList pages, size_t current, uint64_t next_stroke_id, uint64_t next_page_id) {
  Document doc;
  doc.next_stroke_id = next_stroke_id;
  doc.next_page_id = next_page_id;
  for (size_t i = 0; i < pages.size(); ++i) {
    doc.next_page_id = std::max(doc.next_page_id, id_after(pages.id(i)));
    // A page without a body holds no strokes in memory.
    if (const Page* p = pages.body_if_any(i)) {
      for (const Stroke& s : p->strokes) doc.next_stroke_id = std::max(doc.next_stroke_id, id_after(s.id));
    }
  }
  // Moved only after the loop above, which still reads the ids from `pages`.
  doc.pages = std::move(pages);
  if (doc.pages.empty()) {
    doc.current = 0;
    doc.append_page(Background::Grid5mm);
  }
  // An index out of range falls back to the first page, not the last.
  doc.current = current < doc.pages.size() ? current : 0;
  return doc;
}

size_t Document::append_page(Background background) {
  const std::optional<uint64_t> id = take_page_id(*this);
  if (!id) return current;  // no page id is free: none added
  Page p = fresh_page(background);
  p.id = *id;
  pages.push_back(std::move(p));
  return pages.size() - 1;
}

size_t Document::insert_page_after_current(Background background) {
  const std::optional<uint64_t> id = take_page_id(*this);
  if (!id) return current;  // no page id is free: none inserted
  Page p = fresh_page(background);
  p.id = *id;
  const size_t at = std::min(current + 1, pages.size());
  pages.insert(pages.begin() + static_cast<std::ptrdiff_t>(at), std::move(p));
  return at;
}

// The page keeps the id it brings, so the counter is lifted past it. Unlike the two functions
// above, this one also makes the new page current.
size_t Document::insert_page(size_t index, Page page) {
  next_page_id = std::max(next_page_id, id_after(page.id));
  const size_t at = std::min(index, pages.size());
  pages.insert(pages.begin() + static_cast<std::ptrdiff_t>(at), std::move(page));
  current = at;
  return at;
}

std::optional<Page> Document::delete_current_page() {
  // The last remaining page is never removed, so `pages.size() - 1` below cannot underflow.
  if (pages.size() <= 1) return std::nullopt;
  Page removed = std::move(pages[current]);
  pages.erase(pages.begin() + static_cast<std::ptrdiff_t>(current));
  page_map_remove(removed.id);
  // The following page moves up into the gap and becomes current; after deleting the last of three
  // pages (index 2), `current` becomes 1.
  current = std::min(current, pages.size() - 1);
  return removed;
}

bool Document::move_page(size_t from, size_t to) {
  if (from >= pages.size() || to >= pages.size() || from == to) return false;
  ++layout_revision;
  pages.move(from, to);
  // Keeps the same page current. With `current` 2, moving page 0 to 3 shifts it down to 1, and
  // moving page 4 to 1 shifts it up to 3.
  if (current == from) {
    current = to;
  } else if (from < current && current <= to) {
    --current;
  } else if (to <= current && current < from) {
    ++current;
  }
  return true;
}

void Document::next_page() {
  if (current + 1 < pages.size()) {
    ++current;
    return;
  }
  // A fresh page takes the current page's size: after the endless page it would be a second
  // endless page, and the notebook would no longer be endless.
  if (shows_endless_page(*this)) return;
  // If no page id is free, `append_page` returns `current`, and the position stays as it was.
  current = append_page(pages.background(current));
}

bool shows_endless_page(const Document& doc) {
  return doc.pages.size() == 1 && doc.pages.page_size(0) == kEndlessPageSize;
}

size_t duplicate_page(Document& doc) {
  // A reference into the page list, so everything needed from the source is read before the insert
  // below.
  const Page& src = doc.pages[doc.current];
  Page copy;
  const std::optional<uint64_t> id = take_page_id(doc);
  if (!id) return doc.current;  // no page id is free: no copy
  copy.id = *id;
  copy.made_here = new_made_here_mark();
  copy.size = src.size;
  copy.background = src.background;
  copy.pdf_background = src.pdf_background;
  copy.title = src.title;
  copy.bookmarked = src.bookmarked;
  copy.outline_level = src.outline_level;
  // Failing here leaves the page list as it was, though the page id taken above may already have
  // advanced its counter.
  const std::optional<std::vector<uint64_t>> stroke_ids = take_stroke_ids(doc, src.strokes.size());
  if (!stroke_ids) return doc.current;  // not enough stroke ids: no copy
  // The strokes are copied with their old ids, which the loop then overwrites. The source's undo
  // history is not copied.
  copy.strokes = src.strokes;
  for (size_t i = 0; i < copy.strokes.size(); ++i) copy.strokes[i].id = (*stroke_ids)[i];
  copy.revision = 0;
  copy.loaded = true;
  copy.read_only = false;
  copy.geometry_dirty = true;
  rebuild_geometry_cache(copy);
  const size_t at = std::min(doc.current + 1, doc.pages.size());
  doc.pages.insert(doc.pages.begin() + static_cast<std::ptrdiff_t>(at), std::move(copy));
  doc.current = at;
  return at;
}

// The page records win when there are any; the plain id list serves only a manifest without them.
std::vector<uint64_t> page_id_list(const NotebookManifest& manifest) {
  if (manifest.pages.empty()) return manifest.page_ids;
  std::vector<uint64_t> ids;
  ids.reserve(manifest.pages.size());
  for (const PageMeta& m : manifest.pages) ids.push_back(m.id);
  return ids;
}

// Compares ids by position and touches the page itself only on a match; null when no page has the
// id.
Page* find_page(Document& doc, uint64_t page_id) {
  for (size_t i = 0; i < doc.pages.size(); ++i) {
    if (doc.pages.id(i) == page_id) return &doc.pages[i];
  }
  return nullptr;
}

const Page* find_page(const Document& doc, uint64_t page_id) { return find_page(const_cast<Document&>(doc), page_id); }

}  // namespace tavrin
