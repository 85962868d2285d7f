/*
 * Moves one entry per call between the current page's undo and redo lists and changes the page's
 * strokes on the way. An ordinary entry is taken off one list, applied backwards or forwards to
 * the strokes, then put unchanged on the other list, so it can go back and forth any number of
 * times. Space changes take another path: they are handed to the `PageSpaceSteps` handler, which
 * does the rest.
 */
#include "model/undo.h"

#include <type_traits>

#include "model/page_strokes.h"

namespace tavrin {

namespace {

// Copies, not moves: the entry goes on to the other list afterwards and needs its strokes for the
// next step.
void append_copies(std::vector<Stroke>& strokes, const std::vector<Stroke>& list) {
  strokes.insert(strokes.end(), list.begin(), list.end());
}

// Puts the page's strokes back as they were before the entry.
void apply_inverse(std::vector<Stroke>& strokes, const HistoryEntry& entry) {
  // The branch is picked at compile time for each entry kind. `PagesChanged` has no branch and
  // would change nothing here; `undo` hands it over before it gets this far.
  std::visit(
      [&](const auto& e) {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, HistoryEntry::StrokeAdded>) {
          remove_matching_strokes(strokes, std::span(&e.stroke, 1));
        } else if constexpr (std::is_same_v<E, HistoryEntry::StrokesAdded>) {
          remove_matching_strokes(strokes, e.strokes);
        } else if constexpr (std::is_same_v<E, HistoryEntry::StrokesRemoved>) {
          append_copies(strokes, e.strokes);
        } else if constexpr (std::is_same_v<E, HistoryEntry::StrokeChanged>) {
          // The stroke on the page is `after`; find it by that id and put `before` in its place.
          const auto m = match_strokes(strokes, std::span(&e.after, 1));
          // Without a match the page stays as it is, yet the entry still changes lists.
          if (m[0]) strokes[*m[0]] = e.before;
        } else if constexpr (std::is_same_v<E, HistoryEntry::StrokesReplaced>) {
          replace_matching_strokes(strokes, e.before);
        } else if constexpr (std::is_same_v<E, HistoryEntry::StrokesErased>) {
          // Removal goes first, so that it cannot take out a stroke just put back. If A was erased
          // into A1 and A2, the page [A1, B, A2] becomes [B] and then [B, A].
          remove_matching_strokes(strokes, e.added);
          append_copies(strokes, e.removed);
        }
      },
      entry.v);
}

// Applies the entry to the page's strokes again.
void apply_again(std::vector<Stroke>& strokes, const HistoryEntry& entry) {
  std::visit(
      [&](const auto& e) {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, HistoryEntry::StrokeAdded>) {
          strokes.push_back(e.stroke);
        } else if constexpr (std::is_same_v<E, HistoryEntry::StrokesAdded>) {
          append_copies(strokes, e.strokes);
        } else if constexpr (std::is_same_v<E, HistoryEntry::StrokesRemoved>) {
          remove_matching_strokes(strokes, e.strokes);
        } else if constexpr (std::is_same_v<E, HistoryEntry::StrokeChanged>) {
          // The mirror of the inverse: before this step the page holds `before`, so that is the
          // stroke to look for.
          const auto m = match_strokes(strokes, std::span(&e.before, 1));
          if (m[0]) strokes[*m[0]] = e.after;
        } else if constexpr (std::is_same_v<E, HistoryEntry::StrokesReplaced>) {
          replace_matching_strokes(strokes, e.after);
        } else if constexpr (std::is_same_v<E, HistoryEntry::StrokesErased>) {
          remove_matching_strokes(strokes, e.removed);
          append_copies(strokes, e.added);
        }
      },
      entry.v);
}

}  // namespace

std::optional<std::vector<uint64_t>> undo(Document& doc, PageSpaceSteps* space) {
  Page& page = doc.current_page();
  if (page.history.undo.empty()) return std::nullopt;
  if (auto* pc = page.history.undo.back().get_if<HistoryEntry::PagesChanged>()) {
    if (!space) return std::nullopt;
    // `pc` points into the list's last element, so the entry is moved out before `pop_back`
    // destroys it.
    HistoryEntry::PagesChanged entry = std::move(*pc);
    page.history.undo.pop_back();
    return space->undo_space_change(doc, std::move(entry));
  }
  HistoryEntry entry = std::move(page.history.undo.back());
  page.history.undo.pop_back();
  apply_inverse(page.strokes, entry);
  page.history.redo.push_back(std::move(entry));
  page.geometry_dirty = true;
  return std::vector<uint64_t>{page.id};
}

std::optional<std::vector<uint64_t>> redo(Document& doc, PageSpaceSteps* space) {
  Page& page = doc.current_page();
  if (page.history.redo.empty()) return std::nullopt;
  if (auto* pc = page.history.redo.back().get_if<HistoryEntry::PagesChanged>()) {
    // Tested before anything is popped, so a later call with a handler still finds the entry.
    if (!space) return std::nullopt;
    HistoryEntry::PagesChanged entry = std::move(*pc);
    page.history.redo.pop_back();
    return space->redo_space_change(doc, std::move(entry));
  }
  HistoryEntry entry = std::move(page.history.redo.back());
  page.history.redo.pop_back();
  apply_again(page.strokes, entry);
  page.history.undo.push_back(std::move(entry));
  page.geometry_dirty = true;
  return std::vector<uint64_t>{page.id};
}

}  // namespace tavrin
