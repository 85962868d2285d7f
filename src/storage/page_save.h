// Saving a page file and the manifest of a notebook directory. Both write through write_atomic
// and keep a version that someone else wrote in the meantime (merged, or kept as a copy).
#pragma once

#include <filesystem>

#include "base/result.h"
#include "model/manifest_records.h"
#include "model/page_records.h"
#include "storage/error.h"

namespace tavrin {

// Writes {dir}/page_{id}.json. Errors: Serialization, Io.
Status<StorageError> save_page(const std::filesystem::path& dir, const PageData& page);

// Writes {dir}/manifest.json.
Status<StorageError> save_manifest(const std::filesystem::path& dir, const NotebookManifest& manifest);

}  // namespace tavrin
