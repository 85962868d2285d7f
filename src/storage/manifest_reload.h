// Applying a manifest.json that changed on disk to the open document: the page order and list,
// each page's title, size and background, the notebook's title and the id counters. Pages that
// stay keep their content and history; pages no longer listed leave memory (their files stay);
// newly listed pages come in as placeholders, read when first needed. The current page stays
// current while it is listed. A step of the disk watch; UI thread only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>

#include "model/document.h"
#include "model/manifest_records.h"
#include "model/text_layout.h"

namespace tavrin {

struct ManifestReload {
  bool applied = false;
  std::set<uint64_t> new_placeholders;  // pages created here as placeholders, not read yet
};

// True when the manifest on disk shows the same pages as the in-memory one: the page lists
// entry by entry (id, bookmark, background, outline level, title, size; a NaN size equals
// nothing) and the notebook titles. Ids, times, counters and the layout do not count.
bool manifest_matches_memory(const NotebookManifest& on_disk, const NotebookManifest& in_memory);

// Reads {dir}/manifest.json (with the backup as fallback) and applies it when it differs from
// the document. When it cannot be read, or the page that is to be shown cannot be read for
// another reason than a missing file, "manifest.json" goes into `deferred` and nothing
// changes. A page id listed more than once is taken at its first entry only.
ManifestReload apply_disk_manifest(const std::filesystem::path& dir, Document& doc, NotebookManifest& manifest,
                                   std::set<std::string>& deferred, const TextLayouter& text);

}  // namespace tavrin
