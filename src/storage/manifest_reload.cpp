#include "storage/manifest_reload.h"

#include <algorithm>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "model/snapshot.h"
#include "format/manifest_file.h"
#include "format/content_registry.h"
#include "model/record_build.h"
#include "storage/disk_watch.h"
#include "storage/manifest_read.h"
#include "storage/notebook_dir.h"
#include "storage/page_load.h"

namespace tavrin {

namespace {

bool has_loaded_page(const Document& doc, uint64_t id) {
  return std::any_of(doc.pages.begin(), doc.pages.end(), [&](const Page& p) { return p.id == id && p.loaded; });
}

bool lists_page(const NotebookManifest& m, uint64_t id) {
  return std::any_of(m.pages.begin(), m.pages.end(), [&](const PageMeta& e) { return e.id == id; });
}

// A page of the manifest entry that has not been read.
Page placeholder_for(const PageMeta& entry) {
  Page p;
  p.id = entry.id;
  p.title = entry.title;
  p.size = page_size_from_stored(entry.size);
  p.background = entry.background.value_or(Background::Grid5mm);
  p.loaded = false;
  p.read_only = false;
  return p;
}

// One fresh page when the manifest on disk lists none.
Page empty_first_page() {
  Page p;
  p.id = 1;
  p.size = kA4PageSize;
  p.background = Background::Grid5mm;
  p.loaded = true;
  return p;
}

// No page id may be handed out twice: the counters stay past every id in the document.
void raise_counters(Document& doc) {
  for (const Page& p : doc.pages) {
    doc.next_page_id = std::max(doc.next_page_id, id_after(p.id));
    raise_stroke_counter(doc, p);
  }
}

}  // namespace

bool manifest_matches_memory(const NotebookManifest& on_disk, const NotebookManifest& in_memory) {
  // PageMeta's equality is exactly the comparison wanted: optional fields equal when both are
  // absent, titles byte-wise, sizes as floats (NaN unequal to everything).
  return on_disk.title == in_memory.title && on_disk.pages == in_memory.pages;
}

ManifestReload apply_disk_manifest(const std::filesystem::path& dir, Document& doc, NotebookManifest& manifest,
                                   std::set<std::string>& deferred, const TextLayouter& text) {
  ManifestReload out;
  Result<LoadedManifest, StorageError> read = read_manifest(dir);
  if (!read) {
    deferred.insert(std::string(kManifestFileName));
    return out;
  }
  LoadedManifest loaded = std::move(read).value();
  const NotebookManifest& disk = loaded.manifest;

  NotebookManifest memory = snapshot_manifest(manifest);
  sync_manifest_pages(memory, doc);
  if (manifest_matches_memory(disk, memory)) {
    // Nothing to show; but the ids another device has handed out are not handed out here.
    doc.next_stroke_id = std::max(doc.next_stroke_id, disk.next_stroke_id);
    doc.next_page_id = std::max(doc.next_page_id, disk.next_page_id);
    manifest.next_stroke_id = std::max(manifest.next_stroke_id, doc.next_stroke_id);
    manifest.next_page_id = std::max(manifest.next_page_id, doc.next_page_id);
    return out;
  }

  const uint64_t old_current_id = doc.current_page().id;
  std::optional<uint64_t> target;
  if (lists_page(disk, old_current_id)) {
    target = old_current_id;
  } else if (!disk.pages.empty()) {
    target = disk.pages.front().id;
  }

  // Read the page to show before anything changes, so that a failure changes nothing.
  std::optional<PageData> target_record;
  if (target && !has_loaded_page(doc, *target)) {
    Result<PageData, StorageError> record = load_page_file_tracked(dir, *target);
    if (record) {
      target_record = std::move(record).value();
    } else if (!record.error().is<StorageError::PageNotFound>()) {
      deferred.insert(std::string(kManifestFileName));
      return out;
    }
  }

  // From here on nothing can fail.
  std::map<uint64_t, Page> by_id;
  for (Page& p : doc.pages) by_id.emplace(p.id, std::move(p));
  doc.pages.clear();

  std::set<uint64_t> listed;
  for (const PageMeta& entry : disk.pages) {
    // A repeated id would give two pages one id; the first entry decides.
    if (!listed.insert(entry.id).second) continue;
    auto it = by_id.find(entry.id);
    if (it != by_id.end()) {
      Page page = std::move(it->second);
      by_id.erase(it);
      page.size = page_size_from_stored(entry.size);
      page.background = entry.background.value_or(Background::Grid5mm);
      page.title = entry.title;
      doc.pages.push_back(std::move(page));
    } else {
      doc.pages.push_back(placeholder_for(entry));
      out.new_placeholders.insert(entry.id);
    }
  }
  if (doc.pages.empty()) doc.pages.push_back(empty_first_page());
  ++doc.layout_revision;  // the list was made anew, with the sizes on disk

  doc.current = 0;
  for (size_t i = 0; i < doc.pages.size(); ++i) {
    if (doc.pages.id(i) == old_current_id) {
      doc.current = i;
      break;
    }
  }
  doc.next_stroke_id = std::max(doc.next_stroke_id, disk.next_stroke_id);
  doc.next_page_id = std::max(doc.next_page_id, disk.next_page_id);

  Page& current = doc.pages[doc.current];
  if (!current.loaded) {
    if (target_record) {  // the current page is the target by construction
      replace_page_from_disk(doc, doc.current, *target_record, text);
    } else {
      current.loaded = true;  // its file is missing: an empty writable page
    }
    out.new_placeholders.erase(current.id);
  }
  raise_counters(doc);

  const std::optional<Layout> old_layout = manifest.layout;
  manifest = disk;
  if (!manifest.layout) manifest.layout = old_layout;
  sync_manifest_pages(manifest, doc);

  // The pages still in the map are no longer listed: they leave memory, their files stay.
  for (const auto& [id, page] : by_id) doc.page_map_remove(id);

  record_manifest_read(loaded.registry_key, std::move(loaded.text));
  out.applied = true;
  return out;
}

}  // namespace tavrin
