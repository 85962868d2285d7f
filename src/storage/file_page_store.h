// The program's page store: the autosave worker's way to the page and manifest writers of a
// notebook directory. Holds no state, so one instance serves every notebook and thread.
#pragma once

#include <filesystem>

#include "base/result.h"
#include "manifest_records.h"
#include "page_records.h"
#include "storage/error.h"

namespace tavrin {

// Offers the two operations of the autosave worker's storage seam, in its order.
class FilePageStore {
 public:
  // save_page (page_save.h).
  Status<StorageError> save_page(const std::filesystem::path& dir, const PageData& page);
  // save_manifest (page_save.h).
  Status<StorageError> save_manifest(const std::filesystem::path& dir, const NotebookManifest& manifest);
};

}  // namespace tavrin
