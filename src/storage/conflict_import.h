// Conflict copies of page files: the copy that a sync tool or the page saving kept beside a page
// file it could not merge ("page_3 (conflict 1700000000).json", "page_3.sync-conflict-….json",
// "page_3_….json"). Each copy is merged into its page when it can be, otherwise its content
// becomes a page of its own right after that page; then the copy is renamed to
// "….json.imported", so it is not taken again. Nothing the user drew is deleted.
// A step of the disk watch; UI thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "model/document.h"
#include "storage/disk_watch.h"

namespace tavrin {

// "page_" + decimal digits + ".json": the page id, or none (also when it does not fit 64 bits).
std::optional<uint64_t> parse_page_file_name(std::string_view name);

// "page_" + digits + a rest + ".json" where the rest begins with " (", ".sync-conflict" or "_":
// the id of the page the copy belongs to. A plain page file name is never a copy name.
std::optional<uint64_t> parse_page_copy_name(std::string_view name);

// Processes every copy of `snapshot` not in the watch's handled_copies, in ascending byte order
// of the names: merged pages add to changed_pages, new pages go to imported_pages. A copy that
// cannot be read or parsed, or whose rename fails, is put into handled_copies.
void import_conflict_copies(DiskWatch& watch, Document& doc, const DirSnapshot& snapshot, DiskChanges& outcome,
                            const TextLayouter& text);

}  // namespace tavrin
