#include "model/snapshot.h"

#include <chrono>

#include "model/stroke.h"

namespace tavrin {

namespace {

// The default size is left out of the files; compared exactly, as 32-bit floats.
std::optional<PageSize> stored_size(const PageSize& size) {
  if (size[0] == kA4PageSize[0] && size[1] == kA4PageSize[1]) return std::nullopt;
  return size;
}

uint64_t unix_seconds_now() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();
  return seconds > 0 ? static_cast<uint64_t>(seconds) : 0;
}

}  // namespace

PageData snapshot_page(const Page& page) {
  PageData d;
  d.format_version = page.comments.empty() ? 9 : 10;
  d.id = page.id;
  d.background = page.background;
  d.pdf_background = page.pdf_background;
  d.title = page.title;
  d.bookmarked = page.bookmarked;
  d.outline_level = page.outline_level;
  d.size = stored_size(page.size);
  d.strokes.reserve(page.strokes.size());
  for (const Stroke& s : page.strokes) d.strokes.push_back(stroke_to_record(s));
  d.comments = page.comments;
  d.made_here.value = page.made_here;
  return d;
}

NotebookManifest snapshot_manifest(const NotebookManifest& manifest) {
  NotebookManifest copy = manifest;
  copy.list_mark.value = manifest.list_mark.value;  // an exact copy, not one to be changed by hand
  return copy;
}

namespace {

template <typename T>
void refresh_list(std::vector<T>& copy, const std::vector<T>& list) {
  if (copy.size() > list.size()) copy.resize(list.size());
  const size_t kept = copy.size();
  for (size_t i = 0; i < kept; ++i) {
    if (!(copy[i] == list[i])) copy[i] = list[i];
  }
  copy.insert(copy.end(), list.begin() + static_cast<std::ptrdiff_t>(kept), list.end());
}

}  // namespace

void refresh_manifest_copy(NotebookManifest& copy, const NotebookManifest& manifest) {
  // Every field but the two lists (a field added to the record belongs here too).
  copy.format_version = manifest.format_version;
  copy.id = manifest.id;
  copy.title = manifest.title;
  copy.created_at = manifest.created_at;
  copy.modified_at = manifest.modified_at;
  copy.current_page_index = manifest.current_page_index;
  copy.next_stroke_id = manifest.next_stroke_id;
  copy.next_page_id = manifest.next_page_id;
  copy.layout = manifest.layout;
  // Lists of one mark are equal already.
  const bool same_lists = manifest.list_mark.value != 0 && copy.list_mark.value == manifest.list_mark.value &&
                          copy.pages.size() == manifest.pages.size() && copy.page_ids.size() == manifest.page_ids.size();
  if (!same_lists) {
    refresh_list(copy.pages, manifest.pages);
    refresh_list(copy.page_ids, manifest.page_ids);
  }
  copy.list_mark.value = manifest.list_mark.value;
}

namespace {

// Brings the manifest's entry of page `i` up to date; true when anything in it changed.
bool sync_entry(NotebookManifest& manifest, const PageList& pages, size_t i) {
  PageMeta& m = manifest.pages[i];
  bool changed = false;
  auto set = [&changed](auto& field, const auto& value) {
    if (field == value) return;
    field = value;
    changed = true;
  };
  set(m.id, pages.id(i));
  set(m.background, std::optional<Background>(pages.background(i)));
  if (const std::string* title = pages.title(i)) {
    if (!m.title || *m.title != *title) {
      m.title = *title;
      changed = true;
    }
  } else if (m.title) {
    m.title.reset();
    changed = true;
  }
  set(m.bookmarked, pages.bookmarked(i));
  set(m.outline_level, pages.outline_level(i));
  set(m.size, stored_size(pages.page_size(i)));
  set(manifest.page_ids[i], m.id);
  return changed;
}

}  // namespace

void sync_manifest_pages(NotebookManifest& manifest, const Document& doc) {
  manifest.format_version = 9;
  const PageList& pages = doc.pages;
  Document::ManifestSyncCache& cache = doc.manifest_sync_cache;
  // Updated in place: a long notebook's list is not made anew at every save. When this manifest
  // was last brought up to date from this list and nothing was added, removed or moved since,
  // only the pages in memory can differ from what it lists.
  const bool known = manifest.list_mark.value != 0 && cache.mark == manifest.list_mark.value &&
                     cache.shape_revision == pages.shape_revision() && manifest.pages.size() == pages.size() &&
                     manifest.page_ids.size() == pages.size();
  bool changed = false;
  if (known) {
    for (size_t i : pages.body_indices()) changed = sync_entry(manifest, pages, i) || changed;
  } else {
    manifest.pages.resize(pages.size());
    manifest.page_ids.resize(pages.size());
    for (size_t i = 0; i < pages.size(); ++i) sync_entry(manifest, pages, i);
    changed = true;
  }
  if (changed) manifest.list_mark.value = PageList::next_revision();
  cache.mark = manifest.list_mark.value;
  cache.shape_revision = pages.shape_revision();
  manifest.current_page_index = doc.current;
  manifest.next_stroke_id = doc.next_stroke_id;
  manifest.next_page_id = doc.next_page_id;
  manifest.modified_at = unix_seconds_now();
}

}  // namespace tavrin
