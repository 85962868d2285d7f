// Undo and redo on the current page's history. Strokes are found by id with the rule of
// page_strokes.h; strokes that come back are appended at the end (drawn on top).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "model/document.h"
#include "model/history.h"

namespace tavrin {

// Making and closing space apply their own entries across pages. Undo and redo hand such an
// entry over (already taken off its list); the handler puts it on the other list itself and
// returns the ids of the pages it changed.
class PageSpaceSteps {
 public:
  virtual ~PageSpaceSteps() = default;
  virtual std::vector<uint64_t> undo_space_change(Document& doc, HistoryEntry::PagesChanged entry) = 0;
  virtual std::vector<uint64_t> redo_space_change(Document& doc, HistoryEntry::PagesChanged entry) = 0;
};

// Steps the current page back by one entry. None when its undo list is empty; otherwise the
// ids of the pages whose strokes changed (the current page's alone, but for space changes).
// Without `space`, a space-change entry is left where it is and none is returned.
std::optional<std::vector<uint64_t>> undo(Document& doc, PageSpaceSteps* space = nullptr);
// Steps the current page forward by one entry; the mirror of undo.
std::optional<std::vector<uint64_t>> redo(Document& doc, PageSpaceSteps* space = nullptr);

}  // namespace tavrin
