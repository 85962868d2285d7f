// Saving a page file and the manifest of a notebook directory. Both write through write_atomic
// and keep a version that someone else wrote in the meantime (merged, or kept as a copy).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/io_error.h"
#include "base/result.h"
#include "model/manifest_records.h"
#include "model/page_records.h"
#include "storage/error.h"

namespace tavrin {

struct PagePieces;

// The look at a file before it is written over: its bytes, or none when nothing is there. Only
// a regular file of at most `max_bytes` is read; anything else (a FIFO, a device, a directory,
// a larger file) is an error, so that the save neither blocks on it nor replaces what it could
// not look at.
Result<std::optional<std::string>, IoError> read_before_writing(const std::filesystem::path& target,
                                                                uint64_t max_bytes);

// A backup copy (.bak, .v0.bak) of bytes the save has just read. Through write_atomic, so that a
// failure (a full disk) leaves an earlier copy whole rather than truncated, and never half a
// copy that a once-only backup would then keep. A failure does not fail the save.
void write_backup(const std::filesystem::path& backup, std::string_view bytes);

// Writes {dir}/page_{id}.json. Errors: Serialization, Io (also when what stands there is not a
// regular page-sized file: it is left as it is). A page made in this run (`made_here` set)
// writes only a file that is not there yet or that its own first save created; a file already
// there belongs to another page: it stays as it is and the save fails with Io (AlreadyExists).
Status<StorageError> save_page(const std::filesystem::path& dir, const PageData& page);
// The same save, serialising with the samples kept from the page's earlier saves
// (format/page_write_cache.h): the bytes are the same, made without writing out again the
// strokes that did not change.
Status<StorageError> save_page(const std::filesystem::path& dir, const PageData& page, PagePieces& pieces);

// save_page of a page of a notebook folder just made, whose pages nobody has read yet (an
// import writes hundreds): the registry keeps only the written text's digest, not the text.
// The folder is not synced: the caller syncs it once after all its new pages (sync_directory).
Status<StorageError> save_new_page(const std::filesystem::path& dir, const PageData& page);

// A page file copied elsewhere (the storage location moved) stays the file of the page made in
// this run that created it: the new path is recorded as the old one was.
void carry_made_here_file(const std::filesystem::path& old_file, const std::filesystem::path& new_file);

// Writes {dir}/manifest.json; what stands there is looked at as for a page. A list whose full
// form is more than a read accepts (kMaxManifestFileBytes) is written as the bare id list when
// that loses nothing, else the save fails with an Io error (EFBIG) and the file stays as it was.
Status<StorageError> save_manifest(const std::filesystem::path& dir, const NotebookManifest& manifest);

}  // namespace tavrin
