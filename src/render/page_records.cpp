/*
 * Applies the page budget to page records instead of vertices. Each call lists the drawn and
 * remembered pages with their sizes, marks which may go, updates the recency order, and releases
 * what choose_released_pages names. The vectors `uses` and `at` run in parallel: an index into one
 * finds the same page's document index in the other, so both must grow together.
 */
#include "render/page_records.h"

#include <algorithm>
#include <optional>
#include <unordered_set>

#include "model/history.h"
#include "storage/notebook_dir.h"

namespace tavrin {

namespace {

// The pages a change across pages in this history touched.
void note_space_change_pages(const History& history, std::unordered_set<uint64_t>& out) {
  // Redo entries count as well as undo entries, since either can be replayed.
  for (const std::vector<HistoryEntry>* list : {&history.undo, &history.redo}) {
    for (const HistoryEntry& e : *list) {
      const auto* pc = e.get_if<HistoryEntry::PagesChanged>();
      if (pc == nullptr || !pc->change) continue;
      for (const StrokeMove& m : pc->change->moves) {
        out.insert(m.from_page);
        out.insert(m.to_page);
      }
      for (const CreatedPage& c : pc->change->created_pages) out.insert(c.id);
      for (const auto& [id, h] : pc->change->saved_histories) out.insert(id);
    }
  }
}

}  // namespace

std::vector<uint64_t> keep_page_records_in_budget(PageRecordKeeping& keeping, const std::filesystem::path& dir,
                                                  Document& doc, std::span<const size_t> drawn, const PageHeld& held,
                                                  uint64_t budget) {
  // Remembered ids and indices mean nothing in another notebook, so both start empty.
  if (keeping.dir != dir) keeping = PageRecordKeeping{dir, {}, {}};

  std::vector<PageGeometryUse> uses;
  std::vector<size_t> at;
  std::unordered_set<uint64_t> seen;
  for (const size_t i : drawn) {
    if (i >= doc.pages.size() || !seen.insert(doc.pages.id(i)).second) continue;
    const Page& p = doc.pages[i];
    uses.push_back({p.id, page_record_bytes(p), true, false});
    at.push_back(i);
  }
  for (const uint64_t id : keeping.recent.ids) {
    if (seen.count(id) != 0) continue;
    const auto hint = keeping.where.find(id);
    const std::optional<size_t> i =
        locate_page(doc.pages, id, hint == keeping.where.end() ? std::nullopt : std::optional<size_t>(hint->second));
    if (!i || !doc.pages.loaded(*i)) continue;  // gone, or read again as a placeholder
    seen.insert(id);
    const Page& p = doc.pages[*i];
    // An empty `held` function means that no page is held. next_to_current stays false here, so a
    // neighbour is kept for certain only when it is drawn.
    uses.push_back({id, page_record_bytes(p), false, can_release_page_record(p) && !(held && held(id))});
    at.push_back(*i);
  }

  std::unordered_set<uint64_t> space_pages;
  // All listed pages are searched before any is released, because one page's history can pin
  // another.
  for (const size_t i : at) note_space_change_pages(doc.pages[i].history, space_pages);
  for (PageGeometryUse& u : uses) {
    if (space_pages.count(u.page_id) != 0) u.releasable = false;
  }

  // Must come before the choice below, which reads the recency order it writes.
  note_shown_pages(keeping.recent, uses);
  std::vector<uint64_t> released;
  for (const size_t k : choose_released_pages(uses, keeping.recent, budget)) {
    // A page whose release fails is not reported and stays in the recency list, so a later call
    // can try again.
    if (release_page_content(dir, doc.pages[at[k]])) released.push_back(uses[k].page_id);
  }
  // The released pages left the recency list (they hold nothing now); the others keep their
  // place for the next frame's look-up.
  std::erase_if(keeping.recent.ids, [&](uint64_t id) { return std::find(released.begin(), released.end(), id) != released.end(); });
  // Rebuilt from this call's indices, which also forgets pages no longer in the document.
  keeping.where.clear();
  for (size_t k = 0; k < uses.size(); ++k) {
    if (std::find(released.begin(), released.end(), uses[k].page_id) == released.end()) {
      keeping.where.emplace(uses[k].page_id, at[k]);
    }
  }
  return released;
}

}  // namespace tavrin
