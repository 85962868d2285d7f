// The stored records of a notebook's manifest.json: plain values. Their JSON readers and
// writers are the format layer's (format/manifest_file.h); none of those tests the format
// version or rebuilds the page list, reading manifest.json from disk does (storage).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/page_records.h"

namespace tavrin {

// How the notebook's pages are shown.
enum class Layout : uint8_t { Paged = 0, Continuous = 1, Endless = 2 };

// One entry of the manifest's page list.
struct PageMeta {
  uint64_t id = 0;
  std::optional<Background> background;  // none when not known (a bare id list)
  std::optional<std::string> title;
  bool bookmarked = false;
  uint8_t outline_level = 0;
  std::optional<PageSize> size;  // none means 2100 x 2970
  friend bool operator==(const PageMeta&, const PageMeta&) = default;
};

// Names the content of a manifest's two page lists as sync_manifest_pages (or
// refresh_manifest_copy) last left it, so that work on an unchanged list can be skipped: two
// manifests of one nonzero mark hold equal lists. 0 names nothing. A copy starts at 0, since it
// may be changed by hand; a move keeps it with the lists. Never part of a comparison.
struct ListMark {
  uint64_t value = 0;
  ListMark() = default;
  ListMark(const ListMark&) {}
  ListMark(ListMark&& other) noexcept : value(other.value) {}
  ListMark& operator=(const ListMark&) {
    value = 0;
    return *this;
  }
  ListMark& operator=(ListMark&& other) noexcept {
    value = other.value;
    return *this;
  }
  friend bool operator==(const ListMark&, const ListMark&) { return true; }
};

struct NotebookManifest {
  uint32_t format_version = 0;
  std::string id;     // the name of the notebook's directory
  std::string title;
  uint64_t created_at = 0;   // seconds since the Unix epoch
  uint64_t modified_at = 0;  // seconds since the Unix epoch
  uint64_t current_page_index = 0;
  std::vector<PageMeta> pages;
  std::vector<uint64_t> page_ids;  // older files carry only this list
  uint64_t next_stroke_id = 0;
  uint64_t next_page_id = 0;
  std::optional<Layout> layout;
  ListMark list_mark;  // not stored
  friend bool operator==(const NotebookManifest&, const NotebookManifest&) = default;
};

}  // namespace tavrin
