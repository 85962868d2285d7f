// Making and closing vertical space: a press fixes a line on the current page, the drag sets the
// distance, the release moves everything at or below the line, and everything on the following
// pages up to the next page with an imported PDF, down or up. Content that no longer fits flows
// onto the next page; pages are appended where needed. The whole edit is one PagesChanged entry
// on the start page's history; SpaceChangeSteps undoes and redoes it for undo.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/result.h"
#include "model/document.h"
#include "model/history.h"
#include "model/manifest_records.h"
#include "model/ports.h"
#include "storage/error.h"
#include "model/undo.h"
#include "render/viewport.h"

namespace tavrin {

// The pending drag, held by the UI state from the press to the release.
struct MakeSpaceDrag {
  bool active = false;
  size_t page = 0;      // index of the page where the drag began
  float line_y = 0.0f;  // the pressed y, page units
  float delta = 0.0f;   // dragged distance, positive downwards (open), negative upwards (close)
  float room = 0.0f;    // how far space can be closed at most, >= 0
};

// Loading a page's content on demand (the storage layer's ensure_page_loaded, bound to the
// notebook directory). A page whose file cannot be read comes back `loaded` and `read_only`.
class PageLoader {
 public:
  virtual ~PageLoader() = default;
  virtual Status<StorageError> ensure_page_loaded(Document& doc, size_t index) = 0;
};

// Opening space pushes a stroke that would straddle a page's bottom this far onto the next page.
inline constexpr float kFlowPadding = 100.0f;
// A stroke taller than its page less this stays where it lands and runs over the bottom.
inline constexpr float kTallStrokeAllowance = 200.0f;
// One edit never appends more pages than this; content that would need more is not moved (only
// corrupt coordinates ask for it, and they must not make the placement run away).
inline constexpr size_t kMaxCreatedPages = 1000;

// How far space can be closed below `line_y`: line_y minus the lowest bottom of the strokes that
// begin above it (0 for that bottom without such strokes); never below 0. Strokes whose top or
// bottom is not a number are ignored.
float make_space_room(std::span<const Stroke> strokes, float line_y);

// The press (window coordinates). On the current page without a PDF it fills the drag; on a PDF
// page it returns the refusal message; off the page it changes nothing.
std::optional<std::string> begin_make_space(const Viewport& view, const Document& doc, MakeSpaceDrag& drag, float x,
                                            float y);

// The status message of a release; `refused` when nothing moved (shown as a failure).
struct SpaceMessage {
  std::string text;
  bool refused = false;
};

// The release: consumes the drag and moves the content, or refuses. Returns the status message:
// how far space was made or closed, or that a page of the range could not be loaded; none when
// nothing moved for a reason not worth a message.
std::optional<SpaceMessage> make_space(Document& doc, NotebookManifest& manifest, MakeSpaceDrag& drag,
                                      PageLoader& loader, PageRenderer& renderer, AutosaveQueue& autosave);

enum class MoveDirection : uint8_t {
  Apply,   // take `before` off `from_page`, put `after` on `to_page`
  Revert,  // take `after` off `to_page`, put `before` on `from_page`
};

// Moves the strokes; moves whose pages or stroke are missing are skipped. A moved stroke goes
// to the end of its new page's list. Returns the changed page ids, each once, first touched first.
std::vector<uint64_t> move_strokes_between_pages(PageList& pages, std::span<const StrokeMove> moves,
                                                 MoveDirection direction);

// Takes the histories of the listed pages other than `holder_id` that have any entries (leaving
// them empty), in page order.
std::vector<std::pair<uint64_t, History>> collect_page_histories(PageList& pages,
                                                                 std::span<const uint64_t> ids, uint64_t holder_id);

// Undo and redo of a PagesChanged entry already taken off the current page's list; each puts the
// entry on the other list and returns the changed page ids (the caller queues them for saving).
std::vector<uint64_t> undo_space_change(Document& doc, HistoryEntry::PagesChanged entry);
std::vector<uint64_t> redo_space_change(Document& doc, HistoryEntry::PagesChanged entry);

// The hook undo() and redo() call for PagesChanged entries.
class SpaceChangeSteps final : public PageSpaceSteps {
 public:
  std::vector<uint64_t> undo_space_change(Document& doc, HistoryEntry::PagesChanged entry) override;
  std::vector<uint64_t> redo_space_change(Document& doc, HistoryEntry::PagesChanged entry) override;
};

}  // namespace tavrin
