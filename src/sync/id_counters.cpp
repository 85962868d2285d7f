/*
 * Finds the highest stroke and page ids in a notebook folder and lifts the manifest's counters
 * past them. notebook_ids walks the folder and asks page_max_stroke about each page, which parses
 * the file only when a process-wide cache behind a mutex has no match. raised_manifest takes that
 * result and returns new bytes; writing them is left to the caller.
 */
#include "sync/id_counters.h"

#include <dirent.h>

#include <algorithm>
#include <limits>
#include <map>
#include <mutex>
#include <tuple>

#include "format/manifest_file.h"
#include "format/page_file.h"
#include "json/value.h"
#include "storage/read_file.h"
#include "sync/local_scan.h"
#include "sync/sync_state.h"

namespace tavrin {

namespace fs = std::filesystem;

namespace {

struct SeenPage {
  uint64_t size = 0;
  uint64_t mtime = 0;
  std::optional<uint64_t> max_stroke;
};

// Page file -> what it held when last read. Bounded: cleared when it grows past the limit.
constexpr size_t kSeenPagesLimit = 20000;
std::mutex seen_mutex;
std::map<std::string, SeenPage>& seen_pages() {
  static auto* seen = new std::map<std::string, SeenPage>;
  return *seen;
}

std::optional<uint64_t> page_max_stroke(const fs::path& file, const LocalFileMeta& meta) {
  {
    std::lock_guard lock(seen_mutex);
    auto it = seen_pages().find(file.native());
    // A time of 0 means unknown, so such an entry never matches and the page is read again.
    if (it != seen_pages().end() && it->second.size == meta.size && it->second.mtime == meta.mtime && meta.mtime != 0) {
      return it->second.max_stroke;
    }
  }
  std::optional<uint64_t> max_stroke;
  // Read outside the lock, so a slow file holds up no other lookup. meta was taken before this
  // read: if the file is rewritten in between, the entry keeps the older size and time, and a
  // later call that finds others reads again.
  if (auto bytes = read_regular_file(file, kMaxSyncedFileBytes)) {
    if (auto page = page_data_from_json_slice(*bytes)) {
      for (const StrokeData& s : page->strokes) max_stroke = std::max(max_stroke.value_or(0), s.id);
    }
  }
  std::lock_guard lock(seen_mutex);
  if (seen_pages().size() > kSeenPagesLimit) seen_pages().clear();
  seen_pages()[file.native()] = SeenPage{meta.size, meta.mtime, max_stroke};
  return max_stroke;
}

// Stays at the largest value instead of wrapping to 0, which would start the ids over.
uint64_t above(uint64_t id) { return id == std::numeric_limits<uint64_t>::max() ? id : id + 1; }

}  // namespace

NotebookIds notebook_ids(const fs::path& dir) {
  NotebookIds ids;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return ids;
  while (const dirent* entry = ::readdir(d)) {
    const std::string_view name = entry->d_name;
    const std::optional<uint64_t> page_id = parse_synced_page_file_name(name);
    if (!page_id) continue;
    const fs::path file = dir / std::string(name);
    const std::optional<LocalFileMeta> meta = local_file_meta(file);
    if (!meta) continue;
    ids.max_page = std::max(ids.max_page.value_or(0), *page_id);
    if (auto s = page_max_stroke(file, *meta)) ids.max_stroke = std::max(ids.max_stroke.value_or(0), *s);
  }
  ::closedir(d);
  return ids;
}

std::optional<std::string> raised_manifest(std::string_view manifest_bytes, const NotebookIds& ids) {
  auto manifest = manifest_from_json_slice(manifest_bytes);
  if (!manifest) return std::nullopt;
  // The counters are edited in a generic JSON tree, so that members the typed manifest does not
  // model survive the rewrite.
  auto value = parse_json_value(manifest_bytes);
  if (!value || !value->is_object()) return std::nullopt;
  uint64_t max_page = ids.max_page.value_or(0);
  for (const PageMeta& p : manifest->pages) max_page = std::max(max_page, p.id);
  for (uint64_t id : manifest->page_ids) max_page = std::max(max_page, id);
  bool raised = false;
  if (ids.max_stroke && manifest->next_stroke_id <= *ids.max_stroke) {
    value->set("next_stroke_id", JsonValue::make_u64(above(*ids.max_stroke)));
    raised = true;
  }
  // With no page at all, max_page is only the default 0, and a counter of 0 would be raised for
  // nothing. With page ids 3 and 9 and a counter of 8, 8 <= 9 holds and the counter becomes 10.
  if ((ids.max_page || !manifest->pages.empty() || !manifest->page_ids.empty()) && manifest->next_page_id <= max_page) {
    value->set("next_page_id", JsonValue::make_u64(above(max_page)));
    raised = true;
  }
  if (!raised) return std::nullopt;
  return json_value_to_vec(*value);
}

}  // namespace tavrin
