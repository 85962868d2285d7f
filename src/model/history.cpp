/*
 * Defines the special members of PagesChanged where PageSpaceChange is complete, as its unique_ptr
 * needs for deletion, and the pushing and clearing of a page's history.
 */
#include "model/history.h"

namespace tavrin {

HistoryEntry::PagesChanged::PagesChanged() : change(std::make_unique<PageSpaceChange>()) {}
HistoryEntry::PagesChanged::PagesChanged(PageSpaceChange c)
    : change(std::make_unique<PageSpaceChange>(std::move(c))) {}
// A moved-from source holds null; its copy gets an empty change instead.
HistoryEntry::PagesChanged::PagesChanged(const PagesChanged& other)
    : change(std::make_unique<PageSpaceChange>(other.change ? *other.change : PageSpaceChange{})) {}
HistoryEntry::PagesChanged& HistoryEntry::PagesChanged::operator=(const PagesChanged& other) {
  // The copy is complete before the old change is freed, so a throwing allocation leaves this
  // entry intact.
  if (this != &other) change = std::make_unique<PageSpaceChange>(other.change ? *other.change : PageSpaceChange{});
  return *this;
}
HistoryEntry::PagesChanged::PagesChanged(PagesChanged&&) noexcept = default;
HistoryEntry::PagesChanged& HistoryEntry::PagesChanged::operator=(PagesChanged&&) noexcept = default;
HistoryEntry::PagesChanged::~PagesChanged() = default;

void History::push(HistoryEntry entry) {
  undo.push_back(std::move(entry));
  // Redo entries were recorded against the strokes as they stood before this change.
  redo.clear();
}

void History::clear() {
  undo.clear();
  redo.clear();
}

}  // namespace tavrin
