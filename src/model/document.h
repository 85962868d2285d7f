// The open notebook in memory: its pages in order, the current page, the two id counters and
// the pages whose file failed to load. Owned by the UI thread; workers only get copies.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "model/manifest_records.h"
#include "model/page.h"
#include "model/page_list.h"
#include "model/page_records.h"
#include "model/page_sizes.h"

namespace tavrin {

// Why a page's file failed to load; shown by the integrity warning, never saved.
struct PageLoadError {
  std::string message;
  std::optional<std::string> quarantine_path;  // where the damaged file was set aside
  uint64_t page_id = 0;
};

struct Document {
  PageList pages;  // never empty once built
  std::unordered_map<uint64_t, PageLoadError> page_map;
  size_t current = 0;  // always below pages.size()
  uint64_t next_stroke_id = 1;
  uint64_t next_page_id = 1;
  // Counts changes to page sizes and to the page order that keep the page count (a page loaded
  // or replaced in place, a page moved, a page resized): the key of the page-size runs
  // (page_sizes.h). Whoever makes such a change outside the methods here counts it up.
  uint64_t layout_revision = 0;

  // The page-size runs as page_size_runs last made them, and what they were made from.
  struct SizeRunsCache {
    PageSizeRuns runs;
    uint64_t revision = 0;
    const void* pages = nullptr;  // the list's identity
    bool valid = false;
  };
  mutable SizeRunsCache size_runs_cache;

  // What sync_manifest_pages last left: the manifest lists (by its mark) the pages of this
  // shape revision, as they were then. Only the pages with a body can have changed since.
  struct ManifestSyncCache {
    uint64_t mark = 0;
    uint64_t shape_revision = 0;
  };
  mutable ManifestSyncCache manifest_sync_cache;

  // A new notebook: one fresh A4 Grid5mm page with id 1.
  static Document create();
  // A document of the given pages. No pages gives one fresh Grid5mm page; an index past the
  // end becomes 0. Counters that lag behind the ids already present (a manifest written
  // elsewhere, an importer's pages) are raised to the highest id + 1, so no id is handed out
  // twice.
  static Document from_pages(std::vector<Page> pages, size_t current, uint64_t next_stroke_id,
                             uint64_t next_page_id);
  static Document from_page_list(PageList pages, size_t current, uint64_t next_stroke_id, uint64_t next_page_id);

  Page& current_page() { return pages[current]; }
  const Page& current_page() const { return pages[current]; }

  // Appends a fresh page (the size of the current page); `current` stays. Returns its index.
  size_t append_page(Background background);
  // Inserts a fresh page after the current one; `current` stays. Returns its index.
  size_t insert_page_after_current(Background background);
  // Puts a page back (it keeps its id and history) at min(index, count) and makes it current.
  size_t insert_page(size_t index, Page page);
  // Removes the current page with its history and load error; none with only one page.
  std::optional<Page> delete_current_page();
  // Moves a page and keeps the same page current; false when an index is out of range or
  // both are equal.
  bool move_page(size_t from, size_t to);
  // Goes to the next page, appending a fresh one with the current page's background at the end.
  // The endless page stays the notebook's only page: there it does nothing.
  void next_page();

  void page_map_remove(uint64_t page_id) { page_map.erase(page_id); }

 private:
  Page fresh_page(Background background);
};

// Whether the notebook is the endless page: exactly one page of 100000 x 100000 units.
bool shows_endless_page(const Document& doc);


// Copies the current page with a new id and new stroke ids (no comments, empty history),
// inserts the copy after it and makes it current. Returns the copy's index.
size_t duplicate_page(Document& doc);

// The page ids of a manifest in order: its page list, or the bare id list of older files.
std::vector<uint64_t> page_id_list(const NotebookManifest& manifest);

// The next id after `id`; stays at the largest value instead of wrapping round to 0.
inline uint64_t id_after(uint64_t id) { return id == UINT64_MAX ? id : id + 1; }

// The page with this id, or none; the one lookup of a page by its id.
Page* find_page(Document& doc, uint64_t page_id);
const Page* find_page(const Document& doc, uint64_t page_id);

}  // namespace tavrin
