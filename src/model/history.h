// The per-page undo history: one entry per change to a page's strokes. Stepping through it is
// undo.h; the history lives in memory only and is never saved.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <utility>
#include <variant>
#include <vector>

#include "model/page_records.h"
#include "model/stroke.h"

namespace tavrin {

struct PageSpaceChange;

// One change to a page's strokes. Every stroke held here is a full copy, independent of the
// strokes on the page.
struct HistoryEntry {
  struct StrokeAdded {
    Stroke stroke;
  };
  struct StrokesAdded {
    std::vector<Stroke> strokes;
  };
  struct StrokesRemoved {
    std::vector<Stroke> strokes;
  };
  struct StrokeChanged {
    Stroke before;
    Stroke after;
  };
  struct StrokesReplaced {
    std::vector<Stroke> before;
    std::vector<Stroke> after;
  };
  // Making or closing space across pages. Held by pointer (the change holds histories itself);
  // copies are deep, so a cloned page never shares it.
  struct PagesChanged {
    std::unique_ptr<PageSpaceChange> change;

    PagesChanged();
    explicit PagesChanged(PageSpaceChange c);
    PagesChanged(const PagesChanged& other);
    PagesChanged& operator=(const PagesChanged& other);
    PagesChanged(PagesChanged&&) noexcept;
    PagesChanged& operator=(PagesChanged&&) noexcept;
    ~PagesChanged();
  };
  // The cutting eraser: `removed` came off the page, `added` are the pieces still on it; `at`
  // is when the entry last changed (one drag keeps extending the top entry). `at` comes first
  // only because GCC 12 warns falsely about it when it follows the lists.
  struct StrokesErased {
    std::chrono::steady_clock::time_point at{};
    std::vector<Stroke> removed;
    std::vector<Stroke> added;
  };

  using Variant = std::variant<StrokeAdded, StrokesAdded, StrokesRemoved, StrokeChanged,
                               StrokesReplaced, PagesChanged, StrokesErased>;
  Variant v;

  template <typename K, typename = decltype(Variant(std::declval<K>()))>
  HistoryEntry(K kind) : v(std::move(kind)) {}

  template <typename K> bool is() const { return std::holds_alternative<K>(v); }
  template <typename K> const K* get_if() const { return std::get_if<K>(&v); }
  template <typename K> K* get_if() { return std::get_if<K>(&v); }
};

struct History {
  std::vector<HistoryEntry> undo;  // oldest first; the last is undone next
  std::vector<HistoryEntry> redo;  // the last is redone next

  // Records a new change: appends it to `undo` and drops every redo entry.
  void push(HistoryEntry entry);
  void clear();
};

// A stroke that making space moved, possibly to another page (`to_page` may equal `from_page`).
struct StrokeMove {
  Stroke before;
  Stroke after;
  uint64_t from_page = 0;
  uint64_t to_page = 0;
};

// A page that making space appended after the page `after_id`.
struct CreatedPage {
  uint64_t id = 0;
  uint64_t after_id = 0;
  PageSize size{0.0f, 0.0f};
  Background background = Background::Blank;
  uint64_t made_here = 0;  // the page's mark (model/page.h), the same again after a redo
};

struct PageSpaceChange {
  std::vector<StrokeMove> moves;
  std::vector<CreatedPage> created_pages;
  // The histories of the other pages the edit touched, stashed so that their own undo cannot
  // act on strokes that moved away.
  std::vector<std::pair<uint64_t, History>> saved_histories;
};

}  // namespace tavrin
