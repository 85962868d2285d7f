/*
 * Shifts page content vertically as one edit that can span several pages. A press stores the line
 * and the room above it; the release loads the affected pages, lays them end to end as one column,
 * finds a new place for each stroke in top-to-bottom order, and only then changes the document.
 * The result is a list of moves holding full before and after copies, keyed by page and stroke
 * ids. Undo and redo replay that list in opposite directions, which works after page indices have
 * shifted. Histories of the other touched pages travel inside the entry while the edit is in
 * force.
 */
#include "editing/make_space.h"
#include "model/new_ids.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <unordered_map>

#include "base/floats.h"
#include "i18n/i18n.h"
#include "model/page_strokes.h"

namespace tavrin {

namespace {

constexpr std::string_view kPdfRefusal = "Auf Seiten mit importiertem PDF lässt sich kein Platz schaffen";
constexpr std::string_view kLoadRefusal = "Platz schaffen nicht möglich: Eine der Seiten konnte nicht geladen werden";
// `{mm}` is filled in by name in make_space, so a translation has to keep that placeholder.
constexpr std::string_view kOpened = "{mm} mm Platz geschaffen (Rückgängig mit Strg+Z)";
constexpr std::string_view kClosed = "{mm} mm Platz geschlossen (Rückgängig mit Strg+Z)";

// Pages are looked up again by id because inserting and erasing shifts their indices.
std::optional<size_t> page_index_by_id(const PageList& pages, uint64_t id) {
  for (size_t i = 0; i < pages.size(); ++i) {
    if (pages.id(i) == id) return i;
  }
  return std::nullopt;
}

// The start page and the pages after it up to, not including, the next page with a PDF.
size_t range_end(const Document& doc, size_t start) {
  // The start page counts without a look at its own PDF flag; make_space tests that one itself.
  size_t end = start + 1;
  while (end < doc.pages.size() && !doc.pages[end].pdf_background) ++end;
  return end;
}

// `page` counts from the start page of the range, not from the start of the document. `stroke`
// points into a page's list and is valid only until that list or the page list changes.
struct MovingStroke {
  float y = 0.0f;  // global top in the laid-out range
  size_t page = 0;
  const Stroke* stroke = nullptr;
};

// The target in column terms: `page` may name a virtual page that does not exist in the document
// yet, and `y` is measured from the top of the start page.
struct Placement {
  size_t page = 0;
  float y = 0.0f;
};

// The range pages end to end, extended on demand with virtual pages of the last page's height.
struct PageColumn {
  // `tops` and `heights` run in parallel and need at least one entry before locate or add_virtual
  // is called, since both read existing elements.
  std::vector<float> tops;
  std::vector<float> heights;
  size_t virtual_pages = 0;

  float bottom(size_t k) const { return tops[k] + heights[k]; }

  bool add_virtual() {
    if (virtual_pages == kMaxCreatedPages) return false;
    tops.push_back(bottom(tops.size() - 1));
    heights.push_back(heights.back());
    ++virtual_pages;
    return true;
  }

  // The last page whose top is at most y (page 0 above the first), moved down past the bottom of
  // the last page with new virtual pages. None when the limit of new pages is reached.
  std::optional<size_t> locate(float y) {
    // The binary search relies on ascending tops. With tops 0, 1000, 2000 a y of 1500 gives page
    // 1, and a y of exactly 1000 also belongs to page 1, not to the bottom of page 0.
    const auto it = std::partition_point(tops.begin(), tops.end(), [y](float t) { return t <= y; });
    size_t k = it == tops.begin() ? 0 : static_cast<size_t>(it - tops.begin()) - 1;
    // With three pages of 1000, a y of 3200 lies past the last bottom at 3000; one virtual page
    // with its top at 3000 is added and the search ends there.
    while (y >= bottom(k)) {
      if (k + 1 == tops.size() && !add_virtual()) return std::nullopt;
      ++k;
    }
    return k;
  }
};

// Places the moving strokes in order; none when the placement would run away.
std::optional<std::vector<Placement>> place_strokes(const std::vector<MovingStroke>& moving, PageColumn& column,
                                                    float delta) {
  // Only opening space leaves a gap at the top of the next page; when closing, a stroke that flows
  // over starts right at the page's top.
  const float pad = delta > 0.0f ? kFlowPadding : 0.0f;
  // Sum of the shifts so far. It applies to each later stroke, so the input must be sorted from
  // top to bottom.
  float extra = 0.0f;
  std::vector<Placement> out;
  out.reserve(moving.size());
  for (const MovingStroke& m : moving) {
    const float h = m.stroke->bbox[3] - m.stroke->bbox[1];
    float y = m.y + delta + extra;
    std::optional<size_t> k = column.locate(y);
    if (!k) return std::nullopt;
    const bool fits = column.bottom(*k) >= y + h;
    // Such a stroke would hardly fit on a next page either. On a page 1000 high, anything taller
    // than 800 stays where it lands.
    const bool too_tall = h > column.heights[*k] - kTallStrokeAllowance;
    if (!fits && !too_tall) {
      // Flows onto the next page; everything after it keeps its distance to it.
      const float shift = column.bottom(*k) + pad - y;
      // Page bottom 1000, y 950, height 100, opening: the stroke would end at 1050, so the shift
      // is 1000 + 100 - 950 = 150 and it lands at 1100. The strokes after it move by the same 150.
      extra += shift;
      y += shift;
      k = column.locate(y);
      if (!k) return std::nullopt;
    }
    out.push_back(Placement{*k, y});
  }
  return out;
}

void queue_changed_pages(const std::vector<uint64_t>& ids, Document& doc, NotebookManifest& manifest,
                         AutosaveQueue& autosave) {
  autosave.sync_manifest_pages(manifest, doc);
  for (size_t i = 0; i < doc.pages.size(); ++i) {
    // The loop runs over the document's pages, so an id whose page is gone is simply passed over.
    if (std::find(ids.begin(), ids.end(), doc.pages.id(i)) != ids.end()) autosave.queue_page_save(doc.pages[i], manifest);
  }
}

// Serves both the first creation and a redo. Reusing the recorded id on redo is what lets the
// stored moves find the page again.
Page empty_page(uint64_t id, PageSize size, Background background, uint64_t made_here) {
  Page p;
  p.id = id;
  p.made_here = made_here;
  p.size = size;
  p.background = background;
  p.loaded = true;
  return p;
}

}  // namespace

float make_space_room(std::span<const Stroke> strokes, float line_y) {
  float lowest = 0.0f;
  for (const Stroke& s : strokes) {
    // The negated comparison also skips a top that is not a number, which would fail either test.
    if (std::isnan(s.bbox[3]) || !(s.bbox[1] < line_y)) continue;
    lowest = std::fmax(lowest, s.bbox[3]);
  }
  // With the line at 500 and bottoms at 300 and 420 the room is 80. A stroke from 450 to 530
  // crosses the line, which leaves no room at all.
  return std::fmax(line_y - lowest, 0.0f);
}

std::optional<std::string> begin_make_space(const Viewport& view, const Document& doc, MakeSpaceDrag& drag, float x,
                                            float y) {
  const float s = screen_scale(view);
  Vec2 p{0.0f, 0.0f};
  // Window to page: window x 300 with origin 100, scale 2 and scroll -50 gives 200 / 2 + 50 = 150.
  // A scale near zero cannot be divided by, so the point stays at 0, 0.
  if (s >= 1e-6f) p = Vec2{(x - view.origin.x) / s - view.scroll.x, (y - view.origin.y) / s - view.scroll.y};
  const Page& page = doc.current_page();
  // Written as a negated range test so that coordinates that are not numbers count as off the
  // page.
  if (!(0.0f <= p.x && p.x <= page.size[0] && 0.0f <= p.y && p.y <= page.size[1])) return std::nullopt;
  if (page.pdf_background) return std::string(tr(kPdfRefusal));
  drag = MakeSpaceDrag{true, doc.current, p.y, 0.0f, make_space_room(page.strokes, p.y)};
  return std::nullopt;
}

std::optional<SpaceMessage> make_space(Document& doc, NotebookManifest& manifest, MakeSpaceDrag& drag_state,
                                      PageLoader& loader, PageRenderer& renderer, AutosaveQueue& autosave) {
  // The drag is reset before any check, so each way out leaves it idle and a second release does
  // nothing.
  const MakeSpaceDrag drag = std::exchange(drag_state, MakeSpaceDrag{});
  if (!drag.active || drag.page >= doc.pages.size() || doc.pages[drag.page].pdf_background) return std::nullopt;
  if (!std::isfinite(drag.delta) || !std::isfinite(drag.line_y)) return std::nullopt;
  const size_t start = drag.page;

  // The end is worked out anew on each turn, because loading a page can reveal a PDF and shorten
  // the range.
  for (size_t i = start; i < range_end(doc, start); ++i) {
    (void)loader.ensure_page_loaded(doc, i);  // the loader records its own failures
    // A page that could not be read refuses the edit while the document's strokes are still
    // untouched.
    if (doc.pages.read_only(i)) return SpaceMessage{std::string(tr(kLoadRefusal)), true};
  }
  // Loading may have revealed a PDF page further down: the range is taken again.
  if (doc.pages[start].pdf_background) return std::nullopt;
  const size_t end = range_end(doc, start);
  for (size_t i = start; i < end; ++i) {
    if (!doc.pages.loaded(i) || doc.pages.read_only(i)) return std::nullopt;
  }

  float delta = std::fmax(drag.delta, -drag.room);
  // The room was measured at the press. It is measured again here on the strokes as they are now,
  // and the tighter limit wins: a drag of -120 with a room of 80 closes 80.
  if (delta < 0.0f) delta = std::fmax(delta, -make_space_room(doc.pages[start].strokes, drag.line_y));
  // Less than a tenth of a millimetre is no edit; the negated form also drops a value that is not
  // a number.
  if (!(std::fabs(delta) >= 1.0f)) return std::nullopt;

  const Page& first = doc.pages[start];
  // On an endless page, one stroke that would end below the page's height cancels the whole edit.
  if (first.size == kEndlessPageSize) {
    for (const Stroke& s : first.strokes) {
      if (s.bbox[1] >= drag.line_y && s.bbox[3] + delta > kEndlessPageSize[1]) return std::nullopt;
    }
  }

  PageColumn column;
  for (size_t i = start; i < end; ++i) {
    // Heights 1000, 1400, 1000 give tops 0, 1000, 2400.
    column.tops.push_back(column.tops.empty() ? 0.0f : column.bottom(column.tops.size() - 1));
    column.heights.push_back(doc.pages[i].size[1]);
  }
  const size_t range_count = end - start;

  std::vector<MovingStroke> moving;
  for (size_t k = 0; k < range_count; ++k) {
    for (const Stroke& s : doc.pages[start + k].strokes) {
      // A stroke whose box is not a finite number has no place to go; it stays where it is.
      if (!std::isfinite(s.bbox[1]) || !std::isfinite(s.bbox[3])) continue;
      // The line divides only the start page; on later pages every stroke with a finite box moves.
      if (k == 0 && !(s.bbox[1] >= drag.line_y)) continue;
      moving.push_back(MovingStroke{column.tops[k] + s.bbox[1], k, &s});
    }
  }
  // place_strokes depends on this order. Being stable, the sort keeps strokes with equal tops in
  // page and list order.
  std::stable_sort(moving.begin(), moving.end(),
                   [](const MovingStroke& a, const MovingStroke& b) { return total_less(a.y, b.y); });
  if (moving.empty()) return std::nullopt;

  const std::optional<std::vector<Placement>> placed = place_strokes(moving, column, delta);
  if (!placed) return std::nullopt;

  // Page ids of the laid-out column: the range, then the pages created for it.
  std::vector<uint64_t> column_ids;
  for (size_t i = start; i < end; ++i) column_ids.push_back(doc.pages.id(i));
  size_t used = range_count;
  // Pages are needed up to the lowest one a stroke landed on: a range of 2 with a placement on
  // column page 3 gives 4, so two pages are created.
  for (const Placement& p : *placed) used = std::max(used, p.page + 1);

  // The moves are built before pages are inserted: `moving` points into the page list.
  std::vector<StrokeMove> moves;
  moves.reserve(moving.size());
  const std::optional<std::vector<uint64_t>> new_ids = take_page_ids(doc, used - range_count);
  if (!new_ids) return std::nullopt;  // no page id is left: the frame says so
  column_ids.insert(column_ids.end(), new_ids->begin(), new_ids->end());
  for (size_t i = 0; i < moving.size(); ++i) {
    const Stroke& s = *moving[i].stroke;
    const Placement& p = (*placed)[i];
    // Converts the column position back to page coordinates. A stroke with its top at 900 on page
    // 0 that lands at 1100, on a page starting at 1000, needs 100 - 900 = -800.
    const float dy = (p.y - column.tops[p.page]) - s.bbox[1];
    Stroke after = s;
    translate_stroke(after, 0.0f, dy);
    // Both full copies are kept, so undo puts back the exact old coordinates instead of
    // subtracting a distance.
    moves.push_back(StrokeMove{s, std::move(after), column_ids[moving[i].page], column_ids[p.page]});
  }

  std::vector<CreatedPage> created;
  const PageSize last_size = doc.pages[end - 1].size;
  const Background last_background = doc.pages.background(end - 1);
  for (size_t k = range_count; k < used; ++k) {
    const size_t at = start + k;  // right after the last range page, then after the previous new one
    const uint64_t id = column_ids[k];
    // The id of the page before it is recorded so that redo can find the insertion point whatever
    // the indices are then.
    created.push_back(CreatedPage{id, column_ids[k - 1], last_size, last_background, new_made_here_mark()});
    doc.pages.insert(doc.pages.begin() + static_cast<std::ptrdiff_t>(at),
                     empty_page(id, last_size, last_background, created.back().made_here));
    // Keeps `current` on the same page when the new one is inserted at or before it.
    if (doc.current >= at) ++doc.current;
  }

  std::vector<uint64_t> changed = move_strokes_between_pages(doc.pages, moves, MoveDirection::Apply);
  const uint64_t start_id = column_ids[0];
  PageSpaceChange change;
  change.moves = std::move(moves);
  change.created_pages = std::move(created);
  // Older entries on the other touched pages describe content from before the move, so they are
  // stored in this entry until it is undone. The start page keeps its history, which receives the
  // entry.
  change.saved_histories = collect_page_histories(doc.pages, changed, start_id);
  if (const auto at = page_index_by_id(doc.pages, start_id)) {
    doc.pages[*at].history.push(HistoryEntry::PagesChanged{std::move(change)});
  }

  queue_changed_pages(changed, doc, manifest, autosave);
  renderer.sync_renderer_page(doc.current_page());

  const std::string_view templ = delta > 0.0f ? kOpened : kClosed;
  // `delta` is the clamped distance, not the dragged one; 124 units are reported as 12 mm.
  const int64_t mm = saturating_cast<int64_t>(round_half_away(std::fabs(delta) / 10.0f));
  return SpaceMessage{format_named(tr(templ), {NamedArg("mm", mm)}), false};
}

std::vector<uint64_t> move_strokes_between_pages(PageList& pages, std::span<const StrokeMove> moves,
                                                 MoveDirection direction) {
  std::unordered_map<uint64_t, size_t> index;
  // One map is enough for the whole run, since moves change stroke lists but never the page list.
  for (size_t i = 0; i < pages.size(); ++i) index.emplace(pages.id(i), i);
  std::vector<uint64_t> changed;
  auto note = [&](uint64_t id) {
    if (std::find(changed.begin(), changed.end(), id) == changed.end()) changed.push_back(id);
  };
  for (const StrokeMove& m : moves) {
    const bool apply = direction == MoveDirection::Apply;
    const uint64_t source_id = apply ? m.from_page : m.to_page;
    const uint64_t dest_id = apply ? m.to_page : m.from_page;
    const Stroke& take = apply ? m.before : m.after;
    const Stroke& put = apply ? m.after : m.before;
    const auto src = index.find(source_id);
    const auto dst = index.find(dest_id);
    if (src == index.end() || dst == index.end()) continue;
    Page& source = pages[src->second];
    Page& dest = pages[dst->second];
    const std::optional<size_t> at = find_stroke(source.strokes, take.id);
    if (!at) continue;
    source.strokes.erase(source.strokes.begin() + static_cast<std::ptrdiff_t>(*at));
    dest.strokes.push_back(put);
    source.geometry_dirty = true;
    dest.geometry_dirty = true;
    note(source.id);
    note(dest.id);
  }
  return changed;
}

std::vector<std::pair<uint64_t, History>> collect_page_histories(PageList& pages,
                                                                 std::span<const uint64_t> ids, uint64_t holder_id) {
  std::vector<std::pair<uint64_t, History>> out;
  for (size_t i = 0; i < pages.size(); ++i) {
    Page* page = pages.body_if_any(i);  // a page without a body has no history
    if (!page) continue;
    Page& p = *page;
    if (p.id == holder_id || std::find(ids.begin(), ids.end(), p.id) == ids.end()) continue;
    if (p.history.undo.empty() && p.history.redo.empty()) continue;
    out.emplace_back(p.id, std::exchange(p.history, History{}));
  }
  return out;
}

std::vector<uint64_t> undo_space_change(Document& doc, HistoryEntry::PagesChanged entry) {
  // An entry without a change gets an empty one, so the steps below need no null checks and the
  // entry still reaches the other list.
  if (!entry.change) entry.change = std::make_unique<PageSpaceChange>();
  PageSpaceChange& c = *entry.change;
  // Comes first, because created pages are removed below only once they hold no strokes.
  std::vector<uint64_t> changed = move_strokes_between_pages(doc.pages, c.moves, MoveDirection::Revert);

  for (auto& [id, history] : std::exchange(c.saved_histories, {})) {
    const auto at = page_index_by_id(doc.pages, id);
    if (!at) continue;
    Page& p = doc.pages[*at];
    // A page that collected history of its own since keeps it; the stashed one is dropped.
    if (p.history.undo.empty() && p.history.redo.empty()) p.history = std::move(history);
  }

  // Goes from the last created page to the first. A page that has strokes of its own by now stays,
  // and so does the document's only page.
  for (auto it = c.created_pages.rbegin(); it != c.created_pages.rend(); ++it) {
    const auto at = page_index_by_id(doc.pages, it->id);
    if (!at || !doc.pages[*at].strokes.empty() || doc.pages.size() <= 1) continue;
    doc.pages.erase(doc.pages.begin() + static_cast<std::ptrdiff_t>(*at));
    // Follows the shift; if the current page itself goes, the page before it becomes current.
    if (doc.current != 0 && doc.current >= *at) --doc.current;
    // A removed page must not be reported as one to save.
    std::erase(changed, it->id);
  }

  doc.current_page().history.redo.push_back(std::move(entry));
  return changed;
}

std::vector<uint64_t> redo_space_change(Document& doc, HistoryEntry::PagesChanged entry) {
  if (!entry.change) entry.change = std::make_unique<PageSpaceChange>();
  PageSpaceChange& c = *entry.change;
  // Runs in creation order, because a later page may name an earlier new one as its predecessor.
  // Pages that undo left in place are skipped, and a missing predecessor sends the page to the
  // end.
  for (const CreatedPage& cp : c.created_pages) {
    if (page_index_by_id(doc.pages, cp.id)) continue;
    const auto after = page_index_by_id(doc.pages, cp.after_id);
    const size_t at = after ? *after + 1 : doc.pages.size();
    doc.pages.insert(doc.pages.begin() + static_cast<std::ptrdiff_t>(at),
                     empty_page(cp.id, cp.size, cp.background, cp.made_here));
    if (at <= doc.current) ++doc.current;
  }
  // Needs the pages from the loop above: a move whose target page is missing would be skipped.
  std::vector<uint64_t> changed = move_strokes_between_pages(doc.pages, c.moves, MoveDirection::Apply);
  c.saved_histories = collect_page_histories(doc.pages, changed, doc.current_page().id);
  doc.current_page().history.undo.push_back(std::move(entry));
  return changed;
}

std::vector<uint64_t> SpaceChangeSteps::undo_space_change(Document& doc, HistoryEntry::PagesChanged entry) {
  // The qualified name selects the free function; without it the method would call itself without
  // end.
  return tavrin::undo_space_change(doc, std::move(entry));
}

std::vector<uint64_t> SpaceChangeSteps::redo_space_change(Document& doc, HistoryEntry::PagesChanged entry) {
  return tavrin::redo_space_change(doc, std::move(entry));
}

}  // namespace tavrin
