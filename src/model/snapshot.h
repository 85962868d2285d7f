// Snapshots: self-contained copies of the stored records, taken on the UI thread at every
// change, that share nothing with the document. And the upkeep of the manifest's page list.
#pragma once

#include "model/document.h"
#include "model/manifest_records.h"
#include "model/page.h"
#include "model/page_records.h"

namespace tavrin {

// The stored record of a page: format_version 10 with comments, 9 without; size left out for
// exactly 2100 x 2970; strokes as stroke_to_record gives them (no render vertices, no box).
PageData snapshot_page(const Page& page);

// A deep copy, no field changed.
NotebookManifest snapshot_manifest(const NotebookManifest& manifest);
// Makes `copy` equal to `manifest` in its own storage: entries of the page lists that already
// match are left as they are, so a long notebook's copy is brought up to date without a new
// list (a page turn changes none of its entries).
void refresh_manifest_copy(NotebookManifest& copy, const NotebookManifest& manifest);

// Brings the manifest's page list, id list, current index and id counters up to date with the
// document (at a page turn or a stroke only the pages in memory are looked at), and
// sets format_version 9 and modified_at to the wall-clock seconds (0 before the epoch). id,
// title, created_at and layout are kept.
void sync_manifest_pages(NotebookManifest& manifest, const Document& doc);

}  // namespace tavrin
